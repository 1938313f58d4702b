/*
 * Turns a seed and a cell into a Philox key and serves each track's stream as 16-bit halves.
 * CellStreamKey folds the seed and six cell fields through Mix into a key. The constructor puts
 * the trial number in counter words 1 and 2, and Refill advances word 0 by the blocks it makes.
 * BelowWide joins two halves into each 32-bit word it draws.
 */
#include "track_draws.h"

#include <bit>

namespace ostrane::study {

namespace {

// splitmix64's finaliser: each input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Blocks counter, counter + 1, ... of the stream into halves, each word's low half first. Built
// for each vector width: the blocks are independent, so the widest unit makes several at once.
__attribute__((target_clones("avx512f", "avx2", "default"))) void FillHalves(
    const StreamKey& key, const r123::Philox4x32::ctr_type& counter, std::uint32_t blocks,
    std::uint16_t* halves) {
    const r123::Philox4x32 philox;
    for (std::uint32_t block = 0; block < blocks; ++block) {
        r123::Philox4x32::ctr_type at = counter;
        at[0] += block;
        const r123::Philox4x32::ctr_type made = philox(at, key);
        for (std::size_t i = 0; i < 4; ++i) {
            halves[8 * block + 2 * i] = static_cast<std::uint16_t>(made[i]);
            halves[8 * block + 2 * i + 1] = static_cast<std::uint16_t>(made[i] >> 16);
        }
    }
}

}  // namespace

StreamKey CellStreamKey(std::uint64_t seed, const RunParameters& cell) {
    const std::uint64_t fields[] = {
        static_cast<std::uint64_t>(cell.Algo),      std::bit_cast<std::uint32_t>(cell.Speed),
        static_cast<std::uint32_t>(cell.TurnInt),   static_cast<std::uint32_t>(cell.Compass),
        std::bit_cast<std::uint32_t>(cell.SoakHrs), static_cast<std::uint32_t>(cell.TurnRange),
    };
    std::uint64_t hash = Mix(seed + 0x9E3779B97F4A7C15ull);
    for (const std::uint64_t field : fields) {
        // Each field is offset and xored in before its own mix, so the key changes with any field
        // and with their order.
        hash = Mix(hash ^ (field + 0x9E3779B97F4A7C15ull));
    }
    // The hash's low 32 bits become key word 0 and its high bits word 1.
    return StreamKey{{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32)}};
}

TrackDraws::TrackDraws(StreamKey key, std::uint64_t trial)
    : key_(key),
      counter_{{0, static_cast<std::uint32_t>(trial), static_cast<std::uint32_t>(trial >> 32), 0}} {
}

std::int32_t TrackDraws::BelowWide(std::uint32_t range) {
    const auto word = [this] { return NextHalf() | std::uint32_t{NextHalf()} << 16; };
    std::uint64_t product = std::uint64_t{word()} * range;
    // Only a low part below range can fall in the biased region; for range 6 the threshold is 2^32
    // mod 6 = 4, so low parts 0 to 3 are redrawn.
    if (static_cast<std::uint32_t>(product) < range) {
        const std::uint32_t threshold = (0u - range) % range;  // 2^32 mod range
        while (static_cast<std::uint32_t>(product) < threshold) {
            product = std::uint64_t{word()} * range;
        }
    }
    return static_cast<std::int32_t>(product >> 32);
}

void TrackDraws::Refill() {
    // The first refill makes block 0 alone; later refills make blocks 1 to 8, 9 to 16, and so on,
    // each block giving 8 halves.
    const std::uint32_t blocks = counter_[0] == 0 ? 1 : kBlocksPerRefill;
    FillHalves(key_, counter_, blocks, halves_.data());
    counter_[0] += blocks;
    filled_ = 8 * std::size_t{blocks};
    next_ = 0;
}

}  // namespace ostrane::study
