/*
 * Turns a trap cell's summary into CSV rows, one per ring per soak time. A key of the cell's run
 * parameters, models and trap radii leads every row, followed by that ring's counts and
 * probability and the soak's area figures. When the study uses states, each row also gets the
 * expected state shares for its soak. TrapCsvColumns gives the matching columns, with the state
 * columns appended when there are states, and TrapCsvHeader and TrapCsvCellRows turn both into CSV
 * lines.
 */
#include "study/output/trap_table.h"

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"
#include "study/models/switching_theory.h"
#include "study/output/csv_table.h"

namespace ostrane::study {

namespace {

std::string Optional(const std::optional<long double>& value) {
    // An absent value becomes an empty field, not a number.
    return value ? RealToText(*value) : "";
}

}  // namespace

std::vector<std::vector<std::string>> TrapCsvRows(const TrapDefinition& study,
                                                  const TrapCellSummary& cell) {
    const RunParameters& p = cell.parameters;
    const StepLengths& steps = cell.models.steps;
    const bool uniform = cell.models.turns == TurnModel::Uniform;
    const CellStates& states = study.walks.states;
    // With states, speed, turn range and shape are left empty and the model columns read "states".
    // The turn range fills both its own column and the turn parameter column under the uniform
    // model.
    std::vector<std::string> key{
        AlgorithmName(p.Algo),
        states ? "" : ShortestText(p.Speed),
        IntToText(p.TurnInt),
        IntToText(p.Compass),
        uniform && !states ? IntToText(p.TurnRange) : "",
        std::to_string(study.walks.seed),
        states ? "states" : StepModelName(steps.model),
        HasShape(steps.model) && !states ? ShortestText(steps.shape) : "",
        states ? "states" : TurnModelName(cell.models.turns),
        states    ? ""
        : uniform ? IntToText(p.TurnRange)
                  : ShortestText(cell.models.turnParameter),
        ShortestText(cell.set.trapRadius),
        ShortestText(cell.set.attractionRadius),
    };
    std::vector<std::vector<std::string>> rows;
    // The area figures belong to the soak, so every ring row of one soak repeats them.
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
            if (states) {
                // The shares depend only on the soak time and the turn interval, so every ring row
                // of one soak gets the same fields.
                const std::vector<std::string> fields = StatesCsvFields(
                    study.walks,
                    ExpectedStateShares(LegsOfSoak(soak.soakHours, p.TurnInt),
                                        TransitionMatrix(*states), InitialDistribution(*states)));
                row.insert(row.end(), fields.begin(), fields.end());
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<CsvColumn> TrapCsvColumns(const TrapDefinition& study) {
    std::vector<CsvColumn> columns(kTrapCsvColumns.begin(), kTrapCsvColumns.end());
    // The state columns come after the fixed columns, in the same place where TrapCsvRows appends
    // the state fields.
    if (study.walks.states != nullptr) {
        const std::vector<CsvColumn> states = StatesCsvColumns(study.walks.states->states.size());
        columns.insert(columns.end(), states.begin(), states.end());
    }
    return columns;
}

std::string TrapCsvHeader(const TrapDefinition& study) {
    std::vector<std::string> names;
    for (const CsvColumn& column : TrapCsvColumns(study)) {
        names.emplace_back(column.name);
    }
    return CsvLine(names);
}

// A cell with no soaks or no rings gives empty text.
std::string TrapCsvCellRows(const TrapDefinition& study, const TrapCellSummary& cell) {
    std::string text;
    for (const std::vector<std::string>& row : TrapCsvRows(study, cell)) {
        text.append(CsvLine(row));
    }
    return text;
}

}  // namespace ostrane::study
