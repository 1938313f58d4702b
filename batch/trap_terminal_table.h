// The table that ostrane-batch trap prints: the seed, then for each parameter set its name and one
// row per cell and soak time, with the effective trapping area and radius, their standard errors,
// and the area's theory beside them (exact for straight tracks, or the diffusion limit), and the
// catch at the density given.
#pragma once

#include <cstddef>
#include <ostream>

#include "study/plan/trap_collector.h"
#include "study/plan/trap_definition.h"

namespace ostrane::batch {

class TrapTerminalTable {
public:
    TrapTerminalTable(std::ostream& out, const study::TrapDefinition& study)
        : out_(out), study_(study) {}

    void Start();
    void Rows(std::size_t cell, const study::TrapCellSummary& summary);

private:
    std::ostream& out_;
    const study::TrapDefinition& study_;
};

}  // namespace ostrane::batch
