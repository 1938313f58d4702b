// Step lengths and turning angles of the movement models, drawn for a chunk of legs of tracks
// side by side. Each leg's draws come from substreams of its track's stream, two legs to a block:
// attempt b of group g = leg / 2 of trial t is the block Philox(key, {g, t low, t high, s << 24 |
// b}) of substream s, 1 for the steps, 2 for the turns and 6 for the exponentials that boost a
// gamma below shape 1. Leg 2g + k takes words 2k and 2k + 1 of its group's block:
//   a ziggurat's variate (the exponential, the normal, the von Mises turn in half turns): the
//     layer from bits 0-7 of word 2k, the side from its bit 8, the uniform within the layer from
//     word 2k + 1 and the top 20 bits of word 2k (ziggurat.h);
//   gamma: the normal of word 2k alone (its layer and side so, its uniform from its top 23 bits),
//     and the acceptance uniform of word 2k + 1;
//   wrapped Cauchy (and von Mises of kappa 0): the uniform angle, from the 52 bits as above.
// An attempt stands where both legs' draws stand; where either is rejected, the next attempt draws
// both. A ziggurat's point beyond its layer's fast region is decided by a block of its own:
// attempt b of leg l, Philox(key, {l, t low, t high, w << 24 | b}), w = 4 for the steps, 5 for
// the turns, 7 for the boost's exponentials.
// So a draw depends only on its track and leg, never on which lanes or threads swim beside it,
// and the samplers are exact: every rejection is the published algorithm's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "study/draws/philox_blocks.h"
#include "study/draws/vector_width.h"
#include "study/draws/ziggurat.h"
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
    // Where given, wanted[slot] (0 or 1) says which slots' draws are kept: a leg whose draw is not
    // wanted never rejects its block's attempt, so that a wanted leg's draw depends on its own
    // words alone where its partners are drawn by another model (a walk that switches states).
    // Rows past `legs` are not wanted.
    const std::uint8_t* wanted = nullptr;
};

// Step lengths with mean `meanStep` metres: exponential by its ziggurat; gamma (Marsaglia & Tsang
// 2000, with Stuart's boost U^(1/k) below shape 1, as exp(-E / k) of an exponential E); Weibull
// by inversion, lambda E^(1/k); lognormal of a normal by its ziggurat.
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

// Turning angles as their cosine and sine: von Mises by a ziggurat of its density in half turns,
// made for its kappa; wrapped Cauchy by twice the angle of a point of uniform angle on the circle
// squeezed towards one axis (the inverse of its distribution function); wrapped normal of a
// normal by its ziggurat. Their sines and cosines come from half_turns.h.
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
    // The wrapped Cauchy's turn is twice the angle of (p x, q y) for a point (x, y) of uniform
    // angle up to pi, p = 1 + rho, q = 1 - rho (p = q = 1 for a von Mises of kappa 0). With u =
    // p x, v = q y its cosine and sine are (u^2 - v^2, 2 u v) / (u^2 + v^2), a unit vector to an
    // ulp or two at any concentration.
    double p_ = 1;
    double q_ = 1;
    std::shared_ptr<const Ziggurat> vonMises_;  // for kappa > 0
};

}  // namespace ostrane::study
