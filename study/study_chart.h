// The chart of a study: a panel per parameter set, a line per soak time across the turn ranges.
#pragma once

#include <span>
#include <string>

#include "cell_collector.h"
#include "study_definition.h"

namespace ostrane::study {

// Refuses, before anything runs, a study whose chart would be unreadable. Throws
// std::invalid_argument.
void CheckStudyChart(const StudyDefinition& study);

// The SVG document of the study's cells, in study order.
std::string StudyChart(const StudyDefinition& study, std::span<const CellSummary> cells);

}  // namespace ostrane::study
