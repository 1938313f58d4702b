// The chart of a trap study as SVG text, in small multiples as the study chart is: a panel per
// cell (parameter set and turn value), one below the other, each a row of plots: one per soak
// time of the catch probability of each ring against the distance from the trap's centre (on a
// logarithmic scale), with its 95% interval and, for straight tracks, its exact theory; and one
// of the effective trapping area against soak time, with its 95% interval, its exact theory and
// the diffusion limit where they exist. One legend above the panels, a caption below them.
#pragma once

#include <span>
#include <string>

#include "study/plan/trap_collector.h"
#include "study/plan/trap_definition.h"

namespace ostrane::study {

// Refuses, before anything runs, a trap study whose chart would be unreadable: more cells than
// kMaxChartPanels or more soak times than kMaxChartSoakTimes. Throws std::invalid_argument.
void CheckTrapChart(const TrapDefinition& study);

// The SVG document of the study's cells, in study order.
std::string TrapChart(const TrapDefinition& study, std::span<const TrapCellSummary> cells);

}  // namespace ostrane::study
