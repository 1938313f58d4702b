/*
 * Turns a study and its cell summaries into SVG through RenderChart, in two layouts. A study with
 * behavioural states gets one plot per set, with soak time across. Any other study gets a panel
 * per set, with a series per soak time across the turn axis. CheckStudyChart applies the chart's
 * panel and soak-time limits before the study runs. The cells must come in study order, because
 * panels and series are cut from the flat list by index alone.
 */
#include "study/output/study_chart.h"

#include <algorithm>
#include <vector>

namespace ostrane::study {

void CheckStudyChart(const StudyDefinition& study) {
    if (study.states != nullptr) {
        // With states all soak times share one x axis, so the chart has a single column.
        return CheckChartShape(study.sets.size(), 1);
    }
    // Repeated soak times fill one column, so they count once: {4, 1, 4} gives two.
    std::vector<SoakTime> soakTimes = study.soakHours;
    std::sort(soakTimes.begin(), soakTimes.end());
    soakTimes.erase(std::unique(soakTimes.begin(), soakTimes.end()), soakTimes.end());
    CheckChartShape(study.sets.size(), soakTimes.size());
}

std::vector<ChartPanel> StudyPanels(const StudyDefinition& study,
                                    std::span<const CellSummary> cells) {
    std::vector<ChartPanel> panels;
    if (study.states != nullptr) {
        // No turn axis: each set's cells along its soak times, in one plot.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const CellSummary& cell = cells[i];
            // Every CellsPerSet cells open a new panel: with 3 a set, cells 0 and 3 start panels 0
            // and 1.
            if (i % study.CellsPerSet() == 0) {
                // A single series with soak time 0 holds all of the set's points.
                panels.push_back({SetName(study, i / study.CellsPerSet()), {{0, {}}}});
            }
            panels.back().series.back().points.push_back({static_cast<double>(cell.soak.Hours()),
                                                          cell.dmgRms, cell.dmgRmsStandardError,
                                                          cell.dmgRmsTheory, cell.result.DMG});
        }
        return panels;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CellSummary& cell = cells[i];
        const std::size_t inSet = i % study.CellsPerSet();
        if (inSet == 0) {
            panels.push_back({SetName(study, i / study.CellsPerSet()), {}});
        }
        // Every TurnAxisSize cells within a set open a series tagged with that cell's soak time,
        // so a soak time's cells must be consecutive.
        if (inSet % study.TurnAxisSize() == 0) {
            panels.back().series.push_back({cell.parameters.SoakHrs, {}});
        }
        panels.back().series.back().points.push_back({TurnAxisValue(cell), cell.dmgRms,
                                                      cell.dmgRmsStandardError, cell.dmgRmsTheory,
                                                      cell.result.DMG});
    }
    return panels;
}

std::string StudyCaption(const StudyDefinition& study) {
    return "Seed " + std::to_string(study.seed) + ", " + std::to_string(study.trials) +
           " trials a cell. Intervals are 95%: 1.96 standard errors either side.";
}

std::string StudyChart(const StudyDefinition& study, std::span<const CellSummary> cells) {
    return StudyChart(study, cells, StudyCaption(study));
}

std::string StudyChart(const StudyDefinition& study, std::span<const CellSummary> cells,
                       std::string_view caption) {
    if (study.states != nullptr) {
        // The heading replaces the per-soak heading above the single plot.
        return RenderChart(StudyPanels(study, cells), caption, "soak time (hours)",
                           "behavioural states");
    }
    return RenderChart(StudyPanels(study, cells), caption, TurnAxisLabel(study.turns));
}

}  // namespace ostrane::study
