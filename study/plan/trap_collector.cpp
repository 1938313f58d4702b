/*
 * Turns the engine's per-block ring sums into each cell's catch at every soak time. TrapCollector
 * merges a unit's blocks into one ring's TrapSums and keeps the cell's finished rings. On the
 * cell's last unit it passes them to SummariseTrapCell. That function derives each ring's catch
 * probability and the effective trapping area with its standard error and radius. Where
 * StraightTracks or LimitDiffusion allow, it also gives the exact straight-track area and the
 * diffusion-limit area.
 */
#include "study/plan/trap_collector.h"

#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

#include "study/models/behavioural_states.h"
#include "study/models/switching_theory.h"
#include "study/models/theory.h"
#include "study/models/trap_theory.h"

namespace ostrane::study {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// A uniform turn model takes its moments from the plan's turn range; every other model takes them
// from its turn parameter.
TurnMoments TurnMomentsOf(const TrapCell& cell) {
    const WalkPlan& plan = cell.walk.kernel->Plan();
    return cell.walk.models.turns == TurnModel::Uniform
               ? UniformTurnMoments(plan.turnRange)
               : ContinuousTurnMoments(cell.walk.models.turns, plan.turnParameter);
}

// Whether a walk of behavioural states swims straight legs of one length: fixed steps of the same
// mean in every state, none of which turns. Otherwise its path is not a fixed length.
bool StraightStates(const StateModel& model) {
    const std::vector<StateMoments> moments = MomentsOfStates(model);
    for (std::size_t s = 0; s < model.states.size(); ++s) {
        // Every state is held to state 0's mean. A single differing mean, or a single state with a
        // nonzero oneMinusC, rules the walk out.
        if (model.states[s].steps.lengths.model != StepModel::Fixed ||
            model.states[s].steps.mean != model.states[0].steps.mean ||
            moments[s].turns.oneMinusC != 0) {
            return false;
        }
    }
    return true;
}

// The expected path of `legs` legs, metres: legs x the mean step, or with behavioural states legs
// x sum_s share_s mean_s, each state's share of the legs as the chain gives it.
long double ExpectedPath(const WalkPlan& plan, std::int64_t legs) {
    if (!plan.states) {
        return static_cast<long double>(legs) * plan.legLength;
    }
    if (legs == 0) {
        return 0;
    }
    // The mean step is the share-weighted mean of the states' step means. Shares 0.25 and 0.75
    // with means 1 m and 2 m give 1.75 m a leg, so 100 legs give 175 m.
    const std::vector<long double> shares = ExpectedStateShares(
        legs, TransitionMatrix(*plan.states), InitialDistribution(*plan.states));
    long double mean = 0;
    for (std::size_t s = 0; s < shares.size(); ++s) {
        mean += shares[s] * plan.states->states[s].steps.mean;
    }
    return static_cast<long double>(legs) * mean;
}

}  // namespace

bool StraightTracks(const TrapCell& cell) {
    const WalkPlan& plan = cell.walk.kernel->Plan();
    // Random turns, or any nonzero attraction radius, leave no exact straight-track theory,
    // whatever the steps are.
    if (plan.algo == TurnAlgorithm::RandomTurn || cell.set.attractionRadius != 0) {
        return false;
    }
    if (plan.states) {
        return StraightStates(*plan.states);
    }
    return plan.steps.model == StepModel::Fixed && TurnMomentsOf(cell).oneMinusC == 0;
}

std::optional<long double> LimitDiffusion(const TrapCell& cell) {
    const WalkPlan& plan = cell.walk.kernel->Plan();
    if (cell.set.attractionRadius > 0) {
        return std::nullopt;
    }
    const long double interval = cell.walk.parameters.TurnInt;
    if (plan.states) {
        // With states, only the ahead bias has a switching diffusion formula; the random turn and
        // the directional bias get none.
        if (plan.algo != TurnAlgorithm::AheadBias) {
            return std::nullopt;
        }
        const std::vector<StateMoments> moments = MomentsOfStates(*plan.states);
        return SwitchingAheadBiasDiffusion(moments, TransitionMatrix(*plan.states), interval);
    }
    const StepMoments steps = StepMomentsOf(plan.steps, plan.legLength);
    switch (plan.algo) {
        case TurnAlgorithm::RandomTurn:
            return RandomRuleDiffusion(steps, interval);
        case TurnAlgorithm::AheadBias: {
            const TurnMoments turns = TurnMomentsOf(cell);
            // An ahead bias that never turns keeps to a straight line, so it has no diffusion
            // limit.
            if (turns.oneMinusC == 0) {
                return std::nullopt;
            }
            return AheadBiasDiffusion(steps, turns, interval);
        }
        case TurnAlgorithm::DirectionalBias:
            break;
    }
    return std::nullopt;
}

