/*
 * Generates Philox 4x32 random words in ten rounds for a batch of kPhiloxBatch counters at a time,
 * on a scalar path, on 8-lane AVX2 vectors or on 16-lane AVX-512 vectors. MakePhiloxWords picks
 * the path from the width it is given and writes counter lane i's word j to out.words[j][i].
 * WordsToHalves then lays the words out block by block and splits each 32-bit word into two 16-bit
 * halves. MakePhiloxHalves chains the two steps for one batch. All three paths run the same round,
 * with the same key schedule.
 */
#include "philox_blocks.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace ostrane::study {

namespace {

// WordsToHalves splits words into halves with memcpy, so a word's low 16 bits come first only on a
// little-endian machine; this assertion holds that layout.
static_assert(std::endian::native == std::endian::little,
              "a word's halves are taken low first from its bytes");

// Each round uses the key and then bumps both key words, so the bump after the last round is never
// read.
constexpr int kRounds = 10;

// Per round, with p0 = M0·x0 and p1 = M1·x2 as 64-bit products: x0 becomes high(p1) ^ x1 ^ k0, x1
// becomes low(p1), x2 becomes high(p0) ^ x3 ^ k1 and x3 becomes low(p0). The rounds run in place
// in out.words.
void MakeBaseline(const StreamKey& key, const PhiloxCounters& counters, PhiloxWords& out) {
    std::uint32_t(&x)[4][kPhiloxBatch] = out.words;
    for (std::size_t i = 0; i < kPhiloxBatch; ++i) {
        x[0][i] = counters.c0[i];
        x[1][i] = counters.c1[i];
        x[2][i] = counters.c2[i];
        x[3][i] = counters.c3[i];
    }
    std::uint32_t k0 = key[0];
    std::uint32_t k1 = key[1];
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kPhiloxBatch; ++i) {
            const std::uint64_t p0 = std::uint64_t{PHILOX_M4x32_0} * x[0][i];
            const std::uint64_t p1 = std::uint64_t{PHILOX_M4x32_1} * x[2][i];
            // Both xors are formed before any word is overwritten, because y0 needs the old x1 and
            // y2 needs the old x3.
            const std::uint32_t y0 = static_cast<std::uint32_t>(p1 >> 32) ^ x[1][i] ^ k0;
            const std::uint32_t y2 = static_cast<std::uint32_t>(p0 >> 32) ^ x[3][i] ^ k1;
            x[1][i] = static_cast<std::uint32_t>(p1);
            x[3][i] = static_cast<std::uint32_t>(p0);
            x[0][i] = y0;
            x[2][i] = y2;
        }
        k0 += PHILOX_W32_0;
        k1 += PHILOX_W32_1;
    }
}

// The vector units multiply 32 by 32 bits into 64 in every other lane: the even lanes' products
// as they are, the odd lanes' after a shift, and the high and low words picked out of both.
__attribute__((target("avx2"))) inline __m256i MulHiLo(__m256i x, __m256i m, __m256i& hi) {
    // mul_epu32 reads only the low 32 bits of each 64-bit lane of both operands, so m must hold
    // the multiplier there; set1_epi64x does this.
    const __m256i even = _mm256_mul_epu32(x, m);
    // Shifting each 64-bit lane right by 32 moves the odd element into the even slot, so this
    // multiplies the odd lanes.
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), m);
    // Mask 0xAA takes the odd elements from the second operand. Even lanes get their product's
    // high word shifted down, and odd lanes get the high word that already sits in the odd slot.
    hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// In their zero-masking forms, which GCC 12 does not wrongly call uninitialised.
__attribute__((target("avx512f"))) inline __m512i MulHiLo(__m512i x, __m512i m, __m512i& hi) {
    constexpr __mmask8 kAll = 0xFF;
    constexpr __mmask16 kOdd = 0xAAAA;
    const __m512i even = _mm512_maskz_mul_epu32(kAll, x, m);
    const __m512i odd = _mm512_maskz_mul_epu32(kAll, _mm512_maskz_srli_epi64(kAll, x, 32), m);
    // kOdd selects the odd 32-bit elements, as 0xAA does in the AVX2 form.
    hi = _mm512_mask_blend_epi32(kOdd, _mm512_maskz_srli_epi64(kAll, even, 32), odd);
    return _mm512_mask_blend_epi32(kOdd, even, _mm512_maskz_slli_epi64(kAll, odd, 32));
}

