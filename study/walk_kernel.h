// The study's leg kernel: the tracks of a cell, many side by side, in double precision.
//
// Positions are summed with their rounding errors carried beside them (TwoSum), so a track's
// position is right to a few units in the last place of double however many legs it swims; a
// single-precision position drifts by about n 2^-24 of the path after n legs. Headings are exact:
// every heading a rule can take has its sine and cosine in a table made once, and the ahead bias
// keeps its heading as the initial one plus a whole number of hundredths of a half turn, turned by
// the angle-sum formulas. So the results do not depend on the vector width, the number of threads
// or the machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/run_parameters.h"
#include "track_draws.h"

namespace ostrane::study {

// What a cell fixes for the legs of all its tracks.
struct WalkPlan {
    TurnAlgorithm algo = TurnAlgorithm::RandomTurn;
    std::int32_t legCount = 0;   // legs per track
    double legLength = 0;        // metres: turn interval x speed, exact in double
    std::int32_t turnRange = 0;  // percent of a half turn
    std::int32_t compass = 0;    // bias direction, whole degrees from the +y axis towards +x
};

// The random rule's headings d / 1000 radians for d below this.
inline constexpr std::int32_t kHeadingDraws = 6283;

// Sine and cosine side by side, so that a leg's pair shares one cache line.
struct SineCosine2 {
    double sine;
    double cosine;
};

// The draws a track of the plan takes: its initial heading, then each leg's.
std::int64_t DrawsPerTrack(const WalkPlan& plan);

class WalkKernel {
public:
    // Legs whose draws are made together before the lanes move them.
    static constexpr std::size_t kChunkLegs = 32;

    explicit WalkKernel(const WalkPlan& plan);

    const WalkPlan& Plan() const { return plan_; }

    // Swims `lanes` tracks (lanes <= Lanes) side by side from the origin, lane i on the draws of
    // draws[i], started for this plan; leaves lane i's net displacement in displacements[i].
    // onLeg(lane, x, y) follows each leg, in leg order for each lane. Always inlined, so that a
    // caller built for a wider vector unit builds the kernel for it too.
    template <std::size_t Lanes, VectorWidth Width, typename OnLeg>
    [[gnu::always_inline]] inline void Swim(std::size_t lanes, TrackDraws* draws,
                                            double* displacements, OnLeg&& onLeg) const {
        switch (plan_.algo) {
            case TurnAlgorithm::RandomTurn:
                SwimBy<TurnAlgorithm::RandomTurn, Lanes, Width>(lanes, draws, displacements, onLeg);
                return;
            case TurnAlgorithm::AheadBias:
                SwimBy<TurnAlgorithm::AheadBias, Lanes, Width>(lanes, draws, displacements, onLeg);
                return;
            case TurnAlgorithm::DirectionalBias:
                SwimBy<TurnAlgorithm::DirectionalBias, Lanes, Width>(lanes, draws, displacements,
                                                                     onLeg);
                return;
        }
    }

private:
    template <TurnAlgorithm Algo, std::size_t Lanes, VectorWidth Width, typename OnLeg>
    [[gnu::always_inline]] inline void SwimBy(std::size_t lanes, TrackDraws* draws,
                                              double* displacements, OnLeg& onLeg) const;

