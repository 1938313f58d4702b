/*
 * Makes the draws of tracks from Philox blocks: a cell's key comes from mixing the seed and the
 * cell's fields, and each track reads its stream's 16-bit halves in order, whether by the scalar,
 * batched or AVX-512 path. StartTracks, Refill and TopUp each mark as filled only the blocks they
 * count for the draws to come, and advance nextBlock_ by just those, so blocks follow on without a
 * gap whichever path made them. DrawSideBySideAvx512 tops up all its tracks in one Philox call per
 * chunk, draws each track's row with DrawBelowAvx512, and transposes the rows into the
 * draw-by-track layout.
 */
#include "study/draws/track_draws.h"

#include <immintrin.h>

#include <bit>

namespace ostrane::study {

namespace {

// For the AVX-512 intrinsics in their masking forms, which GCC 12 does not wrongly call
// uninitialised.
constexpr __mmask16 kAll = 0xFFFF;

// out[i * 16 + j] = in[j * inStride + i] for i, j below 16.
__attribute__((target("avx512f"))) void TransposeSixteen(const std::int32_t* in,
                                                         std::size_t inStride, std::int32_t* out) {
    // The 64-bit unpacks take an 8-bit mask; all ones keeps every element, as kAll does for the
    // 32-bit forms.
    constexpr __mmask8 kAllWide = 0xFF;
    __m512i r[16];
    __m512i t[16];
    for (std::size_t j = 0; j < 16; ++j) {
        // Row j holds in[j * inStride .. j * inStride + 16), so that out's row i gathers element i
        // of each row.
        r[j] = _mm512_loadu_si512(in + j * inStride);
    }
    // Pairs of rows interleaved by 32 bits, then by 64, within each 128-bit quarter; then the
    // quarters put in place in two steps.
    for (std::size_t k = 0; k < 8; ++k) {
        t[2 * k] = _mm512_maskz_unpacklo_epi32(kAll, r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_maskz_unpackhi_epi32(kAll, r[2 * k], r[2 * k + 1]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        r[4 * k] = _mm512_maskz_unpacklo_epi64(kAllWide, t[4 * k], t[4 * k + 2]);
        r[4 * k + 1] = _mm512_maskz_unpackhi_epi64(kAllWide, t[4 * k], t[4 * k + 2]);
        r[4 * k + 2] = _mm512_maskz_unpacklo_epi64(kAllWide, t[4 * k + 1], t[4 * k + 3]);
        r[4 * k + 3] = _mm512_maskz_unpackhi_epi64(kAllWide, t[4 * k + 1], t[4 * k + 3]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        // 0x88 takes quarters 0 and 2 of the first source, then of the second, and 0xdd quarters 1
        // and 3; this step and the last together send each quarter to its transposed place.
        t[k] = _mm512_maskz_shuffle_i32x4(kAll, r[k], r[k + 4], 0x88);
        t[k + 4] = _mm512_maskz_shuffle_i32x4(kAll, r[k], r[k + 4], 0xdd);
        t[k + 8] = _mm512_maskz_shuffle_i32x4(kAll, r[k + 8], r[k + 12], 0x88);
        t[k + 12] = _mm512_maskz_shuffle_i32x4(kAll, r[k + 8], r[k + 12], 0xdd);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        _mm512_storeu_si512(out + k * 16, _mm512_maskz_shuffle_i32x4(kAll, t[k], t[k + 8], 0x88));
        _mm512_storeu_si512(out + (k + 8) * 16,
                            _mm512_maskz_shuffle_i32x4(kAll, t[k], t[k + 8], 0xdd));
    }
}

// splitmix64's finaliser: each input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

StreamKey CellStreamKey(std::uint64_t seed, const RunParameters& cell, const StepLengths& steps,
                        TurnModel turns, double turnParameter) {
    const std::uint64_t fields[] = {
        static_cast<std::uint64_t>(cell.Algo),      std::bit_cast<std::uint32_t>(cell.Speed),
        static_cast<std::uint32_t>(cell.TurnInt),   static_cast<std::uint32_t>(cell.Compass),
        std::bit_cast<std::uint32_t>(cell.SoakHrs), static_cast<std::uint32_t>(cell.TurnRange),
    };
    std::uint64_t hash = Mix(seed + 0x9E3779B97F4A7C15ull);
    for (const std::uint64_t field : fields) {
        hash = Mix(hash ^ (field + 0x9E3779B97F4A7C15ull));
    }
    // The model tag is shifted left by 56 (steps) or 48 (turns) and xored with the parameter's
    // bits; Fixed and Uniform skip their step, so a cell with the defaults keeps the key it has
    // with no arguments.
    if (steps.model != StepModel::Fixed) {
        hash = Mix(hash ^ (static_cast<std::uint64_t>(steps.model) << 56) ^
                   std::bit_cast<std::uint64_t>(steps.shape));
    }
    if (turns != TurnModel::Uniform) {
        hash = Mix(hash ^ (static_cast<std::uint64_t>(turns) << 48) ^
                   std::bit_cast<std::uint64_t>(turnParameter));
    }
    // The low 32 bits become word 0 of the key and the high bits word 1; StatesStreamKey reads
    // them back in that order.
    return StreamKey{{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32)}};
}

StreamKey StatesStreamKey(const StreamKey& cellKey, std::uint64_t modelHash) {
    const std::uint64_t key = cellKey[0] | std::uint64_t{cellKey[1]} << 32;
    // The model hash is mixed on its own first, so its bits are spread before they meet the key's.
    const std::uint64_t hash = Mix(key ^ Mix(modelHash + 0x9E3779B97F4A7C15ull));
    return StreamKey{{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32)}};
}

TrackDraws::TrackDraws(StreamKey key, std::uint64_t trial, std::int64_t draws)
    : key_(key), trial_(trial), drawsLeft_(draws) {}

void TrackDraws::StartTracks(const StreamKey& key, std::uint64_t firstTrial, std::size_t count,
                             std::int64_t drawsEach, TrackDraws* draws) {
    // Consecutive trial numbers fill the whole batch; only the first count of them are read.
    std::uint64_t trials[kPhiloxBatch];
    for (std::size_t i = 0; i < kPhiloxBatch; ++i) {
        trials[i] = firstTrial + i;
    }
    StartTracks(key, trials, count, drawsEach, draws);
}

void TrackDraws::StartTracks(const StreamKey& key, const std::uint64_t* trials, std::size_t count,
                             std::int64_t drawsEach, TrackDraws* draws) {
    // The blocks a track's draws take at a half each, as Refill makes them, but each made for
    // every track at once: short tracks then pay for no block they do not use.
    const std::size_t blocks = BlocksFor(drawsEach);
    PhiloxCounters counters;
    // Tracks differ in their trial words, while c0 is set per block below for all lanes alike, so
    // one MakePhiloxHalves call gives block `block` of every track, 8 halves per lane at halves[8
    // * i].
    for (std::size_t i = 0; i < count; ++i) {
        counters.c1[i] = static_cast<std::uint32_t>(trials[i]);
        counters.c2[i] = static_cast<std::uint32_t>(trials[i] >> 32);
    }
    for (std::size_t i = 0; i < count; ++i) {
        TrackDraws& track = draws[i];
        track.key_ = key;
        track.trial_ = trials[i];
        track.nextBlock_ = static_cast<std::uint32_t>(blocks);
        track.drawsLeft_ = drawsEach;
        track.filled_ = 8 * blocks;
        track.next_ = 0;
    }
    alignas(64) std::uint16_t halves[8 * kPhiloxBatch];
    for (std::size_t block = 0; block < blocks; ++block) {
        std::fill_n(counters.c0, kPhiloxBatch, static_cast<std::uint32_t>(block));
        MakePhiloxHalves(key, counters, halves);
        for (std::size_t i = 0; i < count; ++i) {
            std::copy_n(halves + 8 * i, 8, draws[i].halves_.begin() + 8 * block);
        }
    }
}

std::int32_t TrackDraws::BelowWide(std::uint32_t range) {
    // A word is two halves in stream order, the first as its low 16 bits.
    const auto word = [this] { return NextHalf() | std::uint32_t{NextHalf()} << 16; };
    std::uint64_t product = std::uint64_t{word()} * range;
    // A low word of at least range is always accepted, so 2^32 mod range, which lies below it, is
    // worked out only when that cheap test fails. Example: range 196608 gives a threshold of
    // 65536, and only low words below it are drawn again.
    if (static_cast<std::uint32_t>(product) < range) {
        const std::uint32_t threshold = (0u - range) % range;  // 2^32 mod range
        while (static_cast<std::uint32_t>(product) < threshold) {
            product = std::uint64_t{word()} * range;
        }
    }
    return static_cast<std::int32_t>(product >> 32);
}

void TrackDraws::DrawSideBySide(TrackDraws* draws, std::size_t lanes, std::int32_t n,
                                std::int32_t* out, std::size_t count, VectorWidth width) {
    // The AVX-512 kernel takes only bounds of one half, 1 to 2^16; other bounds or widths go to
    // DrawBelow per lane with stride kSideBySide, which writes the same out[i * kSideBySide +
    // lane] layout.
    const bool halves = n > 0 && n <= static_cast<std::int32_t>(kHalfRange);
    if (!halves || width != VectorWidth::Avx512) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            draws[lane].DrawBelow(n, out + lane, count, kSideBySide);
        }
        return;
    }
    DrawSideBySideAvx512(draws, lanes, static_cast<std::uint32_t>(n), out, count);
}

// Each track's draws made together, then turned draw by draw: sixteen rows at a time through a
// transpose in registers.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,bmi2"))) void
TrackDraws::DrawSideBySideAvx512(TrackDraws* draws, std::size_t lanes, std::uint32_t range,
                                 std::int32_t* out, std::size_t count) {
    constexpr std::size_t kMostDraws = 64;
    alignas(64) std::int32_t drawn[kSideBySide][kMostDraws];
    // Rows of lanes with no track are zeroed once, since the transpose reads all sixteen rows.
    for (std::size_t lane = lanes; lane < kSideBySide; ++lane) {
        std::fill_n(drawn[lane], kMostDraws, 0);
    }
    for (std::size_t first = 0; first < count; first += kMostDraws) {
        const std::size_t chunk = std::min(kMostDraws, count - first);
        // TopUp gives the tracks the chunk's halves where they fit, in one batched Philox call;
        // DrawBelowAvx512 still refills on its own when rejections use more.
        TopUp(draws, lanes, chunk);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            draws[lane].DrawBelowAvx512(range, drawn[lane], chunk);
        }
        for (std::size_t row = 0; row < chunk; row += kSideBySide) {
            TransposeSixteen(&drawn[0][row], kMostDraws, out + (first + row) * kSideBySide);
        }
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,bmi2"))) void TrackDraws::DrawBelowAvx512(
    std::uint32_t range, std::int32_t* out, std::size_t count) {
    // Example: range 3 gives 65536 mod 3 = 1, so only a product whose low half is 0 is rejected;
    // range 2^16 gives 0, and every half is accepted.
    const std::uint32_t threshold = (kHalfRange - range) % range;  // 2^16 mod range
    const __m512i ranges = _mm512_set1_epi32(static_cast<int>(range));
    const __m512i thresholds = _mm512_set1_epi32(static_cast<int>(threshold));
    const __m512i lowHalf = _mm512_set1_epi32(0xFFFF);
    // The stream's place in registers, not in the object, between one step and the next.
    std::size_t next = next_;
    std::size_t made = 0;
    while (made < count) {
        // Refill is told the draws still to come counting those this call has yet to make, since
        // drawsLeft_ drops only at the end.
        if (next == filled_) [[unlikely]] {
            Refill(drawsLeft_ - static_cast<std::int64_t>(made));
            next = 0;
        }
        const std::size_t take = std::min<std::size_t>(16, filled_ - next);
        // Near the end of the filled halves fewer than 16 are loaded; the mask zeroes the rest and
        // keeps them out of `accepted`.
        const __mmask16 present = static_cast<__mmask16>((1u << take) - 1);
        const __m512i halves = _mm512_maskz_cvtepu16_epi32(
            kAll, _mm256_maskz_loadu_epi16(present, halves_.data() + next));
        // A half below 2^16 times a range of at most 2^16 fits in 32 bits: the draw is the high 16
        // bits and the low 16 decide acceptance, as in Below.
        const __m512i products = _mm512_mullo_epi32(halves, ranges);
        __mmask16 accepted =
            _mm512_mask_cmpge_epu32_mask(present, _mm512_and_si512(products, lowHalf), thresholds);
        std::size_t used = take;
        const std::size_t wanted = count - made;
        if (static_cast<std::size_t>(__builtin_popcount(accepted)) > wanted) {
            // The halves after the last draw wanted stay for the next ones.
            const std::uint32_t last = _pdep_u32(1u << (wanted - 1), accepted);
            used = static_cast<std::size_t>(__builtin_ctz(last)) + 1;
            accepted &= static_cast<__mmask16>((last << 1) - 1);
        }
        // Accepted draws are packed to out + made in lane order, so they keep the order of their
        // halves.
        _mm512_mask_compressstoreu_epi32(out + made, accepted,
                                         _mm512_maskz_srli_epi32(kAll, products, 16));
        made += static_cast<std::size_t>(__builtin_popcount(accepted));
        next += used;
    }
    next_ = next;
    drawsLeft_ -= static_cast<std::int64_t>(count);
}

void TrackDraws::TopUp(TrackDraws* draws, std::size_t lanes, std::size_t halves) {
    std::array<PhiloxCounters, kPhiloxBatch> counters;
    std::array<std::size_t, kPhiloxBatch> lacking;
    std::array<std::size_t, kPhiloxBatch> blocks;
    std::size_t count = 0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        TrackDraws& track = draws[lane];
        const std::size_t left = track.filled_ - track.next_;
        if (left >= halves) {
            continue;
        }
        // As many blocks as Refill would make for the draws the halves left do not cover, as far
        // as they fit beside them.
        const std::size_t made =
            std::min((track.halves_.size() - left) / 8,
                     BlocksFor(track.drawsLeft_ - static_cast<std::int64_t>(left)));
        // The counters cover a whole batch from nextBlock_ though only `made` blocks are kept;
        // nextBlock_ moves by those alone, so the next refill makes the rest again and the stream
        // stays the same.
        track.NextCounters(counters[count]);
        lacking[count] = lane;
        blocks[count] = made;
        ++count;
    }
    if (count == 0) {
        return;
    }
    std::array<PhiloxWords, kPhiloxBatch> words;
    // One key for all, taken from the first track, as the tracks here are of one cell.
    MakePhiloxWords(StreamKey(draws[0].key_), std::span(counters.data(), count),
                    std::span(words.data(), count), VectorWidth::Avx512);
    for (std::size_t k = 0; k < count; ++k) {
        TrackDraws& track = draws[lacking[k]];
        const std::size_t left = track.filled_ - track.next_;
        std::copy(track.halves_.begin() + static_cast<std::ptrdiff_t>(track.next_),
                  track.halves_.begin() + static_cast<std::ptrdiff_t>(track.filled_),
                  track.halves_.begin());
        WordsToHalves(words[k], blocks[k], track.halves_.data() + left);
        track.nextBlock_ += static_cast<std::uint32_t>(blocks[k]);
        track.filled_ = left + 8 * blocks[k];
        track.next_ = 0;
    }
}

