#include "study/output/csv_table.h"

#include <string>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane::study {

namespace {

std::string Joined(std::span<const std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        line.append(line.empty() ? "" : ",").append(field);
    }
    return line.append("\r\n");
}

}  // namespace

std::vector<std::string> CsvFields(const StudyDefinition& study, const CellSummary& summary) {
    const RunParameters& p = summary.parameters;
    const StepLengths& steps = summary.models.steps;
    return {
        AlgorithmName(p.Algo),
        ShortestText(p.Speed),
        IntToText(p.TurnInt),
        IntToText(p.Compass),
        summary.soak.Text(),
        // A continuous turning model has no turn range: its parameter is turn_parameter.
        summary.models.turns == TurnModel::Uniform ? IntToText(p.TurnRange) : "",
        std::to_string(p.NofTrials),
        std::to_string(study.seed),
        IntToText(summary.legs),
        IntToText(summary.result.SwimCount),
        RealToText(summary.result.DMG),
        RealToText(summary.dmgStandardError),
        RealToText(summary.dmgRms),
        RealToText(summary.dmgRmsTheory),
        RealToText(summary.dmgRmsStandardError),
        StepModelName(steps.model),
        HasShape(steps.model) ? ShortestText(steps.shape) : "",
        TurnModelName(summary.models.turns),
        ShortestText(TurnAxisValue(summary)),
    };
}

std::string CsvHeader() {
    std::vector<std::string> names;
    for (const CsvColumn& column : kCsvColumns) {
        names.emplace_back(column.name);
    }
    return Joined(names);
}

std::string CsvRow(const StudyDefinition& study, const CellSummary& summary) {
    return Joined(CsvFields(study, summary));
}

}  // namespace ostrane::study
