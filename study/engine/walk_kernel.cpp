#include "study/engine/walk_kernel.h"

#include <algorithm>
#include <bit>
#include <numbers>
#include <stdexcept>

namespace ostrane::study {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// r hundredths of a half turn, to the left for s = 0 and to the right for s = 1, by 2r + s.
std::int32_t SignedHundredths(std::int32_t index) {
    const std::int32_t r = index / 2;
    return index % 2 == 1 ? r : -r;
}

// A turn range of 0 or less draws no turn: index 0 alone, a zero turn.
std::int32_t TurnIndices(std::int32_t turnRange) {
    return 2 * std::max(turnRange, 1);
}

}  // namespace

const std::vector<SineCosine2>& HeadingTable() {
    static const std::vector<SineCosine2> table = [] {
        std::vector<SineCosine2> t;
        for (std::int32_t d = 0; d < kHeadingDraws; ++d) {
            t.push_back(SineCosineOf(d / 1000.0L));
        }
        return t;
    }();
    return table;
}

const std::vector<SineCosine2>& HundredthTable() {
    static const std::vector<SineCosine2> table = [] {
        std::vector<SineCosine2> t;
        for (std::int32_t k = 0; k < 200; ++k) {
            t.push_back(SineCosineOf(k * kPi / 100));
        }
        return t;
    }();
    return table;
}

const std::vector<double>& HundredthPairs() {
    static const std::vector<double> pairs = [] {
        std::vector<double> p;
        for (const SineCosine2& turn : HundredthTable()) {
            p.push_back(turn.sine);
            p.push_back(turn.cosine);
        }
        return p;
    }();
    return pairs;
}

namespace {

// to[i] = from[i] where wanted[i] is 1, by bit masks: a branch would be mispredicted at every
// change of state.
void Blend(const std::uint8_t* __restrict wanted, const double* __restrict from,
           double* __restrict to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t mask = 0 - std::uint64_t{wanted[i]};
        to[i] = std::bit_cast<double>((std::bit_cast<std::uint64_t>(from[i]) & mask) |
                                      (std::bit_cast<std::uint64_t>(to[i]) & ~mask));
    }
}

bool SamplesTurns(const WalkPlan& plan) {
    return plan.algo != TurnAlgorithm::RandomTurn && plan.turns != TurnModel::Uniform;
}

}  // namespace

std::int64_t DrawsPerTrack(const WalkPlan& plan) {
    if (plan.states) {
        // At most one uniform turn a leg; the count only sizes the stream's refills.
        for (const BehaviouralState& state : plan.states->states) {
            if (state.turns == TurnModel::Uniform) {
                return 1 + std::int64_t{plan.legCount};
            }
        }
        return 1;
    }
    const bool drawsALeg =
        plan.algo == TurnAlgorithm::RandomTurn || (!SamplesTurns(plan) && plan.turnRange > 0);
    return 1 + (drawsALeg ? std::int64_t{plan.legCount} : 0);
}

std::optional<double> LongestLeg(const WalkPlan& plan) {
    if (!plan.states) {
        return plan.steps.model == StepModel::Fixed ? std::optional(plan.legLength) : std::nullopt;
    }
    double longest = 0;
    for (const BehaviouralState& state : plan.states->states) {
        if (state.steps.lengths.model != StepModel::Fixed) {
            return std::nullopt;
        }
        longest = std::max(longest, state.steps.mean);
    }
    return longest;
}

