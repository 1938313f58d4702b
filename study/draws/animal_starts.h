// Where the animals of a trap study start: uniformly over a ring about the trap, each from its own
// substream. Block b of the start stream of trial t is Philox(key, {0, t low, t high, 3 << 24 |
// b}): words 0 and 1 a point of the square (-1, 1)^2, taken where it lies inside the unit disc (its
// direction is the trap's bearing from the start, uniform), and where it does not, the next block;
// words 2 and 3 the 52-bit uniform u of the accepted block, which puts the start at
// r = sqrt(inner^2 + u (outer^2 - inner^2)) from the trap, so that starts are uniform over the
// ring's area. The streams of the legs are untouched: an animal's track is the displacement
// study's track of the same trial.
#pragma once

#include <cstddef>
#include <cstdint>

#include "study/draws/philox_blocks.h"
#include "study/draws/vector_width.h"

namespace ostrane::study {

// The trap's centre seen from an animal's start, metres.
struct AnimalStart {
    double trapX;
    double trapY;
};

// The starts of trials firstTrial .. firstTrial + count - 1 of the cell of `key`, in a ring from
// `inner` to `outer` metres (0 <= inner <= outer) about the trap, into starts[0 .. count).
void DrawAnimalStarts(const StreamKey& key, std::uint64_t firstTrial, std::size_t count,
                      double inner, double outer, AnimalStart* starts,
                      VectorWidth width = ActiveVectorWidth());

}  // namespace ostrane::study
