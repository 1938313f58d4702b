/*
 * Turns the summed net displacements of a cell's tracks into its reported statistics and their
 * theory. NominalPathOf and RmsTheory derive from the cell's models, or from its chain of
 * behavioural states, and rethrow any failure met in the cell's set-up. CellCollector merges each
 * block's sums into a running total. At the cell's last block it passes the total to Summarise,
 * hands the summary to the output, and starts the next cell from empty sums.
 */
#include "study/plan/cell_collector.h"

#include <cmath>
#include <exception>

#include "study/models/switching_theory.h"
#include "study/models/theory.h"

namespace ostrane::study {

long double NominalPathOf(const StudyCell& cell) {
    if (cell.failure) {
        std::rethrow_exception(cell.failure);
    }
    return cell.states != nullptr ? ExpectedPath(cell.Legs(), *cell.states)
                                  : NominalPath(cell.soak, cell.parameters.Speed);
}

long double RmsTheory(const StudyCell& cell) {
    const long double path = NominalPathOf(cell);
    const RunParameters& p = cell.parameters;
    // A walk of more than one state uses the switching theory. A single-state walk, or a cell
    // without states, uses the turn and step moments of the cell's models.
    if (cell.states != nullptr && cell.states->states.size() > 1) {
        return std::sqrt(SwitchingSquaredDisplacement(p.Algo, cell.Legs(), *cell.states)) / path;
    }
    const TurnModel turns = cell.models.turns;
    const TurnMoments turnMoments = turns == TurnModel::Uniform
                                        ? UniformTurnMoments(p.TurnRange)
                                        : ContinuousTurnMoments(turns, cell.models.turnParameter);
    return std::sqrt(ExpectedSquaredDisplacement(
               p.Algo, cell.Legs(), StepMomentsOf(cell.models.steps, cell.kernel->Plan().legLength),
               turnMoments)) /
           path;
}

CellSummary Summarise(const StudyCell& cell, const TrackSums& sums) {
    const RunParameters& p = cell.parameters;
    CellSummary summary;
    summary.parameters = p;
    summary.soak = cell.soak;
    summary.models = cell.models;
    summary.result = SweepCellResult(p, cell.soak, sums.sum);
    summary.legs = cell.Legs();
    const long double path = NominalPathOf(cell);
    const long double n = static_cast<long double>(sums.count);
    if (cell.states != nullptr) {
        // Under states, DMG becomes the mean net displacement over the expected path, replacing
        // the sweep's value.
        summary.result.DMG = sums.sum / n / path;
        summary.stateShares = ExpectedStateShares(summary.legs, TransitionMatrix(*cell.states),
                                                  InitialDistribution(*cell.states));
    }
    const long double variance = sums.squaredDeviations / (n - 1);
    summary.dmgStandardError = std::sqrt(variance / n) / path;
    // The sum of squares equals the squared deviations plus sum²/n, so this is the mean of R². For
    // example, displacements 3 and 5 give sum 8 and deviations 2, and (2 + 8·4) / 2 = 17 = (9 +
    // 25) / 2.
    const long double meanSquare = (sums.squaredDeviations + sums.sum * (sums.sum / n)) / n;
    summary.dmgRms = std::sqrt(meanSquare) / path;
    // The delta method: with m the mean of the n squares R² and s² their variance, m has the
    // standard error s / sqrt(n), and sqrt(m), whose slope is 1 / (2 sqrt(m)), has
    // s / (2 sqrt(n m)). Tracks that all end where they began have no spread: 0, not 0 / 0.
    const long double squaresVariance = sums.squaresDeviations / (n - 1);
    summary.dmgRmsStandardError =
        squaresVariance > 0 ? std::sqrt(squaresVariance / (4 * n * meanSquare)) / path : 0;
    summary.dmgRmsTheory = RmsTheory(cell);
    return summary;
}

double TurnAxisValue(const CellSummary& summary) {
    return summary.models.turns == TurnModel::Uniform ? summary.parameters.TurnRange
                                                      : summary.models.turnParameter;
}

void CellCollector::BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) {
    const StudyCell& studyCell = cells_[cell];
    current_.Merge(sums);
    legsDone_ += sums.count * studyCell.Legs();
    output_.Progress(cell, legsDone_);
    // Blocks must arrive in order and one cell after another, since current_ holds a single cell's
    // total. legsDone_ is never reset, so it counts legs across all cells.
    if (block + 1 == studyCell.blocks) {
        const TrackSums whole = current_;
        current_ = TrackSums{};
        output_.CellDone(cell, Summarise(studyCell, whole));
    }
}

}  // namespace ostrane::study
