// Step lengths and turning angles of the movement models, drawn for a chunk of legs of tracks
// side by side. Each leg's draws come from substreams of its track's stream: attempt b of group g
// of legs of trial t is the block Philox(key, {g, t low, t high, 1 << 24 | b}) of the steps,
// Philox(key, {g, t low, t high, 2 << 24 | b}) of the turns. A group is one leg (g = leg) for the
// von Mises and wrapped Cauchy turns, two legs (g = leg / 2) for the steps and the wrapped normal
// turns, whose draws a block holds for both. Of each block, by words 0 to 3:
//   exponential, Weibull: one attempt; words 0-1 give the 52-bit uniform of the group's first leg,
//     2-3 of its second (words 0-1 for the high 32 bits, the low word's top 20 for the rest);
//   lognormal, wrapped normal: two points of (-1, 1)^2, words 0-1 and 2-3; the first inside the
//     unit disc gives both legs' normals (the polar method), and where neither is, the next
//     attempt does;
//   gamma: a point of (-1, 1)^2 (words 0-1) gives both legs' normals, words 2 and 3 their
//     acceptance uniforms; the attempt stands where the point lies inside the disc and both legs
//     accept; below shape 1, block 2^24 - 1 gives each leg's boost as the exponential's uniforms;
//   von Mises: a point of (0, 1)^2 (words 0-1) inside the quarter disc gives the candidate; words
//     2-3 the 52-bit acceptance uniform, bit 0 of word 2 the side;
//   wrapped Cauchy: two points of (-1, 1) x (0, 1), words 0-1 and 2-3; the first inside the disc
//     gives the turn, and where neither is, the next attempt does.
// So a draw depends only on its track and leg, never on which lanes or threads swim beside it,
// and the samplers are exact: every rejection is the published algorithm's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "study/draws/philox_blocks.h"
#include "study/draws/vector_width.h"
#include "study/models/movement_models.h"

namespace ostrane::study {

// Lanes that each swim a track of their own, at a leg of its own: lane i swims trial trials[i]
// from leg firstLegs[i], a multiple of ChunkSlots::kMostLegs.
struct LaneTracks {
    std::uint64_t trials[16] = {};
    std::uint32_t firstLegs[16] = {};
};

// A chunk of legs: `legs` legs from leg `firstLeg` (from 0) of the tracks firstTrial,
// firstTrial + 1, ... in `lanes` of kLanes lanes; or, where `own` is given, of its tracks in every
// lane. Slot (leg, lane) is leg * kLanes + lane.
struct ChunkSlots {
    static constexpr std::size_t kLanes = 16;
    static constexpr std::size_t kMostLegs = 32;

    std::uint64_t firstTrial = 1;
    std::size_t lanes = 0;
    std::uint32_t firstLeg = 0;
    std::size_t legs = 0;
    const LaneTracks* own = nullptr;
};

// Step lengths with mean `meanStep` metres: exponential; gamma (Marsaglia & Tsang 2000, with
// Stuart's boost U^(1/k) below shape 1); Weibull by inversion; lognormal by Marsaglia's polar
// method.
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
// distribution function), wrapped normal (the polar method).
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
    // The turn is twice the angle of (p x, q y) for a point (x, y) of uniform angle: for the von
    // Mises candidate p = sqrt(s + 1), q = sqrt(s - 1) with Best and Fisher's s, and the angle up
    // to pi / 2; for the wrapped Cauchy p = 1 + rho, q = 1 - rho, and the angle up to pi. With u =
    // p x, v = q y its cosine and sine are (u^2 - v^2, 2 u v) / (u^2 + v^2), a unit vector to an
    // ulp or two at any concentration.
    double p_ = 1;
    double q_ = 1;
    double kappaSSquaredLessOne_ = 0;  // von Mises: kappa (s^2 - 1), for the acceptance
};

}  // namespace ostrane::study
