#include "study/engine/walk_kernel.h"

#include <numbers>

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

bool SamplesTurns(const WalkPlan& plan) {
    return plan.algo != TurnAlgorithm::RandomTurn && plan.turns != TurnModel::Uniform;
}

}  // namespace

std::int64_t DrawsPerTrack(const WalkPlan& plan) {
    const bool drawsALeg =
        plan.algo == TurnAlgorithm::RandomTurn || (!SamplesTurns(plan) && plan.turnRange > 0);
    return 1 + (drawsALeg ? std::int64_t{plan.legCount} : 0);
}

WalkKernel::WalkKernel(const WalkPlan& plan) : plan_(plan) {
    // Whole degrees are reduced exactly, so a bias far below zero keeps its accuracy.
    const long double bias = (plan.compass % 360) * kPi / 180;
    bias_ = SineCosineOf(bias);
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

}  // namespace ostrane::study