    WalkPlan plan_;
    // The directional bias: bias + each turn, by 2r + s.
    std::vector<SineCosine2> directional_;
    // The ahead bias: each turn as a signed number of hundredths of a half turn, by 2r + s.
    std::vector<std::int32_t> aheadSteps_;
};

// The sines and cosines of the random rule's headings, made once.
const std::vector<SineCosine2>& HeadingTable();

// The sines and cosines of k hundredths of a half turn, k from 0 to 199, made once.
const std::vector<SineCosine2>& HundredthTable();

// a + b exactly as the rounded sum plus its rounding error, added to `error` (Knuth's TwoSum,
// which needs no ordering of a and b). Without a branch, so that lanes side by side vectorise.
[[gnu::always_inline]] inline double AddCarrying(double a, double b, double& error) {
    const double sum = a + b;
    const double bPart = sum - a;
    error += (a - (sum - bPart)) + (b - bPart);
    return sum;
}

template <TurnAlgorithm Algo, std::size_t Lanes, VectorWidth Width, typename OnLeg>
inline void WalkKernel::SwimBy(std::size_t lanes, TrackDraws* draws, double* displacements,
                               OnLeg& onLeg) const {
    constexpr bool kAhead = Algo == TurnAlgorithm::AheadBias;
    static_assert(Lanes == TrackDraws::kSideBySide && kChunkLegs % Lanes == 0);
    constexpr std::size_t kSlots = kChunkLegs * Lanes;
    const double length = plan_.legLength;
    const SineCosine2* const headings = HeadingTable().data();
    const SineCosine2* const table = Algo == TurnAlgorithm::RandomTurn ? headings
                                     : kAhead                          ? HundredthTable().data()
                                                                       : directional_.data();
    const std::int32_t* const steps = aheadSteps_.data();

    // Lanes without a track swim too, at heading 0, and are never reported.
    alignas(64) std::int32_t indices[kSlots] = {};
    alignas(64) double x[Lanes] = {};
    alignas(64) double y[Lanes] = {};
    alignas(64) double xError[Lanes] = {};
    alignas(64) double yError[Lanes] = {};
    // The ahead bias: the initial heading's sine and cosine, and the hundredths turned since.
    alignas(64) double startSine[Lanes] = {};
    alignas(64) double startCosine[Lanes];
    alignas(64) std::int32_t turned[Lanes] = {};
    std::fill_n(startCosine, Lanes, 1.0);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        const std::int32_t d = draws[lane].Below(kHeadingDraws);
        startSine[lane] = headings[d].sine;
        startCosine[lane] = headings[d].cosine;
    }

    for (std::int32_t done = 0; done < plan_.legCount;) {
        const std::size_t legs =
            std::min<std::size_t>(kChunkLegs, static_cast<std::size_t>(plan_.legCount - done));
        if constexpr (Algo == TurnAlgorithm::RandomTurn) {
            TrackDraws::DrawSideBySide(draws, lanes, kHeadingDraws, indices, legs, Width);
        } else if (plan_.turnRange > 0) {
            TrackDraws::DrawSideBySide(draws, lanes, 2 * plan_.turnRange, indices, legs, Width);
        }
        for (std::size_t leg = 0; leg < legs; ++leg) {
            const std::int32_t* const at = indices + leg * Lanes;
            // Every lane at once, in the vector unit where the compiler can.
            for (std::size_t lane = 0; lane < Lanes; ++lane) {
                double sine;
                double cosine;
                if constexpr (kAhead) {
                    std::int32_t k = turned[lane] + steps[at[lane]];
                    k += k < 0 ? 200 : 0;
                    k -= k >= 200 ? 200 : 0;
                    turned[lane] = k;
                    const SineCosine2 turn = table[k];
                    sine = startSine[lane] * turn.cosine + startCosine[lane] * turn.sine;
                    cosine = startCosine[lane] * turn.cosine - startSine[lane] * turn.sine;
                } else {
                    const SineCosine2 heading = table[at[lane]];
                    sine = heading.sine;
                    cosine = heading.cosine;
                }
                x[lane] = AddCarrying(x[lane], sine * length, xError[lane]);
                y[lane] = AddCarrying(y[lane], cosine * length, yError[lane]);
            }
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                onLeg(lane, x[lane] + xError[lane], y[lane] + yError[lane]);
            }
        }
        done += static_cast<std::int32_t>(legs);
    }

    for (std::size_t lane = 0; lane < lanes; ++lane) {
        const double dx = x[lane] + xError[lane];
        const double dy = y[lane] + yError[lane];
        displacements[lane] = std::sqrt(dx * dx + dy * dy);
    }
}

}  // namespace ostrane::study