// Works eight lanes at a time. The aligned loads and stores need every counter and word array to
// be 32-byte aligned, and kPhiloxBatch must be a multiple of 8.
__attribute__((target("avx2"))) void MakeAvx2(const StreamKey& key, const PhiloxCounters& counters,
                                              PhiloxWords& out) {
    constexpr std::size_t kLanes = 8;
    for (std::size_t part = 0; part < kPhiloxBatch; part += kLanes) {
        __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters.c0 + part));
        __m256i x1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters.c1 + part));
        __m256i x2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters.c2 + part));
        __m256i x3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(counters.c3 + part));
        const __m256i m0 = _mm256_set1_epi64x(PHILOX_M4x32_0);
        const __m256i m1 = _mm256_set1_epi64x(PHILOX_M4x32_1);
        std::uint32_t k0 = key[0];
        std::uint32_t k1 = key[1];
        // This is the same round as MakeBaseline, with the key broadcast to every lane; x1 and x3
        // are replaced only after the xors that read them.
        for (int round = 0; round < kRounds; ++round) {
            __m256i hi0;
            __m256i hi1;
            const __m256i lo0 = MulHiLo(x0, m0, hi0);
            const __m256i lo1 = MulHiLo(x2, m1, hi1);
            x0 = _mm256_xor_si256(_mm256_xor_si256(hi1, x1),
                                  _mm256_set1_epi32(static_cast<int>(k0)));
            x1 = lo1;
            x2 = _mm256_xor_si256(_mm256_xor_si256(hi0, x3),
                                  _mm256_set1_epi32(static_cast<int>(k1)));
            x3 = lo0;
            k0 += PHILOX_W32_0;
            k1 += PHILOX_W32_1;
        }
        const __m256i words[4] = {x0, x1, x2, x3};
        for (std::size_t j = 0; j < 4; ++j) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(out.words[j] + part), words[j]);
        }
    }
}

// Up to four batches at a time: a round of one batch waits on the multiplies of the last, so the
// rounds of several interleaved keep the vector unit busy while each waits.
constexpr std::size_t kInterleaved = 4;

// Each of a batch's four words is read as a single 16-lane vector, and N batches' rounds run side
// by side. The broadcast keys are built once per round and shared by every batch.
template <std::size_t N>
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) inline void MakeAvx512Group(
    const StreamKey& key, const PhiloxCounters* counters, PhiloxWords* out) {
    const __m512i m0 = _mm512_set1_epi64(PHILOX_M4x32_0);
    const __m512i m1 = _mm512_set1_epi64(PHILOX_M4x32_1);
    __m512i x0[N];
    __m512i x1[N];
    __m512i x2[N];
    __m512i x3[N];
    for (std::size_t b = 0; b < N; ++b) {
        x0[b] = _mm512_load_si512(counters[b].c0);
        x1[b] = _mm512_load_si512(counters[b].c1);
        x2[b] = _mm512_load_si512(counters[b].c2);
        x3[b] = _mm512_load_si512(counters[b].c3);
    }
    std::uint32_t k0 = key[0];
    std::uint32_t k1 = key[1];
    for (int round = 0; round < kRounds; ++round) {
        const __m512i key0 = _mm512_set1_epi32(static_cast<int>(k0));
        const __m512i key1 = _mm512_set1_epi32(static_cast<int>(k1));
        for (std::size_t b = 0; b < N; ++b) {
            __m512i hi0;
            __m512i hi1;
            const __m512i lo0 = MulHiLo(x0[b], m0, hi0);
            const __m512i lo1 = MulHiLo(x2[b], m1, hi1);
            // Immediate 0x96 is the truth table of a three-way xor, so one instruction forms high
            // ^ x ^ key.
            x0[b] = _mm512_ternarylogic_epi32(hi1, x1[b], key0, 0x96);
            x1[b] = lo1;
            x2[b] = _mm512_ternarylogic_epi32(hi0, x3[b], key1, 0x96);
            x3[b] = lo0;
        }
        k0 += PHILOX_W32_0;
        k1 += PHILOX_W32_1;
    }
    for (std::size_t b = 0; b < N; ++b) {
        _mm512_store_si512(out[b].words[0], x0[b]);
        _mm512_store_si512(out[b].words[1], x1[b]);
        _mm512_store_si512(out[b].words[2], x2[b]);
        _mm512_store_si512(out[b].words[3], x3[b]);
    }
}

