/*
 * Prints a displacement study's results as plain text. Start writes the seed and any states line.
 * Row writes a heading before the first cell of each parameter set, then one row per cell in
 * padded columns.
 */
#include "terminal_table.h"

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"
#include "table_text.h"

namespace ostrane::batch {

void TerminalTable::Start() {
    out_ << "Seed " << study_.seed << '\n' << StatesLine(study_);
}

void TerminalTable::Row(std::size_t cell, const study::CellSummary& summary) {
    const std::size_t perSet = study_.CellsPerSet();
    // Under behavioural states the cells have no turn axis, and each state its expected share of
    // the legs.
    const bool states = study_.states != nullptr;
    // Cells are numbered set by set, CellsPerSet to a set: with 4 per set, cell 8 opens the third
    // set (index 2) and prints its heading.
    if (cell % perSet == 0) {
        const std::size_t set = cell / perSet;
        const bool uniform = study_.turns == study::TurnModel::Uniform;
        out_ << "\nSet " << set + 1 << " of " << study_.sets.size() << ": "
             << study::SetName(study_, set) << '\n'
             << "SoakHrs  "
             << (states    ? ""
                 : uniform ? Column("TurnRange", 11)
                           : Column(study::TurnParameterName(study_.turns), 11))
             << "SwimCount  DMG                SE        RMS         RMS theory"
             << (states ? "  Shares of states" : "") << '\n';
    }
    const CellResult& r = summary.result;
    out_ << Column(RealToText(r.SoakHrs), 9)
         << (states ? "" : Column(study::ShortestText(study::TurnAxisValue(summary)), 11))
         << Column(IntToText(r.SwimCount), 11) << Column(RealToText(r.DMG), 19)
         << Column(Significant(summary.dmgStandardError, 3), 10)
         << Column(Significant(summary.dmgRms, 6), 12);
    // Without states the theory column is the last one and needs no padding. With states it is
    // padded, and the shares of states follow, separated by spaces, three significant digits each.
    if (!states) {
        out_ << Significant(summary.dmgRmsTheory, 6) << '\n';
        return;
    }
    out_ << Column(Significant(summary.dmgRmsTheory, 6), 12);
    for (std::size_t s = 0; s < summary.stateShares.size(); ++s) {
        out_ << (s == 0 ? "" : " ") << Significant(summary.stateShares[s], 3);
    }
    out_ << '\n';
}

}  // namespace ostrane::batch
