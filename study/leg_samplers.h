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
class StepSampler {
public:
    StepSampler(const StepLengths& steps, double meanStep);

    // lengths[slot] for each slot of a track of the chunk; 0 in the lanes without one.
    void Sample(const StreamKey& key, const ChunkSlots& chunk, double* lengths,
                VectorWidth width) const;

private:
    StepLengths steps_;
    double meanStep_;
    double scale_;      // gamma: mean over shape; Weibull: lambda
    double logMedian_;  // lognormal: mu
    double d_;          // gamma: Marsaglia and Tsang's d and c, of the shape (plus 1 below 1)
    double c_;
};

// Turning angles as their cosine and sine: von Mises (Best & Fisher 1979), wrapped Cauchy (the
// uniform circle through the Moebius map that carries it to the wrapped Cauchy), wrapped normal
// (Box-Muller).
class TurnSampler {
public:
    TurnSampler(TurnModel model, double parameter);

    // cosines[slot] and sines[slot] for each slot of a track of the chunk; 1 and 0 in the lanes
    // without one.
    void Sample(const StreamKey& key, const ChunkSlots& chunk, double* cosines, double* sines,
                VectorWidth width) const;

private:
    TurnModel model_;
    double parameter_;
    // Von Mises: Best and Fisher's s, with s - 1 and sqrt(s^2 - 1) formed without cancellation.
    // Wrapped Cauchy: 2 rho / (1 + rho^2) and (1 - rho^2) / (1 + rho^2).
    double s_ = 0;
    double sSquaredLessOne_ = 0;
    double root_ = 0;
};

}  // namespace ostrane::study
