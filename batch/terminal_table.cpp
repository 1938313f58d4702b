#include "terminal_table.h"

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"
#include "table_text.h"

namespace ostrane::batch {

void TerminalTable::Start() {
    out_ << "Seed " << study_.seed << '\n';
}

void TerminalTable::Row(std::size_t cell, const study::CellSummary& summary) {
    const std::size_t perSet = study_.CellsPerSet();
    if (cell % perSet == 0) {
        const std::size_t set = cell / perSet;
        const bool uniform = study_.turns == study::TurnModel::Uniform;
        out_ << "\nSet " << set + 1 << " of " << study_.sets.size() << ": "
             << study::SetName(study_, set) << '\n'
             << "SoakHrs  "
             << Column(uniform ? "TurnRange" : study::TurnParameterName(study_.turns), 11)
             << "SwimCount  DMG                SE        RMS         RMS theory\n";
    }
    const CellResult& r = summary.result;
    out_ << Column(RealToText(r.SoakHrs), 9)
         << Column(study::ShortestText(study::TurnAxisValue(summary)), 11)
         << Column(IntToText(r.SwimCount), 11) << Column(RealToText(r.DMG), 19)
         << Column(Significant(summary.dmgStandardError, 3), 10)
         << Column(Significant(summary.dmgRms, 6), 12) << Significant(summary.dmgRmsTheory, 6)
         << '\n';
}

}  // namespace ostrane::batch
