/*
 * Makes Philox4x32-10 blocks, sixteen to a batch, from counters held as four columns (one per
 * word), and gives the same words whichever vector unit runs them: a scalar loop, AVX2 with eight
 * blocks to a register, or AVX-512 with sixteen to a register and up to four batches interleaved.
 * The column form of MakePhiloxWords picks the path by width. The single-batch and span forms
 * point at or gather their batches into such columns, call it, and copy the words back out. Every
 * column must be aligned to 64 bytes and hold a multiple of sixteen blocks, because each path
 * loads and stores whole aligned vectors. WordsToHalves turns a batch back into block order and
 * reads each block as eight 16-bit halves, and MakePhiloxHalves chains the two.
 */
#include "study/draws/philox_blocks.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

namespace ostrane::study {

namespace {

// WordsToHalves copies whole words into halves by memcpy, so each word's low half comes first only
// on a little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "a word's halves are taken low first from its bytes");

// Philox4x32-10 takes ten rounds; every path here runs that many, so all give Random123's words.
constexpr int kRounds = 10;

// The batch of blocks from block `first` of the columns.
void MakeBaseline(const StreamKey& key, const PhiloxCounterColumns& counters,
                  const PhiloxWordColumns& words, std::size_t first) {
    std::uint32_t* const x0 = words[0] + first;
    std::uint32_t* const x1 = words[1] + first;
    std::uint32_t* const x2 = words[2] + first;
    std::uint32_t* const x3 = words[3] + first;
    // The counters are copied into the output columns and the rounds then run in place there, so
    // the counter columns are only read.
    for (std::size_t i = 0; i < kPhiloxBatch; ++i) {
        x0[i] = counters[0][first + i];
        x1[i] = counters[1][first + i];
        x2[i] = counters[2][first + i];
        x3[i] = counters[3][first + i];
    }
    std::uint32_t k0 = key[0];
    std::uint32_t k1 = key[1];
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kPhiloxBatch; ++i) {
            // One Philox round: words 0 and 2 are multiplied by the two multipliers. Each new even
            // word is the high half of one product xored with an odd word and a key word. Each new
            // odd word is the low half of the other product.
            const std::uint64_t p0 = std::uint64_t{PHILOX_M4x32_0} * x0[i];
            const std::uint64_t p1 = std::uint64_t{PHILOX_M4x32_1} * x2[i];
            // y0 and y2 read x1 and x3 before those are overwritten with the low halves, which is
            // why they are held in temporaries.
            const std::uint32_t y0 = static_cast<std::uint32_t>(p1 >> 32) ^ x1[i] ^ k0;
            const std::uint32_t y2 = static_cast<std::uint32_t>(p0 >> 32) ^ x3[i] ^ k1;
            x1[i] = static_cast<std::uint32_t>(p1);
            x3[i] = static_cast<std::uint32_t>(p0);
            x0[i] = y0;
            x2[i] = y2;
        }
        // The key is bumped by the Weyl increments after each round, so the first round uses the
        // key as given.
        k0 += PHILOX_W32_0;
        k1 += PHILOX_W32_1;
    }
}

// The vector units multiply 32 by 32 bits into 64 in every other lane: the even lanes' products
// as they are, the odd lanes' after a shift, and the high and low words picked out of both.
__attribute__((target("avx2"))) inline __m256i MulHiLo(__m256i x, __m256i m, __m256i& hi) {
    const __m256i even = _mm256_mul_epu32(x, m);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), m);
    // The even product's high word is shifted down into the even slot. The odd product's high word
    // already sits in the odd slot, and blend mask 0xAA takes the odd slots from its second
    // operand.
    hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    // The low words: the even product's low word is already in place, and the odd product's low
    // word is shifted up into the odd slot.
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Each product's other word moved into place by a merging shuffle that swaps a lane pair's words;
// in zero-masking forms elsewhere, which GCC 12 does not wrongly call uninitialised.
__attribute__((target("avx512f"))) inline __m512i MulHiLo(__m512i x, __m512i m, __m512i& hi) {
    constexpr __mmask8 kAll = 0xFF;
    constexpr __mmask16 kEven = 0x5555;
    constexpr __mmask16 kOdd = 0xAAAA;
    constexpr _MM_PERM_ENUM kSwapWords = _MM_PERM_CDAB;
    const __m512i even = _mm512_maskz_mul_epu32(kAll, x, m);
    const __m512i odd = _mm512_maskz_mul_epu32(kAll, _mm512_maskz_srli_epi64(kAll, x, 32), m);
    // CDAB swaps each pair of 32-bit slots. The high result keeps odd's high words in the odd
    // slots and takes even's high words, swapped down, into the even slots; the low result does
    // the mirror.
    hi = _mm512_mask_shuffle_epi32(odd, kEven, even, kSwapWords);
    return _mm512_mask_shuffle_epi32(even, kOdd, odd, kSwapWords);
}

