// The chart of a study: a panel per parameter set, a line per soak time across the turn ranges.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/output/svg_chart.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {

// Refuses, before anything runs, a study whose chart would be unreadable. Throws
// std::invalid_argument.
void CheckStudyChart(const StudyDefinition& study);

// The panels of the study's cells, in study order: each set's name over its cells' RMS with its
// standard error, the RMS of the theory and DMG.
std::vector<ChartPanel> StudyPanels(const StudyDefinition& study,
                                    std::span<const CellSummary> cells);

// What the chart's numbers rest on: the seed, the trials and the intervals.
std::string StudyCaption(const StudyDefinition& study);

// The SVG document of the study's cells, in study order, under the study's caption or another.
std::string StudyChart(const StudyDefinition& study, std::span<const CellSummary> cells);
std::string StudyChart(const StudyDefinition& study, std::span<const CellSummary> cells,
                       std::string_view caption);

}  // namespace ostrane::study
