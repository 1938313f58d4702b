// Philox4x32-10 blocks made many at a time, in the vector unit: the same words as Random123's
// Philox4x32 gives, at a fraction of the cost of making them one by one.
#pragma once

#include <Random123/philox.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "study/draws/vector_width.h"

namespace ostrane::study {

using StreamKey = r123::Philox4x32::key_type;

// Blocks made in one pass.
inline constexpr std::size_t kPhiloxBatch = 16;

// The counters of kPhiloxBatch blocks, word by word.
struct PhiloxCounters {
    alignas(64) std::uint32_t c0[kPhiloxBatch] = {};
    alignas(64) std::uint32_t c1[kPhiloxBatch] = {};
    alignas(64) std::uint32_t c2[kPhiloxBatch] = {};
    alignas(64) std::uint32_t c3[kPhiloxBatch] = {};
};

// The blocks of a batch, word by word: word j of block i is words[j][i].
struct PhiloxWords {
    alignas(64) std::uint32_t words[4][kPhiloxBatch];
};

// Every block of the batch, in the vector unit `width`; the words are the same in each.
void MakePhiloxWords(const StreamKey& key, const PhiloxCounters& counters, PhiloxWords& out,
                     VectorWidth width = ActiveVectorWidth());

// Many batches, faster than one at a time, word by word in arrays aligned to 64 bytes: word j of
// block i is words[j][i], of its counter counters[j][i], for i below `blocks`, a multiple of
// kPhiloxBatch.
using PhiloxCounterColumns = std::array<const std::uint32_t*, 4>;
using PhiloxWordColumns = std::array<std::uint32_t*, 4>;
void MakePhiloxWords(const StreamKey& key, const PhiloxCounterColumns& counters,
                     const PhiloxWordColumns& words, std::size_t blocks,
                     VectorWidth width = ActiveVectorWidth());

// Several batches, out[i] of counters[i], made as many at a time as MakePhiloxWords of columns.
void MakePhiloxWords(const StreamKey& key, std::span<const PhiloxCounters> counters,
                     std::span<PhiloxWords> out, VectorWidth width = ActiveVectorWidth());

// The first `blocks` blocks of a batch as halves, block i into halves[8 i .. 8 i + 7]: each word's
// low 16 bits, then its high 16 bits.
void WordsToHalves(const PhiloxWords& words, std::size_t blocks, std::uint16_t* halves);

// The blocks of a batch made and turned into halves.
void MakePhiloxHalves(const StreamKey& key, const PhiloxCounters& counters, std::uint16_t* halves,
                      VectorWidth width = ActiveVectorWidth());

}  // namespace ostrane::study