void TrackDraws::NextCounters(PhiloxCounters& counters) const {
    for (std::size_t i = 0; i < kPhiloxBatch; ++i) {
        counters.c0[i] = nextBlock_ + static_cast<std::uint32_t>(i);
        counters.c1[i] = static_cast<std::uint32_t>(trial_);
        counters.c2[i] = static_cast<std::uint32_t>(trial_ >> 32);
        // c3 stays 0, while the state chain's substream sets it to 3 << 24, so the two never share
        // a block.
        counters.c3[i] = 0;
    }
}

// Example: 10 draws to come give (10 + 7) / 8 = 2 blocks; 0 or fewer give 1, and kUnknownDraws is
// clamped to a full batch.
std::size_t TrackDraws::BlocksFor(std::int64_t drawsToCome) {
    constexpr std::int64_t kMostHalves = 8 * kPhiloxBatch;
    return static_cast<std::size_t>((std::clamp<std::int64_t>(drawsToCome, 1, kMostHalves) + 7) /
                                    8);
}

void TrackDraws::Refill(std::int64_t drawsToCome) {
    const std::size_t blocks = BlocksFor(drawsToCome);
    PhiloxCounters counters;
    NextCounters(counters);
    // The whole batch of counters is passed, but only `blocks` count as filled and nextBlock_
    // moves by those, so halves past filled_ are made again by the next refill and which halves a
    // track draws does not depend on drawsToCome.
    MakePhiloxHalves(key_, counters, halves_.data());
    nextBlock_ += static_cast<std::uint32_t>(blocks);
    filled_ = 8 * blocks;
    next_ = 0;
}

}  // namespace ostrane::study
