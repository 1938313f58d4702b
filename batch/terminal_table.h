// The table that ostrane-batch prints: the seed, then for each parameter set its name and one row
// per cell as the results file has it, with the standard error of DMG across the cell's tracks,
// and the RMS net displacement beside its theory (the same quantity, so the two can be compared).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane::batch {

class TerminalTable {
public:
    TerminalTable(std::ostream& out, const study::StudyDefinition& study)
        : out_(out), study_(study) {}

    void Start();
    void Row(std::size_t cell, const study::CellSummary& summary);

private:
    std::ostream& out_;
    const study::StudyDefinition& study_;
};

}  // namespace ostrane::batch
