// The window's Run seen as a study of one parameter set: each cell's tracks gathered as the sweep
// finishes them, for the table and the chart of the Run beside its results file.
#pragma once

#include <string>
#include <vector>

#include "study/engine/track_sums.h"
#include "study/models/window_walk.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {

// The study that a Run on `parameters` sweeps: their one set over the sweep's grid, with their
// NofTrials in every cell.
StudyDefinition SweepStudy(const RunParameters& parameters);

// The caption of a Run's chart: the Run seeds each pass from the time of day, not from a study's
// seed.
std::string SweepCaption(const StudyDefinition& sweep);

// Sums each cell's net displacements in the order the sweep adds them, so that each cell's DMG is
// the sweep's to the bit, and keeps their spread for the standard error.
class SweepCells final : public TrackObserver {
public:
    // Forgets the cells of an earlier Run.
    void Clear() { cells_.clear(); }

    void TrackFinished(const RunParameters& parameters, long double displacement) override;

    // The cells begun so far, in sweep order, each with its theory. Needs two tracks in each.
    std::vector<CellSummary> Summaries() const;

    // Whether every cell of `sweep` has all its tracks: the Run swam to its end.
    bool Complete(const StudyDefinition& sweep) const;

private:
    struct Cell {
        RunParameters parameters;
        TrackSums sums;
    };
    std::vector<Cell> cells_;
};

}  // namespace ostrane::study
