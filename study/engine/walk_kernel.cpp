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

// A state's draws into the chunk's: to[i] = from[i] where wanted[i] is 1, by bit masks, as a
// branch would be mispredicted at every change of state; the turns' too where `turns`.
struct StateBlend {
    const std::uint8_t* wanted;
    const double* steps;
    const double* cosines;
    const double* sines;
    bool turns;
    std::size_t n;
};

[[gnu::always_inline]] inline void BlendAt(const StateBlend& b, double* __restrict steps,
                                           double* __restrict cosines, double* __restrict sines) {
    const auto blend = [](std::uint64_t mask, double from, double to) {
        return std::bit_cast<double>((std::bit_cast<std::uint64_t>(from) & mask) |
                                     (std::bit_cast<std::uint64_t>(to) & ~mask));
    };
    if (!b.turns) {
        for (std::size_t i = 0; i < b.n; ++i) {
            steps[i] = blend(0 - std::uint64_t{b.wanted[i]}, b.steps[i], steps[i]);
        }
        return;
    }
    for (std::size_t i = 0; i < b.n; ++i) {
        const std::uint64_t mask = 0 - std::uint64_t{b.wanted[i]};
        steps[i] = blend(mask, b.steps[i], steps[i]);
        cosines[i] = blend(mask, b.cosines[i], cosines[i]);
        sines[i] = blend(mask, b.sines[i], sines[i]);
    }
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void BlendAvx512(const StateBlend& b,
                                                                               double* steps,
                                                                               double* cosines,
                                                                               double* sines) {
    BlendAt(b, steps, cosines, sines);
}

__attribute__((target("avx2"))) void BlendAvx2(const StateBlend& b, double* steps, double* cosines,
                                               double* sines) {
    BlendAt(b, steps, cosines, sines);
}

// Bit operations alone: the same bits at every width.
void Blend(const StateBlend& b, double* steps, double* cosines, double* sines, VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            return BlendAvx512(b, steps, cosines, sines);
        case VectorWidth::Avx2:
            return BlendAvx2(b, steps, cosines, sines);
        case VectorWidth::Baseline:
            break;
    }
    BlendAt(b, steps, cosines, sines);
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
            uniformTurns_.push_back(legs.turns ? 0 : 1);
        }
        // The uniform states' bound where they share one, for their draws in one pass.
        sharedTurnIndices_ = -1;
        for (const StateLegs& legs : stateLegs_) {
            if (!legs.turns) {
                sharedTurnIndices_ =
                    sharedTurnIndices_ < 0 || sharedTurnIndices_ == legs.turnIndices
                        ? legs.turnIndices
                        : 0;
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
    alignas(64) double drawnCosines[kSlots];
    alignas(64) double drawnSines[kSlots];
    // The slots of the chunk's tracks, less any the caller leaves undrawn.
    alignas(64) std::uint8_t live[kSlots];
    for (std::size_t i = 0; i < n; ++i) {
        live[i] = (i % kLanes < chunk.lanes) & (chunk.wanted == nullptr || chunk.wanted[i] != 0);
    }
    // Every live slot is one state's: the first state in the chunk writes its draws in place, and
    // each later one over its own slots.
    bool first = true;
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
        double* const steps = first ? stepLengths : drawn;
        double* const cosines = first ? turnCosines : drawnCosines;
        double* const sines = first ? turnSines : drawnSines;
        if (legs.steps) {
            legs.steps->Sample(key, only, steps, width);
        } else {
            std::fill_n(steps, n, legs.mean);
        }
        if (legs.turns) {
            legs.turns->Sample(key, only, cosines, sines, width);
        }
        if (!first) {
            Blend({wanted, drawn, drawnCosines, drawnSines, legs.turns.has_value(), n}, stepLengths,
                  turnCosines, turnSines, width);
        }
        first = false;
    }
    // Uniform turns from each lane's main stream, one draw for each leg in such a state in the
    // order of the legs; a leg of sampled turns keeps its turn. The legs are listed first, as a
    // branch on each leg's state would be mispredicted at every change of state.
    const double* const hundredths = HundredthPairs().data();
    for (std::size_t lane = 0; lane < chunk.lanes && sharedTurnIndices_ >= 0; ++lane) {
        std::uint8_t rows[kChunkLegs];
        std::size_t count = 0;
        for (std::size_t row = 0; row < chunk.legs; ++row) {
            rows[count] = static_cast<std::uint8_t>(row);
            count += uniformTurns_[stateOf[row * kLanes + lane]] & live[row * kLanes + lane];
        }
        std::int32_t indices[kChunkLegs];
        if (sharedTurnIndices_ > 0) {
            draws[lane].DrawBelow(sharedTurnIndices_, indices, count, 1);
        } else {
            for (std::size_t j = 0; j < count; ++j) {
                indices[j] =
                    draws[lane].Below(stateLegs_[stateOf[rows[j] * kLanes + lane]].turnIndices);
            }
        }
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t slot = rows[j] * kLanes + lane;
            // 2r + s turns by r hundredths, to the right for s = 1: the sine's sign bit set for
            // s = 0, without a branch on the side, which is a coin's toss.
            const auto index = static_cast<std::uint32_t>(indices[j]);
            const std::size_t r = index / 2;
            const std::uint64_t left = std::uint64_t{(index & 1) ^ 1} << 63;
            turnCosines[slot] = hundredths[2 * r + 1];
            turnSines[slot] =
                std::bit_cast<double>(std::bit_cast<std::uint64_t>(hundredths[2 * r]) ^ left);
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
