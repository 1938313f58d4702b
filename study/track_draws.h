// The batch runner's draws: counter-based streams from Random123's Philox4x32-10. A track's draws
// depend only on the seed, its cell and its trial number, so any thread or machine can swim any
// track, in any order, and get the same draws.
#pragma once

#include <Random123/philox.h>

#include <array>
#include <cstdint>

#include "simulation/run_parameters.h"

namespace ostrane::study {

using StreamKey = r123::Philox4x32::key_type;

// The key of a cell's streams: the seed and every value that defines the cell.
StreamKey CellStreamKey(std::uint64_t seed, const RunParameters& cell);

// One track's words: block i of its stream is Philox(key, {i, trial low, trial high, 0}).
class TrackDraws {
public:
    TrackDraws() = default;
    TrackDraws(StreamKey key, std::uint64_t trial);

    // Uniform below n by Lemire's multiply-and-reject: exactly uniform, one word unless rejected.
    // n <= 0 gives 0 and still takes a word.
    std::int32_t Below(std::int32_t n) {
        const std::uint32_t range = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        std::uint64_t product = std::uint64_t{NextWord()} * range;
        if (static_cast<std::uint32_t>(product) < range) [[unlikely]] {
            const std::uint32_t threshold = (0u - range) % range;  // 2^32 mod range
            while (static_cast<std::uint32_t>(product) < threshold) {
                product = std::uint64_t{NextWord()} * range;
            }
        }
        return static_cast<std::int32_t>(product >> 32);
    }

    // A turn of r below turnRange and its side s as 2r + s, from one draw; with no turns to make,
    // no draw.
    std::int32_t TurnIndex(std::int32_t turnRange) {
        return turnRange > 0 ? Below(2 * turnRange) : 0;
    }

    std::uint32_t NextWord() {
        if (next_ == words_.size()) [[unlikely]] {
            Refill();
        }
        return words_[next_++];
    }

    static constexpr std::uint32_t kBlocksPerRefill = 8;

private:
    void Refill();

    StreamKey key_{};
    r123::Philox4x32::ctr_type counter_{};
    std::array<std::uint32_t, 4 * kBlocksPerRefill> words_{};
    std::size_t next_ = words_.size();
};

}  // namespace ostrane::study