// `first` here is a block index, stepped by kPhiloxBatch by the caller; each batch is two
// registers of eight blocks.
__attribute__((target("avx2"))) void MakeAvx2(const StreamKey& key,
                                              const PhiloxCounterColumns& counters,
                                              const PhiloxWordColumns& words, std::size_t first) {
    constexpr std::size_t kLanes = 8;
    for (std::size_t part = first; part < first + kPhiloxBatch; part += kLanes) {
        __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters[0] + part));
        __m256i x1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters[1] + part));
        __m256i x2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters[2] + part));
        __m256i x3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters[3] + part));
        const __m256i m0 = _mm256_set1_epi64x(PHILOX_M4x32_0);
        const __m256i m1 = _mm256_set1_epi64x(PHILOX_M4x32_1);
        std::uint32_t k0 = key[0];
        std::uint32_t k1 = key[1];
        for (int round = 0; round < kRounds; ++round) {
            __m256i hi0;
            __m256i hi1;
            const __m256i lo0 = MulHiLo(x0, m0, hi0);
            const __m256i lo1 = MulHiLo(x2, m1, hi1);
            // The key words are broadcast as int only to carry their bits; the xor sees the same
            // 32 bits.
            x0 = _mm256_xor_si256(_mm256_xor_si256(hi1, x1),
                                  _mm256_set1_epi32(static_cast<int>(k0)));
            x1 = lo1;
            x2 = _mm256_xor_si256(_mm256_xor_si256(hi0, x3),
                                  _mm256_set1_epi32(static_cast<int>(k1)));
            x3 = lo0;
            k0 += PHILOX_W32_0;
            k1 += PHILOX_W32_1;
        }
        const __m256i made[4] = {x0, x1, x2, x3};
        for (std::size_t j = 0; j < 4; ++j) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(words[j] + part), made[j]);
        }
    }
}

// Up to four batches at a time: a round of one batch waits on the multiplies of the last, so the
// rounds of four interleaved keep the vector unit busy while each waits. Fewer are made alone, as
// fast as four would be, not padded to four.
constexpr std::size_t kInterleaved = 4;

// The Count batches from batch `first`, interleaved.
template <std::size_t Count>
[[gnu::always_inline]] __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) inline void
MakeInterleavedAvx512(const StreamKey& key, const PhiloxCounterColumns& counters,
                      const PhiloxWordColumns& words, std::size_t first) {
    const __m512i m0 = _mm512_set1_epi64(PHILOX_M4x32_0);
    const __m512i m1 = _mm512_set1_epi64(PHILOX_M4x32_1);
    __m512i x0[Count];
    __m512i x1[Count];
    __m512i x2[Count];
    __m512i x3[Count];
    for (std::size_t b = 0; b < Count; ++b) {
        // Unlike MakeAvx2, `first` counts batches here, so a batch's sixteen blocks fill exactly
        // one 512-bit register per word.
        const std::size_t at = (first + b) * kPhiloxBatch;
        x0[b] = _mm512_load_si512(counters[0] + at);
        x1[b] = _mm512_load_si512(counters[1] + at);
        x2[b] = _mm512_load_si512(counters[2] + at);
        x3[b] = _mm512_load_si512(counters[3] + at);
    }
    std::uint32_t k0 = key[0];
    std::uint32_t k1 = key[1];
    for (int round = 0; round < kRounds; ++round) {
        // Each round's key is broadcast once and shared by all Count batches, since every block
        // has the same key.
        const __m512i key0 = _mm512_set1_epi32(static_cast<int>(k0));
        const __m512i key1 = _mm512_set1_epi32(static_cast<int>(k1));
        for (std::size_t b = 0; b < Count; ++b) {
            __m512i hi0;
            __m512i hi1;
            const __m512i lo0 = MulHiLo(x0[b], m0, hi0);
            const __m512i lo1 = MulHiLo(x2[b], m1, hi1);
            // Ternary-logic table 0x96 is the three-input xor, hi1 ^ x1 ^ key0, in one
            // instruction.
            x0[b] = _mm512_ternarylogic_epi32(hi1, x1[b], key0, 0x96);
            x1[b] = lo1;
            x2[b] = _mm512_ternarylogic_epi32(hi0, x3[b], key1, 0x96);
            x3[b] = lo0;
        }
        k0 += PHILOX_W32_0;
        k1 += PHILOX_W32_1;
    }
    for (std::size_t b = 0; b < Count; ++b) {
        const std::size_t at = (first + b) * kPhiloxBatch;
        _mm512_store_si512(words[0] + at, x0[b]);
        _mm512_store_si512(words[1] + at, x1[b]);
        _mm512_store_si512(words[2] + at, x2[b]);
        _mm512_store_si512(words[3] + at, x3[b]);
    }
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void MakeAvx512(
    const StreamKey& key, const PhiloxCounterColumns& counters, const PhiloxWordColumns& words,
    std::size_t batches) {
    std::size_t first = 0;
    // For example, with six batches the loop makes batches 0 to 3 interleaved, and the switch then
    // makes batches 4 and 5 as a pair.
    for (; first + kInterleaved <= batches; first += kInterleaved) {
        MakeInterleavedAvx512<kInterleaved>(key, counters, words, first);
    }
    // A remainder of 0 leaves nothing to make; the loop has already covered every batch.
    switch (batches - first) {
        case 3:
            MakeInterleavedAvx512<3>(key, counters, words, first);
            break;
        case 2:
            MakeInterleavedAvx512<2>(key, counters, words, first);
            break;
        case 1:
            MakeInterleavedAvx512<1>(key, counters, words, first);
            break;
        default:
            break;
    }
}

}  // namespace

