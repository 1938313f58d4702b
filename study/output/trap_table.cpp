#include "study/output/trap_table.h"

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane::study {

namespace {

std::string Joined(std::span<const std::string> fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line.append(i == 0 ? "" : ",").append(fields[i]);
    }
    return line.append("\r\n");
}

std::string Optional(const std::optional<long double>& value) {
    return value ? RealToText(*value) : "";
}

}  // namespace

std::vector<std::vector<std::string>> TrapCsvRows(const TrapDefinition& study,
                                                  const TrapCellSummary& cell) {
    const RunParameters& p = cell.parameters;
    const StepLengths& steps = cell.models.steps;
    const bool uniform = cell.models.turns == TurnModel::Uniform;
    const std::vector<std::string> key{
        AlgorithmName(p.Algo),
        ShortestText(p.Speed),
        IntToText(p.TurnInt),
        IntToText(p.Compass),
        uniform ? IntToText(p.TurnRange) : "",
        std::to_string(study.walks.seed),
        StepModelName(steps.model),
        HasShape(steps.model) ? ShortestText(steps.shape) : "",
        TurnModelName(cell.models.turns),
        uniform ? IntToText(p.TurnRange) : ShortestText(cell.models.turnParameter),
        ShortestText(cell.set.trapRadius),
        ShortestText(cell.set.attractionRadius),
    };
    std::vector<std::vector<std::string>> rows;
    for (const SoakCatch& soak : cell.soaks) {
        for (const RingCatch& ring : soak.rings) {
            std::vector<std::string> row = key;
            const std::string more[] = {
                soak.soakHours.Text(),
                ShortestText(ring.inner),
                ShortestText(ring.outer),
                std::to_string(ring.animals),
                std::to_string(ring.caught),
                RealToText(ring.probability),
                RealToText(ring.probabilityStandardError),
                Optional(ring.theory),
                RealToText(soak.area),
                RealToText(soak.areaStandardError),
                Optional(soak.areaTheory),
                Optional(soak.areaDiffusion),
            };
            row.insert(row.end(), std::begin(more), std::end(more));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string TrapCsvHeader() {
    std::vector<std::string> names;
    for (const CsvColumn& column : kTrapCsvColumns) {
        names.emplace_back(column.name);
    }
    return Joined(names);
}

std::string TrapCsvCellRows(const TrapDefinition& study, const TrapCellSummary& cell) {
    std::string text;
    for (const std::vector<std::string>& row : TrapCsvRows(study, cell)) {
        text.append(Joined(row));
    }
    return text;
}

}  // namespace ostrane::study
