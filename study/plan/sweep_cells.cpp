/*
 * Builds the one-set study that a window's Run sweeps, and folds the Run's finished tracks into
 * cells in the order they arrive. A new cell opens whenever a track's soak hours or turn range
 * differ from the last cell's, so each cell's tracks must arrive together. Summaries and Complete
 * read the cells afterwards.
 */
#include "study/plan/sweep_cells.h"

#include <algorithm>

#include "study/engine/study_cell.h"

namespace ostrane::study {

StudyDefinition SweepStudy(const RunParameters& parameters) {
    StudyDefinition study;
    study.sets = {{parameters.Algo, parameters.Speed, parameters.TurnInt, parameters.Compass, {}}};
    study.soakHours = SweepSoakHours();
    study.turnRanges = SweepTurnRanges();
    study.trials = parameters.NofTrials;
    return study;
}

std::string SweepCaption(const StudyDefinition& sweep) {
    return std::to_string(sweep.trials) +
           " trials a cell, each soak time's seeded from the time of day. Intervals are 95%: 1.96 "
           "standard errors either side.";
}

void SweepCells::TrackFinished(const RunParameters& parameters, long double displacement) {
    // Consecutive cells differ in soak hours or turn range.
    if (cells_.empty() || cells_.back().parameters.SoakHrs != parameters.SoakHrs ||
        cells_.back().parameters.TurnRange != parameters.TurnRange) {
        // A track that matches an earlier cell, but not the latest one, opens a fresh cell rather
        // than joining the earlier one.
        cells_.push_back({parameters, {}});
    }
    cells_.back().sums.Add(displacement);
}

std::vector<CellSummary> SweepCells::Summaries() const {
    std::vector<CellSummary> summaries;
    summaries.reserve(cells_.size());
    for (const Cell& cell : cells_) {
        summaries.push_back(Summarise(MakeStudyCell(cell.parameters, 0), cell.sums));
    }
    return summaries;
}

bool SweepCells::Complete(const StudyDefinition& sweep) const {
    // A Run stopped early fails here in one of two ways: it has fewer cells than the grid, or its
    // last cell holds fewer than trials tracks.
    return cells_.size() == sweep.CellCount() &&
           std::all_of(cells_.begin(), cells_.end(),
                       [&](const Cell& cell) { return cell.sums.count == sweep.trials; });
}

}  // namespace ostrane::study