void MakePhiloxWords(const StreamKey& key, const PhiloxCounterColumns& counters,
                     const PhiloxWordColumns& words, std::size_t blocks, VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            // `blocks` is required to be a multiple of kPhiloxBatch, so the division gives the
            // whole number of batches.
            MakeAvx512(key, counters, words, blocks / kPhiloxBatch);
            return;
        case VectorWidth::Avx2:
            for (std::size_t first = 0; first < blocks; first += kPhiloxBatch) {
                MakeAvx2(key, counters, words, first);
            }
            return;
        case VectorWidth::Baseline:
            break;
    }
    for (std::size_t first = 0; first < blocks; first += kPhiloxBatch) {
        MakeBaseline(key, counters, words, first);
    }
}

void MakePhiloxWords(const StreamKey& key, const PhiloxCounters& counters, PhiloxWords& out,
                     VectorWidth width) {
    // The struct's own arrays serve as the columns; they are declared alignas(64), which the
    // aligned loads and stores need.
    MakePhiloxWords(key, {counters.c0, counters.c1, counters.c2, counters.c3},
                    {out.words[0], out.words[1], out.words[2], out.words[3]}, kPhiloxBatch, width);
}

void MakePhiloxWords(const StreamKey& key, std::span<const PhiloxCounters> counters,
                     std::span<PhiloxWords> out, VectorWidth width) {
    // The batches' words gathered into columns, in groups, so that they are made together.
    constexpr std::size_t kGroup = 16;
    // Batches go sixteen at a time (256 blocks); for example, twenty batches make one group of 16
    // and then one of 4, so the AVX-512 path still interleaves four at once.
    for (std::size_t first = 0; first < counters.size(); first += kGroup) {
        const std::size_t batches = std::min(kGroup, counters.size() - first);
        // Only the first batches * kPhiloxBatch entries of each column are filled and read, so a
        // short last group leaves the rest untouched.
        alignas(64) std::uint32_t counterColumns[4][kGroup * kPhiloxBatch];
        alignas(64) std::uint32_t wordColumns[4][kGroup * kPhiloxBatch];
        for (std::size_t b = 0; b < batches; ++b) {
            const PhiloxCounters& c = counters[first + b];
            std::copy_n(c.c0, kPhiloxBatch, counterColumns[0] + b * kPhiloxBatch);
            std::copy_n(c.c1, kPhiloxBatch, counterColumns[1] + b * kPhiloxBatch);
            std::copy_n(c.c2, kPhiloxBatch, counterColumns[2] + b * kPhiloxBatch);
            std::copy_n(c.c3, kPhiloxBatch, counterColumns[3] + b * kPhiloxBatch);
        }
        MakePhiloxWords(
            key, {counterColumns[0], counterColumns[1], counterColumns[2], counterColumns[3]},
            {wordColumns[0], wordColumns[1], wordColumns[2], wordColumns[3]},
            batches * kPhiloxBatch, width);
        // Each batch's slice of each word column is copied back, so out[i] holds exactly the words
        // of counters[i].
        for (std::size_t b = 0; b < batches; ++b) {
            for (std::size_t j = 0; j < 4; ++j) {
                std::copy_n(wordColumns[j] + b * kPhiloxBatch, kPhiloxBatch,
                            out[first + b].words[j]);
            }
        }
    }
}

