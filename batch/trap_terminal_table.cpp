/*
 * Prints a trap study's results as plain text. Start writes the seed and any states line. Rows
 * writes a heading before the first cell of each set, then one row for each soak time in the cell,
 * in padded columns.
 */
#include "trap_terminal_table.h"

#include <string>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"
#include "table_text.h"

namespace ostrane::batch {

namespace {

// A missing theory or limit prints as a dash, so the column is still filled.
std::string Optional(const std::optional<long double>& value) {
    return value ? Significant(*value, 6) : "-";
}

}  // namespace

void TrapTerminalTable::Start() {
    out_ << "Seed " << study_.walks.seed << '\n' << StatesLine(study_.walks);
}

void TrapTerminalTable::Rows(std::size_t cell, const study::TrapCellSummary& summary) {
    // A set spans TurnAxisSize cells: with 3 per set, cell 6 begins the third set.
    const std::size_t perSet = study_.walks.TurnAxisSize();
    if (cell % perSet == 0) {
        const std::size_t set = cell / perSet;
        const bool uniform = study_.walks.turns == study::TurnModel::Uniform;
        // Behavioural states have no turn axis.
        out_ << "\nSet " << set + 1 << " of " << study_.SetCount() << ": "
             << study::TrapSetName(study_, set) << '\n'
             << "SoakHrs  "
             << (study_.walks.states ? ""
                 : uniform           ? Column("TurnRange", 11)
                                     : Column(study::TurnParameterName(study_.walks.turns), 11))
             << "Area m2      SE         Radius m   SE         Theory m2    Limit m2";
        if (study_.density) {
            out_ << "     Catch at " << study::ShortestText(*study_.density) << "/ha";
        }
        out_ << '\n';
    }
    // The turn column shows the turn range under the uniform model and the model's single turn
    // parameter otherwise.
    const double turn = summary.models.turns == study::TurnModel::Uniform
                            ? summary.parameters.TurnRange
                            : summary.models.turnParameter;
    for (const study::SoakCatch& soak : summary.soaks) {
        out_ << Column(soak.soakHours.Text(), 9)
             << (study_.walks.states ? "" : Column(study::ShortestText(turn), 11))
             << Column(Significant(soak.area, 6), 13)
             << Column(Significant(soak.areaStandardError, 3), 11)
             << Column(Significant(soak.radius, 6), 11)
             << Column(Significant(soak.radiusStandardError, 3), 11)
             << Column(Optional(soak.areaTheory), 13);
        // With a density, the limit column is padded and a catch column follows it; without one,
        // the limit ends the row.
        if (study_.density) {
            out_ << Column(Optional(soak.areaDiffusion), 13)
                 << Significant(soak.area * *study_.density / 10000, 4);
        } else {
            out_ << Optional(soak.areaDiffusion);
        }
        out_ << '\n';
    }
}

}  // namespace ostrane::batch