TrapCellSummary SummariseTrapCell(const TrapCell& cell, std::span<const TrapSums> rings) {
    // The failure is rethrown before anything is summed, so a cell whose set-up failed yields no
    // summary at all.
    if (cell.walk.failure) {
        std::rethrow_exception(cell.walk.failure);
    }
    TrapCellSummary summary;
    summary.set = cell.set;
    summary.parameters = cell.walk.parameters;
    summary.models = cell.walk.models;
    for (const TrapSums& ring : rings) {
        summary.legsSwum += ring.legsSwum;
        summary.legsSkipped += ring.legsSkipped;
    }
    const bool straight = StraightTracks(cell);
    const std::optional<long double> diffusion = LimitDiffusion(cell);
    const double a = cell.set.trapRadius;
    for (std::size_t k = 0; k < cell.soakHours.size(); ++k) {
        SoakCatch soak;
        soak.soakHours = cell.soakHours[k];
        soak.legs = cell.countLegs[k];
        const long double path = ExpectedPath(cell.walk.kernel->Plan(), soak.legs);
        long double variance = 0;
        long double theory = 0;
        // rings has one entry per ring, while cell.rings holds the edges, one more than rings, so
        // ring r spans edges r and r + 1.
        for (std::size_t r = 0; r < rings.size(); ++r) {
            RingCatch ring;
            ring.inner = cell.rings[r];
            ring.outer = cell.rings[r + 1];
            ring.animals = rings[r].animals;
            ring.caught = rings[r].caught[k];
            const auto n = static_cast<long double>(ring.animals);
            const long double p = ring.caught / n;
            ring.probability = p;
            // The standard error divides by n − 1: 40 caught of 100 animals give p = 0.4 and
            // sqrt(0.24 / 99) ≈ 0.049.
            ring.probabilityStandardError = std::sqrt(p * (1 - p) / (n - 1));
            // pi(R − r)(R + r) equals pi(R² − r²): edges at 1 m and 2 m give 3 pi ≈ 9.42 square
            // metres.
            const long double ringArea = kPi * (static_cast<long double>(ring.outer) - ring.inner) *
                                         (static_cast<long double>(ring.outer) + ring.inner);
            soak.area += p * ringArea;
            // The rings' animals are independent, so each ring's variance, scaled by its squared
            // area, simply adds.
            variance += ringArea * ringArea * p * (1 - p) / (n - 1);
            if (straight) {
                const long double share = StraightRingArea(ring.inner, ring.outer, a, path);
                ring.theory = share / ringArea;
                theory += share;
            }
            soak.rings.push_back(ring);
        }
        soak.areaStandardError = std::sqrt(variance);
        soak.radius = std::sqrt(soak.area / kPi);
        // This is the delta method on area = pi r², giving dr = dA / (2 pi r). An area of 9.42
        // gives a radius of ≈ 1.73 m, and an area error of 1 gives ≈ 0.092 m. A zero radius gives
        // 0 rather than dividing by it.
        soak.radiusStandardError =
            soak.radius > 0 ? soak.areaStandardError / (2 * kPi * soak.radius) : 0;
        if (straight) {
            soak.areaTheory = theory;
        }
        if (diffusion) {
            // The elapsed time is the legs swum by this soak times the turn interval, in seconds.
            soak.areaDiffusion = DiffusionCatchArea(
                a, *diffusion, static_cast<long double>(soak.legs) * cell.walk.parameters.TurnInt);
        }
        summary.soaks.push_back(std::move(soak));
    }
    return summary;
}

TrapCollector::TrapCollector(const TrapDefinition& study, std::vector<std::size_t> firstUnits,
                             TrapCellOutput& output)
    : study_(study),
      firstUnits_(std::move(firstUnits)),
      output_(output),
      blocksPerUnit_(BlocksFor(study.walks.trials)) {}

void TrapCollector::BlockDone(std::size_t unit, std::int64_t block, const TrapSums& sums) {
    // Steps past every cell that ends at or before this unit and drops the built cell, so the next
    // cell is built on its first block. firstUnits_ ends with the total, so cell_ + 1 stays in
    // range while unit is below it.
    while (unit >= firstUnits_[cell_ + 1]) {
        ++cell_;
        current_.reset();
    }
    if (!current_) {
        current_ = TrapCellOf(study_, cell_);
    }
    ring_.Merge(sums);
    // legsDone_ is never reset, so the progress count covers the legs of every cell so far.
    legsDone_ += sums.animals * current_->walk.Legs();
    output_.Progress(cell_, legsDone_);
    // Only a unit's last block closes its ring, so each unit's blocks must arrive in order and
    // must all arrive.
    if (block + 1 < blocksPerUnit_) {
        return;
    }
    // exchange hands the finished ring over and leaves ring_ empty for the next unit.
    rings_.push_back(std::exchange(ring_, TrapSums{}));
    if (unit + 1 == firstUnits_[cell_ + 1]) {
        const TrapCellSummary summary = SummariseTrapCell(*current_, rings_);
        rings_.clear();
        output_.CellDone(cell_, summary);
    }
}

}  // namespace ostrane::study
