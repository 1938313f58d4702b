// The behavioural state of each leg of a track (a walk that switches states), drawn by its Markov
// chain from a substream of its own, so that the chain changes no other draw of the track: leg l
// of trial t takes the 64-bit uniform U of words 2 (l mod 2) (low half) and 2 (l mod 2) + 1 (high
// half) of the block Philox(key, {l / 2, t low, t high, 3 << 24}), never rejected. Leg 0 takes
// the first state j whose threshold floor((p_0 + ... + p_j) 2^64) of the initial distribution
// exceeds U, and leg l the same of the row of the state of leg l - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "study/draws/leg_samplers.h"
#include "study/draws/philox_blocks.h"
#include "study/draws/vector_width.h"

namespace ostrane::study {

class StateChain {
public:
    // The first leg's distribution and the transition matrix row by row, each a distribution over
    // the states (at most 255 of them).
    StateChain(std::span<const long double> initial, std::span<const long double> transitions);

    std::size_t States() const { return states_; }

    // states[slot] for each slot of the chunk (0 in the lanes without a track). laneStates[lane]
    // carries each lane's state from the chunk before, read unless the chunk starts at leg 0, to
    // the next.
    void Draw(const StreamKey& key, const ChunkSlots& chunk, std::uint8_t* laneStates,
              std::uint8_t* states, VectorWidth width) const;

private:
    std::size_t states_;
    // Row 0 for the first leg, row 1 + i after a leg in state i: the thresholds of states 0 ..
    // states_ - 2, below 2^64, and whether each is (0 for 2^64 itself, which a cumulative
    // probability of 1 reaches and no draw does).
    std::vector<std::uint64_t> thresholds_;
    std::vector<std::uint8_t> reachable_;
};

}  // namespace ostrane::study
