/*
 * Writes the study's CSV. CsvTable puts kCsvHeader first and then one CsvRow per cell summary, in
 * the order it is given them. Each row holds the cell's parameters, the study's seed, leg and swim
 * counts, the displacement statistics and the step and turn models, in the header's column order.
 * A field added here therefore needs its name added to kCsvHeader at the same place.
 */
#include "csv_table.h"

#include <cmath>
#include <string>

#include "shortest_text.h"
#include "simulation/number_text.h"

namespace ostrane::study {

std::string CsvRow(const StudyDefinition& study, const CellSummary& summary) {
    const RunParameters& p = summary.parameters;
    // The appends must follow kCsvHeader's nineteen names in order; no field is quoted, so a comma
    // inside any of them would shift the later columns.
    return std::string(AlgorithmName(p.Algo))
        .append(",")
        .append(ShortestText(p.Speed))
        .append(",")
        .append(IntToText(p.TurnInt))
        .append(",")
        .append(IntToText(p.Compass))
        .append(",")
        .append(ShortestText(p.SoakHrs))
        .append(",")
        .append(IntToText(p.TurnRange))
        .append(",")
        .append(std::to_string(p.NofTrials))
        .append(",")
        .append(std::to_string(study.seed))
        .append(",")
        .append(IntToText(summary.legs))
        .append(",")
        .append(IntToText(summary.result.SwimCount))
        .append(",")
        .append(RealToText(summary.result.DMG))
        .append(",")
        .append(RealToText(summary.dmgStandardError))
        .append(",")
        .append(RealToText(summary.dmgRms))
        .append(",")
        .append(RealToText(summary.dmgRmsTheory))
        .append(",")
        .append(RealToText(summary.dmgRmsStandardError))
        .append(",")
        .append(StepModelName(summary.models.steps.model))
        .append(",")
        .append(HasShape(summary.models.steps.model) ? ShortestText(summary.models.steps.shape)
                                                     : "")
        .append(",")
        .append(TurnModelName(summary.models.turns))
        .append(",")
        .append(ShortestText(TurnAxisValue(summary)))
        .append("\r\n");
}

std::string CsvTable(const StudyDefinition& study, std::span<const CellSummary> cells) {
    // The header line ends with CR LF, like every row.
    std::string table = std::string(kCsvHeader).append("\r\n");
    for (const CellSummary& cell : cells) {
        table.append(CsvRow(study, cell));
    }
    return table;
}

}  // namespace ostrane::study
