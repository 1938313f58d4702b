// The table that ostrane-batch prints: the seed, then for each parameter set its name and one row
// per cell as the results file has it, with the standard error of DMG across the cell's tracks.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "study/cell_collector.h"
#include "study/study_definition.h"

namespace ostrane::batch {

// "ahead, speed 2 m/s, turn interval 120 s, bias 45 deg"
std::string SetName(const study::ParameterSet& set);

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
