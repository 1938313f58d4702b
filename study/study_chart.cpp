/*
 * Groups a study's cell summaries into chart panels and series and hands them to the SVG renderer.
 * CheckStudyChart counts distinct soak times as the renderer does, so an unreadable chart is
 * refused before any cell runs.
 */
#include "study_chart.h"

#include <algorithm>
#include <vector>

#include "svg_chart.h"

namespace ostrane::study {

void CheckStudyChart(const StudyDefinition& study) {
    std::vector<float> soakTimes = study.soakHours;
    std::sort(soakTimes.begin(), soakTimes.end());
    soakTimes.erase(std::unique(soakTimes.begin(), soakTimes.end()), soakTimes.end());
    CheckChartShape(study.sets.size(), soakTimes.size());
}

std::string StudyChart(const StudyDefinition& study, std::span<const CellSummary> cells) {
    std::vector<ChartPanel> panels;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CellSummary& cell = cells[i];
        // Cells come in study order: a new panel starts at each set's first cell, and a new series
        // every turnRanges.size() cells within it.
        const std::size_t inSet = i % study.CellsPerSet();
        if (inSet == 0) {
            panels.push_back({SetName(study, i / study.CellsPerSet()), {}});
        }
        if (inSet % study.turnRanges.size() == 0) {
            panels.back().series.push_back({cell.parameters.SoakHrs, {}});
        }
        panels.back().series.back().points.push_back(
            {cell.parameters.TurnRange, cell.result.DMG, cell.dmgStandardError, cell.dmgRmsTheory});
    }
    return RenderChart(panels);
}

}  // namespace ostrane::study