WalkKernel::WalkKernel(const WalkPlan& plan) : plan_(plan) {
    // Whole degrees are reduced exactly, so a bias far below zero keeps its accuracy.
    const long double bias = (plan.compass % 360) * kPi / 180;
    bias_ = SineCosineOf(bias);
    if (plan.states) {
        if (plan.algo == TurnAlgorithm::RandomTurn) {
            throw std::invalid_argument(
                "behavioural states need the ahead or the directional rule: the random rule "
                "turns no leg by a state's turns");
        }
        CheckStateModel(*plan.states);
        chain_.emplace(InitialDistribution(*plan.states), TransitionMatrix(*plan.states));
        for (const BehaviouralState& state : plan.states->states) {
            StateLegs& legs = stateLegs_.emplace_back();
            legs.mean = state.steps.mean;
            if (state.steps.lengths.model != StepModel::Fixed) {
                legs.steps.emplace(state.steps.lengths, state.steps.mean);
            }
            if (state.turns != TurnModel::Uniform) {
                legs.turns.emplace(state.turns, state.turnParameter);
            } else {
                legs.turnIndices = TurnIndices(static_cast<std::int32_t>(state.turnParameter));
            }
        }
        return;
    }
    if (plan.steps.model != StepModel::Fixed) {
        steps_.emplace(plan.steps, plan.legLength);
    }
    if (SamplesTurns(plan)) {
        turns_.emplace(plan.turns, plan.turnParameter);
        return;
    }
    if (plan.algo != TurnAlgorithm::DirectionalBias) {
        return;
    }
    for (std::int32_t i = 0; i < TurnIndices(plan.turnRange); ++i) {
        directional_.push_back(SineCosineOf(bias + SignedHundredths(i) * kPi / 100));
    }
}

void WalkKernel::DrawStates(const StreamKey& key, const ChunkSlots& chunk, TrackDraws* draws,
                            std::uint8_t* laneStates, double* __restrict stepLengths,
                            double* __restrict turnCosines, double* __restrict turnSines,
                            VectorWidth width) const {
    constexpr std::size_t kLanes = ChunkSlots::kLanes;
    constexpr std::size_t kSlots = kChunkLegs * kLanes;
    const std::size_t n = chunk.legs * kLanes;
    alignas(64) std::uint8_t stateOf[kSlots];
    chain_->Draw(key, chunk, laneStates, stateOf, width);
    alignas(64) std::uint8_t wanted[kSlots];
    alignas(64) double drawn[kSlots];
    alignas(64) double drawnSines[kSlots];
    // The slots of the chunk's tracks, less any the caller leaves undrawn.
    alignas(64) std::uint8_t live[kSlots];
    for (std::size_t i = 0; i < n; ++i) {
        live[i] = (i % kLanes < chunk.lanes) & (chunk.wanted == nullptr || chunk.wanted[i] != 0);
    }
    for (std::size_t s = 0; s < stateLegs_.size(); ++s) {
        std::uint8_t any = 0;
        for (std::size_t i = 0; i < n; ++i) {
            wanted[i] = (stateOf[i] == s) & live[i];
            any |= wanted[i];
        }
        if (any == 0) {
            continue;
        }
        const StateLegs& legs = stateLegs_[s];
        ChunkSlots only = chunk;
        only.wanted = wanted;
        if (legs.steps) {
            legs.steps->Sample(key, only, drawn, width);
        } else {
            std::fill_n(drawn, n, legs.mean);
        }
        Blend(wanted, drawn, stepLengths, n);
        if (legs.turns) {
            legs.turns->Sample(key, only, drawn, drawnSines, width);
            Blend(wanted, drawn, turnCosines, n);
            Blend(wanted, drawnSines, turnSines, n);
        }
    }
    // Uniform turns from each lane's main stream, one draw for each leg in such a state; a leg of
    // sampled turns keeps its turn.
    const double* const hundredths = HundredthPairs().data();
    for (std::size_t lane = 0; lane < chunk.lanes; ++lane) {
        for (std::size_t row = 0; row < chunk.legs; ++row) {
            const std::size_t slot = row * kLanes + lane;
            const StateLegs& legs = stateLegs_[stateOf[slot]];
            if (legs.turns || live[slot] == 0) {
                continue;
            }
            // 2r + s turns by r hundredths, to the right for s = 1.
            const std::int32_t index = draws[lane].Below(legs.turnIndices);
            const std::size_t r = static_cast<std::size_t>(index / 2);
            turnCosines[slot] = hundredths[2 * r + 1];
            turnSines[slot] = index % 2 == 1 ? hundredths[2 * r] : -hundredths[2 * r];
        }
    }
    // The slots left undrawn swim nowhere.
    for (std::size_t i = 0; i < n; ++i) {
        if (live[i] == 0) {
            stepLengths[i] = 0;
            turnCosines[i] = 1;
            turnSines[i] = 0;
        }
    }
}

}  // namespace ostrane::study