// Takes batches in groups of four, then finishes the 0 to 3 left over as one smaller group; for
// example, 7 batches run as a group of 4 and a group of 3.
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void MakeAvx512(
    const StreamKey& key, const PhiloxCounters* counters, PhiloxWords* out, std::size_t batches) {
    std::size_t first = 0;
    for (; first + kInterleaved <= batches; first += kInterleaved) {
        MakeAvx512Group<kInterleaved>(key, counters + first, out + first);
    }
    switch (batches - first) {
        case 3:
            return MakeAvx512Group<3>(key, counters + first, out + first);
        case 2:
            return MakeAvx512Group<2>(key, counters + first, out + first);
        case 1:
            return MakeAvx512Group<1>(key, counters + first, out + first);
        default:
            return;
    }
}

}  // namespace

// out must have at least counters.size() elements, and batch b fills out[b]. Avx512 uses the
// interleaved groups, Avx2 goes one batch at a time, and Baseline breaks out to the scalar loop
// below.
void MakePhiloxWords(const StreamKey& key, std::span<const PhiloxCounters> counters,
                     std::span<PhiloxWords> out, VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            MakeAvx512(key, counters.data(), out.data(), counters.size());
            return;
        case VectorWidth::Avx2:
            for (std::size_t b = 0; b < counters.size(); ++b) {
                MakeAvx2(key, counters[b], out[b]);
            }
            return;
        case VectorWidth::Baseline:
            break;
    }
    for (std::size_t b = 0; b < counters.size(); ++b) {
        MakeBaseline(key, counters[b], out[b]);
    }
}

void MakePhiloxWords(const StreamKey& key, const PhiloxCounters& counters, PhiloxWords& out,
                     VectorWidth width) {
    // Wraps one batch as spans of one element, so all widths share the dispatch above.
    MakePhiloxWords(key, std::span(&counters, 1), std::span(&out, 1), width);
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
    // 0x44 keeps quarters 0 and 1 of each source, so s01lo holds blocks 0, 4, 1, 5 and s23lo holds
    // blocks 2, 6, 3, 7. 0xEE does the same with quarters 2 and 3, for blocks 8 to 15.
    const __m512i s01lo = _mm512_maskz_shuffle_i64x2(kAllWide, r0, r1, 0x44);
    const __m512i s23lo = _mm512_maskz_shuffle_i64x2(kAllWide, r2, r3, 0x44);
    const __m512i s01hi = _mm512_maskz_shuffle_i64x2(kAllWide, r0, r1, 0xEE);
    const __m512i s23hi = _mm512_maskz_shuffle_i64x2(kAllWide, r2, r3, 0xEE);
    // 0x88 takes quarters 0 and 2 of each source, giving blocks 0 to 3, and 0xDD takes quarters 1
    // and 3, giving blocks 4 to 7. Each store writes four whole blocks.
    _mm512_store_si512(ordered, _mm512_maskz_shuffle_i64x2(kAllWide, s01lo, s23lo, 0x88));
    _mm512_store_si512(ordered + 16, _mm512_maskz_shuffle_i64x2(kAllWide, s01lo, s23lo, 0xDD));
    _mm512_store_si512(ordered + 32, _mm512_maskz_shuffle_i64x2(kAllWide, s01hi, s23hi, 0x88));
    _mm512_store_si512(ordered + 48, _mm512_maskz_shuffle_i64x2(kAllWide, s01hi, s23hi, 0xDD));
}

// Writes `blocks` blocks of 8 halves each: block i's word j goes to halves[8i + 2j] (low half) and
// halves[8i + 2j + 1] (high half). blocks must not exceed kPhiloxBatch, the size of ordered. The
// AVX-512 path orders the whole batch and the copy keeps only the first blocks. The path is chosen
// by ActiveVectorWidth, not by a width argument.
void WordsToHalves(const PhiloxWords& words, std::size_t blocks, std::uint16_t* halves) {
    alignas(64) std::uint32_t ordered[4 * kPhiloxBatch];
    if (ActiveVectorWidth() == VectorWidth::Avx512) {
        OrderBlocksAvx512(words, ordered);
    } else {
        for (std::size_t i = 0; i < blocks; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                ordered[4 * i + j] = words.words[j][i];
            }
        }
    }
    // 16 bytes per block, which is four 32-bit words.
    std::memcpy(halves, ordered, 16 * blocks);
}

// halves must hold 8 × kPhiloxBatch values. The words are made at `width`, but their ordering
// follows the machine's active width.
void MakePhiloxHalves(const StreamKey& key, const PhiloxCounters& counters, std::uint16_t* halves,
                      VectorWidth width) {
    PhiloxWords out;
    MakePhiloxWords(key, counters, out, width);
    WordsToHalves(out, kPhiloxBatch, halves);
}

}  // namespace ostrane::study