// Each block's four words side by side: a 4 x 16 transpose, by 32-bit and 64-bit interleaving
// within each 128-bit quarter, then the quarters put in block order. In the zero-masking forms,
// which GCC 12 does not wrongly call uninitialised.
__attribute__((target("avx512f"))) void OrderBlocksAvx512(const PhiloxWords& words,
                                                          std::uint32_t* ordered) {
    constexpr __mmask16 kAll = 0xFFFF;
    constexpr __mmask8 kAllWide = 0xFF;
    const __m512i x0 = _mm512_load_si512(words.words[0]);
    const __m512i x1 = _mm512_load_si512(words.words[1]);
    const __m512i x2 = _mm512_load_si512(words.words[2]);
    const __m512i x3 = _mm512_load_si512(words.words[3]);
    const __m512i a = _mm512_maskz_unpacklo_epi32(kAll, x0, x1);  // blocks 4q, 4q + 1: words 0 1
    const __m512i b = _mm512_maskz_unpackhi_epi32(kAll, x0, x1);  // blocks 4q + 2, 4q + 3
    const __m512i c = _mm512_maskz_unpacklo_epi32(kAll, x2, x3);  // the same, words 2 3
    const __m512i d = _mm512_maskz_unpackhi_epi32(kAll, x2, x3);
    const __m512i r0 = _mm512_maskz_unpacklo_epi64(kAllWide, a, c);  // block 4q, words 0 to 3
    const __m512i r1 = _mm512_maskz_unpackhi_epi64(kAllWide, a, c);  // block 4q + 1
    const __m512i r2 = _mm512_maskz_unpacklo_epi64(kAllWide, b, d);  // block 4q + 2
    const __m512i r3 = _mm512_maskz_unpackhi_epi64(kAllWide, b, d);  // block 4q + 3
    const __m512i s01lo = _mm512_maskz_shuffle_i64x2(kAllWide, r0, r1, 0x44);
    const __m512i s23lo = _mm512_maskz_shuffle_i64x2(kAllWide, r2, r3, 0x44);
    const __m512i s01hi = _mm512_maskz_shuffle_i64x2(kAllWide, r0, r1, 0xEE);
    const __m512i s23hi = _mm512_maskz_shuffle_i64x2(kAllWide, r2, r3, 0xEE);
    // Shuffle 0x88 takes quarters 0 and 2 of each input, and 0xDD takes quarters 1 and 3. s01lo
    // holds blocks 0, 4, 1, 5 and s23lo holds 2, 6, 3, 7, so these stores give blocks 0 to 3 and
    // then 4 to 7; the high pair gives 8 to 15 alike.
    _mm512_store_si512(ordered, _mm512_maskz_shuffle_i64x2(kAllWide, s01lo, s23lo, 0x88));
    _mm512_store_si512(ordered + 16, _mm512_maskz_shuffle_i64x2(kAllWide, s01lo, s23lo, 0xDD));
    _mm512_store_si512(ordered + 32, _mm512_maskz_shuffle_i64x2(kAllWide, s01hi, s23hi, 0x88));
    _mm512_store_si512(ordered + 48, _mm512_maskz_shuffle_i64x2(kAllWide, s01hi, s23hi, 0xDD));
}

void WordsToHalves(const PhiloxWords& words, std::size_t blocks, std::uint16_t* halves) {
    alignas(64) std::uint32_t ordered[4 * kPhiloxBatch];
    // The path is chosen by the running machine's width rather than a parameter; both give the
    // same byte order, word 4i + j being word j of block i.
    if (ActiveVectorWidth() == VectorWidth::Avx512) {
        // The AVX-512 transpose always orders all sixteen blocks, but the copy below takes only
        // the first `blocks` of them.
        OrderBlocksAvx512(words, ordered);
    } else {
        for (std::size_t i = 0; i < blocks; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                ordered[4 * i + j] = words.words[j][i];
            }
        }
    }
    // Sixteen bytes per block are its four words, that is eight halves, each word low half first
    // by the assertion above. `blocks` can be at most kPhiloxBatch, the size of `ordered`.
    std::memcpy(halves, ordered, 16 * blocks);
}

void MakePhiloxHalves(const StreamKey& key, const PhiloxCounters& counters, std::uint16_t* halves,
                      VectorWidth width) {
    PhiloxWords out;
    MakePhiloxWords(key, counters, out, width);
    // All sixteen blocks are made, and all sixteen are turned into halves, so `halves` must have
    // room for 128 entries.
    WordsToHalves(out, kPhiloxBatch, halves);
}

}  // namespace ostrane::study
