// Step lengths and turning angles of the movement models, drawn for a chunk of legs of tracks
// side by side. Each leg's draws come from substreams of its track's stream: block b of the steps
// of leg j of trial t is Philox(key, {j, t low, t high, 1 << 24 | b}), of its turn {..., 2 << 24 |
// b}. Attempt b of a rejection sampler takes block b, so a draw depends only on its track and leg,
// never on which lanes or threads swim beside it, and the samplers are exact: every rejection is
// the published algorithm's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movement_models.h"
#include "philox_blocks.h"
#include "vector_width.h"

namespace ostrane::study {

// A chunk of legs: `legs` legs from leg `firstLeg` (from 0) of the tracks firstTrial,
// firstTrial + 1, ... in `lanes` of kLanes lanes. Slot (leg, lane) is leg * kLanes + lane.
struct ChunkSlots {
    static constexpr std::size_t kLanes = 16;
    static constexpr std::size_t kMostLegs = 32;

    std::uint64_t firstTrial = 1;
    std::size_t lanes = 0;
    std::uint32_t firstLeg = 0;
    std::size_t legs = 0;
};

// Step lengths with mean `meanStep` metres: exponential; gamma (Marsaglia & Tsang 2000, with
// Stuart's boost U^(1/k) below shape 1); Weibull and lognormal by inversion and Box-Muller.
template <VectorWidth Width>
struct SamplersAt;

class StepSampler {
public:
    StepSampler(const StepLengths& steps, double meanStep);

    // lengths[slot] for each slot of a track of the chunk; 0 in the lanes without one.
    void Sample(const StreamKey& key, const ChunkSlots& chunk, double* lengths,
                VectorWidth width) const;

private:
    template <VectorWidth Width>
    friend struct SamplersAt;

    StepLengths steps_;
    double meanStep_;
    double scale_;      // gamma: mean over shape; Weibull: lambda
    double logMedian_;  // lognormal: mu
    double d_;          // gamma: Marsaglia and Tsang's d and c, of the shape (plus 1 below 1)
    double c_;
};

// Turning angles as their cosine and sine: von Mises (Best & Fisher 1979), wrapped Cauchy (twice
// the angle of a uniform point of the circle squeezed towards one axis, the inverse of its
// distribution function), wrapped normal (Box-Muller).
class TurnSampler {
public:
    TurnSampler(TurnModel model, double parameter);

    // cosines[slot] and sines[slot] for each slot of a track of the chunk; 1 and 0 in the lanes
    // without one.
    void Sample(const StreamKey& key, const ChunkSlots& chunk, double* cosines, double* sines,
                VectorWidth width) const;

private:
    template <VectorWidth Width>
    friend struct SamplersAt;

    TurnModel model_;
    double parameter_;
    // The turn is twice the angle of (p cos a, q sin a) for a uniform angle a: for the von Mises
    // candidate p = sqrt(s + 1), q = sqrt(s - 1) with Best and Fisher's s, and a up to pi / 2; for
    // the wrapped Cauchy p = 1 + rho, q = 1 - rho, and a up to pi. Its cosine and sine are then
    // (u^2 - v^2, 2 u v) / (u^2 + v^2), a unit vector to an ulp or two at any concentration.
    double p_ = 1;
    double q_ = 1;
    double sSquaredLessOne_ = 0;  // von Mises: s^2 - 1, for the acceptance
};

}  // namespace ostrane::study
