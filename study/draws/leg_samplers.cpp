#include "study/draws/leg_samplers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include <immintrin.h>

#include "study/draws/exact_math.h"
#include "study/draws/half_turns.h"
#include "study/draws/word_uniforms.h"

namespace ostrane::study {

namespace {

constexpr std::size_t kLanes = ChunkSlots::kLanes;
static_assert(kLanes == kPhiloxBatch, "a batch of blocks is a row of the chunk's lanes");
constexpr std::size_t kSlots = kLanes * ChunkSlots::kMostLegs;
// A chunk's units: a row of lanes for each group of two or four legs, whose draws a block holds,
// one more row where the chunk starts inside a group.
constexpr std::size_t kUnits = kSlots / 2 + kLanes;

constexpr std::uint32_t kStepStream = 1u << 24;
constexpr std::uint32_t kTurnStream = 2u << 24;
constexpr std::uint32_t kStepWedgeStream = 4u << 24;
constexpr std::uint32_t kTurnWedgeStream = 5u << 24;
constexpr std::uint32_t kBoostStream = 6u << 24;
constexpr std::uint32_t kBoostWedgeStream = 7u << 24;

// A value for each unit, aligned for the vector unit.
template <typename T>
struct alignas(64) PerUnit : std::array<T, kUnits> {};
using Doubles = PerUnit<double>;
// Each 0 or 1; as wide as a Philox word, so that the loops that set them run 16 units to a vector
// of words and leave none of a batch to scalar code.
using Flags = PerUnit<std::uint32_t>;

using Indices = PerUnit<std::uint32_t>;

constexpr Indices kPositions = [] {
    Indices positions{};
    for (std::size_t i = 0; i < kUnits; ++i) {
        positions[i] = static_cast<std::uint32_t>(i);
    }
    return positions;
}();

// For each mask of eight lanes, the lanes it sets, in order, a byte each.
constexpr std::array<std::uint64_t, 256> kSetLanes = [] {
    std::array<std::uint64_t, 256> lanes{};
    for (std::size_t mask = 0; mask < lanes.size(); ++mask) {
        std::size_t n = 0;
        for (std::uint64_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane & 1) != 0) {
                lanes[mask] |= lane << (8 * n++);
            }
        }
    }
    return lanes;
}();

// Compact's loops, a vector at a time: each stores a whole vector at out + m, of which the
// values whose flags are set are kept.
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) std::size_t CompactAvx512(
    const Flags& flags, const Indices& values, std::size_t count, Indices& out) {
    std::size_t m = 0;
    for (std::size_t i = 0; i < count; i += 16) {
        const __m512i f = _mm512_load_si512(flags.data() + i);
        const __mmask16 set = _mm512_test_epi32_mask(f, f);
        _mm512_storeu_si512(out.data() + m,
                            _mm512_maskz_compress_epi32(set, _mm512_load_si512(values.data() + i)));
        m += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(set)));
    }
    return m;
}

__attribute__((target("avx2"))) std::size_t CompactAvx2(const Flags& flags, const Indices& values,
                                                        std::size_t count, Indices& out) {
    std::size_t m = 0;
    for (std::size_t i = 0; i < count; i += 8) {
        const __m256i f = _mm256_load_si256(reinterpret_cast<const __m256i*>(flags.data() + i));
        const auto set = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(f, _mm256_setzero_si256()))));
        const __m256i order =
            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kSetLanes[set])));
        const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(values.data() + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.data() + m),
                            _mm256_permutevar8x32_epi32(v, order));
        m += static_cast<std::size_t>(std::popcount(set));
    }
    return m;
}

// The values[i] of the positions i < count, a multiple of 16, whose flag is set, in order, into
// out[0 ..); returns how many. Without a branch on a flag, which would be mispredicted half the
// time.
std::size_t Compact(const Flags& flags, const Indices& values, std::size_t count, Indices& out,
                    VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            return CompactAvx512(flags, values, count, out);
        case VectorWidth::Avx2:
            return CompactAvx2(flags, values, count, out);
        case VectorWidth::Baseline:
            break;
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[m] = values[i];
        m += flags[i];
    }
    return m;
}

// decide(i, logs) at each i < count, a multiple of 16, where undecided[i], logs[k] being the
// logarithm of argument(k, i), k < N: the logarithm only for the draws that a squeeze left
// undecided, all in one pass. SLEEF's within 3.5 ulp: a decision it could turn lies within about
// 1e-15 of its bound, which moves the probability of a draw by as little, below the rounding of
// the draws themselves.
template <std::size_t N, typename Argument, typename Decide>
[[gnu::always_inline]] inline void DecideByLogs(const ExactMath& math, VectorWidth width,
                                                const Flags& undecided, std::size_t count,
                                                Argument&& argument, Decide&& decide) {
    Indices where;
    const std::size_t m = Compact(undecided, kPositions, count, where, width);
    const std::size_t stride = (m + kMathBatch - 1) / kMathBatch * kMathBatch;
    alignas(64) std::array<double, N * kUnits> logs;
    for (std::size_t k = 0; k < N; ++k) {
        double* const packed = logs.data() + k * stride;
        for (std::size_t j = 0; j < m; ++j) {
            packed[j] = argument(k, where[j]);
        }
        std::fill(packed + m, packed + stride, 1.0);
    }
    math.log35(logs.data(), logs.data(), N * stride);
    for (std::size_t j = 0; j < m; ++j) {
        std::array<double, N> at;
        for (std::size_t k = 0; k < N; ++k) {
            at[k] = logs[k * stride + j];
        }
        decide(std::size_t{where[j]}, at);
    }
}

// The units of a chunk still to be drawn, and the blocks of their current attempt. A unit is a
// lane's group of Legs legs, from a leg that is a multiple of Legs: unit u is group firstLeg /
// Legs + u / kLanes of lane u % kLanes. The first attempt takes every unit of the chunk, those of
// the lanes without a track too, so that it runs row by row in the vector unit; the later ones
// only the rejected units of the tracks.
template <std::size_t Legs>
class Attempts {
public:
    [[gnu::always_inline]] explicit Attempts(const ChunkSlots& chunk)
        : chunk_(chunk),
          offset_(chunk.firstLeg % Legs),
          count_((offset_ + chunk.legs + Legs - 1) / Legs * kLanes) {
        for (std::size_t i = 0; i < count_; ++i) {
            units_[i] = static_cast<std::uint32_t>(i);
        }
    }

    std::size_t Count() const { return count_; }
    // The pending units rounded up to whole batches of blocks; the values past Count() are drawn
    // from the blocks of unit 0 again, and never kept.
    std::size_t Padded() const { return (count_ + kPhiloxBatch - 1) / kPhiloxBatch * kPhiloxBatch; }

    // Block `attempt` of substream `stream` of each pending unit.
    [[gnu::always_inline]] void Draw(const StreamKey& key, std::uint32_t stream,
                                     std::uint32_t attempt, VectorWidth width) {
        const std::size_t n = Padded();
        if (const LaneTracks* own = chunk_.own; own != nullptr) [[unlikely]] {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t unit = units_[i];
                const std::uint64_t trial = own->trials[unit % kLanes];
                counters_[0][i] = own->firstLegs[unit % kLanes] / Legs + unit / kLanes;
                counters_[1][i] = static_cast<std::uint32_t>(trial);
                counters_[2][i] = static_cast<std::uint32_t>(trial >> 32);
                counters_[3][i] = stream | attempt;
            }
        } else {
            const std::uint32_t firstGroup = chunk_.firstLeg / Legs;
            const auto trialLow = static_cast<std::uint32_t>(chunk_.firstTrial);
            const auto trialHigh = static_cast<std::uint32_t>(chunk_.firstTrial >> 32);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t unit = units_[i];
                const std::uint32_t low = trialLow + unit % kLanes;
                counters_[0][i] = firstGroup + unit / kLanes;
                counters_[1][i] = low;
                counters_[2][i] = trialHigh + (low < trialLow ? 1 : 0);
                counters_[3][i] = stream | attempt;
            }
        }
        MakePhiloxWords(
            key,
            {counters_[0].data(), counters_[1].data(), counters_[2].data(), counters_[3].data()},
            {words_[0].data(), words_[1].data(), words_[2].data(), words_[3].data()}, n, width);
    }

    // The trial and the first leg of the group of pending unit i.
    std::uint64_t Trial(std::size_t i) const {
        const std::uint32_t lane = units_[i] % kLanes;
        return chunk_.own != nullptr ? chunk_.own->trials[lane] : chunk_.firstTrial + lane;
    }
    std::uint32_t FirstLeg(std::size_t i) const {
        const std::uint32_t first =
            chunk_.own != nullptr ? chunk_.own->firstLegs[units_[i] % kLanes] : chunk_.firstLeg;
        return static_cast<std::uint32_t>((first / Legs + units_[i] / kLanes) * Legs);
    }

    // 1 where the draw of leg k of pending unit i can reject its attempt (ChunkSlots::wanted).
    std::uint32_t Wanted(std::size_t i, std::size_t k) const {
        if (chunk_.wanted == nullptr) {
            return 1;
        }
        const std::size_t unit = units_[i];
        const std::size_t row = unit / kLanes * Legs + k - offset_;
        return row < chunk_.legs ? chunk_.wanted[row * kLanes + unit % kLanes] : 0;
    }

    // f(i, word 0, word 1, word 2, word 3) of the block of each pending unit i, up to Padded().
    template <typename F>
    [[gnu::always_inline]] void ForEachBlock(F&& f) const {
        const std::size_t n = Padded();
        for (std::size_t i = 0; i < n; ++i) {
            f(i, words_[0][i], words_[1][i], words_[2][i], words_[3][i]);
        }
    }

    // values[k][i], the draw of leg k of the group of pending unit i, into out[slot] for the legs
    // of the chunk. A rejected unit's draw is written too, and overwritten by a later attempt.
    [[gnu::always_inline]] void Place(const std::array<const double*, Legs>& values,
                                      double* out) const {
        if (first_) {
            for (std::size_t row = 0; row < chunk_.legs; ++row) {
                const double* from =
                    values[(row + offset_) % Legs] + (row + offset_) / Legs * kLanes;
                std::copy_n(from, kLanes, out + row * kLanes);
            }
            return;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t unit = units_[i];
            for (std::size_t k = 0; k < Legs; ++k) {
                // Wraps past the chunk's legs for a leg before its first.
                const std::size_t row = unit / kLanes * Legs + k - offset_;
                if (row < chunk_.legs) {
                    out[row * kLanes + unit % kLanes] = values[k][i];
                }
            }
        }
    }

    // Keeps the pending units at positions where[0 .. count), in order, those of tracks only.
    [[gnu::always_inline]] void KeepAt(const Indices& where, std::size_t count) {
        std::size_t kept = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const std::uint32_t unit = units_[where[j]];
            units_[kept] = unit;
            kept += ((where[j] < count_) & (unit % kLanes < chunk_.lanes)) ? 1 : 0;
        }
        count_ = kept;
        std::fill(units_.begin() + static_cast<std::ptrdiff_t>(count_),
                  units_.begin() + static_cast<std::ptrdiff_t>(Padded()), 0);
        first_ = false;
    }

    // Keeps the pending units of the tracks whose attempt was rejected.
    [[gnu::always_inline]] void KeepRejected(const Flags& rejected, VectorWidth width) {
        const std::size_t n = Padded();
        Flags kept;
        for (std::size_t i = 0; i < n; ++i) {
            kept[i] =
                rejected[i] & (i < count_ ? 1 : 0) & (units_[i] % kLanes < chunk_.lanes ? 1 : 0);
        }
        Indices units;
        count_ = Compact(kept, units_, n, units, width);
        std::copy_n(units.begin(), count_, units_.begin());
        std::fill(units_.begin() + static_cast<std::ptrdiff_t>(count_),
                  units_.begin() + static_cast<std::ptrdiff_t>(Padded()), 0);
        first_ = false;
    }

private:
    ChunkSlots chunk_;
    std::size_t offset_;  // the chunk's first leg within its group
    std::size_t count_;
    bool first_ = true;
    Indices units_;
    // Plain arrays: GCC 12 takes a std::array of four of these and one of two Flags for one
    // another, and warns of an overrun of the two.
    PerUnit<std::uint32_t> counters_[4];
    PerUnit<std::uint32_t> words_[4];
};

// The curves the samplers' ziggurats cover, each decided its own way beyond a layer's fast region.
enum class Curve { Normal, Exponential, VonMises };

// An attempt's ziggurat points for the Legs legs (k < Legs) of each pending unit: the variate
// (signed for the normal and the von Mises), its layer, and whether any leg's point lies beyond
// its layer's fast region.
template <std::size_t Legs>
struct ZigguratPoints {
    std::array<Doubles, Legs> value;
    std::array<Flags, Legs> layer;
    Flags beyond;
};

// The point of a leg from its word (the layer in bits 0-7, the side in bit 8) and its uniform u
// in (0, 1); whether it lies beyond its layer's fast region, x at or past the next layer's width.
// (A signed index, which the vector unit's gathers take.)
template <Curve C>
[[gnu::always_inline]] inline std::uint32_t PlacePoint(const double* widths, std::uint32_t word,
                                                       double u, double& value,
                                                       std::uint32_t& layerOut) {
    const auto layer = static_cast<std::int32_t>(word & 0xFF);
    const double x = u * widths[layer];
    value = C == Curve::Exponential ? x : Select((word & 0x100) != 0, -x, x);
    layerOut = static_cast<std::uint32_t>(layer);
    return x < widths[layer + 1] ? 0 : 1;
}

// The ziggurat points of the legs of a block: with two legs to a block, leg k's from words 2k
// (its layer and side) and 2k + 1, its uniform their Open52; with four, leg k's from word k
// alone, its uniform the Open23 of its top 23 bits. Whether any lies beyond its fast region.
template <Curve C, std::size_t Legs>
[[gnu::always_inline]] inline std::uint32_t PlaceBlock(const double* widths, std::size_t i,
                                                       std::uint32_t w0, std::uint32_t w1,
                                                       std::uint32_t w2, std::uint32_t w3,
                                                       ZigguratPoints<Legs>& p) {
    if constexpr (Legs == 2) {
        return PlacePoint<C>(widths, w0, Open52(w0, w1), p.value[0][i], p.layer[0][i]) |
               PlacePoint<C>(widths, w2, Open52(w2, w3), p.value[1][i], p.layer[1][i]);
    } else {
        return PlacePoint<C>(widths, w0, Open23(w0), p.value[0][i], p.layer[0][i]) |
               PlacePoint<C>(widths, w1, Open23(w1), p.value[1][i], p.layer[1][i]) |
               PlacePoint<C>(widths, w2, Open23(w2), p.value[2][i], p.layer[2][i]) |
               PlacePoint<C>(widths, w3, Open23(w3), p.value[3][i], p.layer[3][i]);
    }
}

// The points of the legs beyond their fast regions, at most every leg of every unit.
constexpr std::size_t kMostItems = kSlots + 4 * kLanes;
template <typename T>
struct alignas(64) PerItem : std::array<T, kMostItems> {};

// Decides the points beyond their layers' fast regions (ziggurat.h), each by a block of its own:
// attempt b of leg l of trial t is Philox(key, {l, t low, t high, wedgeStream | b}), whose words
// 0-1 give the uniform U1 and 2-3 the uniform U2 (Open52). In a layer above an unbounded base, or
// in any layer of a bounded curve, the point (x, y), y = heights[i] + U1 (heights[i + 1] -
// heights[i]), stands where y < f(x). In an unbounded base the point stands for the tail: x = r -
// ln(U1) / rate under the envelope, which stands where U2 < f(x) / envelope: always for the
// exponential (rate 1), where U2 < exp(-(x - r)^2 / 2) for the normal (rate r). The exponentials
// and logarithms are SLEEF's, here only. Into rejected[0 ..): the positions of the units where a
// point does not stand; returns how many.
template <Curve C, std::size_t Legs>
[[gnu::always_inline]] inline std::size_t DecideBeyond(
    const ExactMath& math, VectorWidth width, const Ziggurat& z, double twiceKappa,
    const Attempts<Legs>& attempts, const StreamKey& key, std::uint32_t wedgeStream,
    std::uint32_t attempt, ZigguratPoints<Legs>& p, Indices& rejected) {
    Indices where;
    const std::size_t units = Compact(p.beyond, kPositions, attempts.Padded(), where, width);
    if (units == 0) {
        return 0;
    }
    const double* const widths = z.widths.data();
    // Item j is leg legOf[j] of the unit at where[unitOf[j]].
    PerItem<std::uint32_t> unitOf;
    PerItem<std::uint32_t> legOf;
    std::size_t count = 0;
    for (std::size_t e = 0; e < units; ++e) {
        for (std::size_t k = 0; k < Legs; ++k) {
            const std::size_t i = where[e];
            unitOf[count] = static_cast<std::uint32_t>(e);
            legOf[count] = static_cast<std::uint32_t>(k);
            count += (std::fabs(p.value[k][i]) < widths[p.layer[k][i] + 1] ? 0u : 1u) &
                     attempts.Wanted(i, k);
        }
    }
    const std::size_t padded = (count + kPhiloxBatch - 1) / kPhiloxBatch * kPhiloxBatch;
    std::array<PerItem<std::uint32_t>, 4> counters;
    std::array<PerItem<std::uint32_t>, 4> words;
    for (std::size_t j = 0; j < padded; ++j) {
        const std::size_t i = where[j < count ? unitOf[j] : 0];
        const std::uint64_t trial = attempts.Trial(i);
        counters[0][j] = attempts.FirstLeg(i) + (j < count ? legOf[j] : 0);
        counters[1][j] = static_cast<std::uint32_t>(trial);
        counters[2][j] = static_cast<std::uint32_t>(trial >> 32);
        counters[3][j] = wedgeStream | attempt;
    }
    MakePhiloxWords(
        key, {counters[0].data(), counters[1].data(), counters[2].data(), counters[3].data()},
        {words[0].data(), words[1].data(), words[2].data(), words[3].data()}, padded, width);
    const std::size_t batch = (count + kMathBatch - 1) / kMathBatch * kMathBatch;
    PerItem<double> logs;
    PerItem<double> exponents;
    PerItem<double> tested;
    for (std::size_t j = 0; j < batch; ++j) {
        logs[j] = Open52(words[0][j], words[1][j]);
        exponents[j] = 0;
        tested[j] = 0;  // stands: 0 < exp(0)
    }
    if constexpr (C != Curve::VonMises) {
        math.log(logs.data(), logs.data(), batch);
    }
    const double r = widths[1];
    const double* const halfTurns = HalfTurnTable();
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t i = where[unitOf[j]];
        const std::size_t k = legOf[j];
        const std::uint32_t layer = p.layer[k][i];
        const double value = p.value[k][i];
        const double x = std::fabs(value);
        if (C != Curve::VonMises && layer == 0) {
            const double tail = r - logs[j] / (C == Curve::Normal ? r : 1.0);
            p.value[k][i] = value < 0 ? -tail : tail;
            exponents[j] = C == Curve::Normal ? -(tail - r) * (tail - r) / 2 : 0.0;
            tested[j] = Open52(words[2][j], words[3][j]);
            continue;
        }
        const double u = Open52(words[0][j], words[1][j]);
        tested[j] = z.heights[layer] + u * (z.heights[layer + 1] - z.heights[layer]);
        if constexpr (C == Curve::Normal) {
            exponents[j] = -x * x / 2;
        } else if constexpr (C == Curve::Exponential) {
            exponents[j] = -x;
        } else {
            double sine;
            double cosine;
            SineCosineOfHalfTurns(halfTurns, x / 2, sine, cosine);
            exponents[j] = -twiceKappa * sine * sine;
        }
    }
    math.exp(exponents.data(), exponents.data(), batch);
    PerItem<std::uint32_t> fails;
    std::fill_n(fails.begin(), units, 0);
    for (std::size_t j = 0; j < count; ++j) {
        fails[unitOf[j]] |= tested[j] < exponents[j] ? 0 : 1;
    }
    std::size_t m = 0;
    for (std::size_t e = 0; e < units; ++e) {
        rejected[m] = where[e];
        m += fails[e];
    }
    return m;
}

// Variates of the curve from substream `stream`, Legs legs to a block (PlaceBlock), into
// out[slot]. An attempt stands where every leg's point stands.
template <Curve C, std::size_t Legs>
[[gnu::always_inline]] inline void ZigguratVariates(const ExactMath& math, VectorWidth width,
                                                    const Ziggurat& z, double twiceKappa,
                                                    const StreamKey& key, const ChunkSlots& chunk,
                                                    std::uint32_t stream, std::uint32_t wedgeStream,
                                                    double* out) {
    // A copy of the widths, which the compiler sees no store can change, so that it reads them by
    // the vector unit's gathers.
    const std::array<double, Ziggurat::kLayers + 1> widths = z.widths;
    Attempts<Legs> attempts(chunk);
    for (std::uint32_t attempt = 0; attempts.Count() > 0; ++attempt) {
        attempts.Draw(key, stream, attempt, width);
        ZigguratPoints<Legs> p;
        attempts.ForEachBlock([&](std::size_t i, std::uint32_t w0, std::uint32_t w1,
                                  std::uint32_t w2, std::uint32_t w3) {
            p.beyond[i] = PlaceBlock<C, Legs>(widths.data(), i, w0, w1, w2, w3, p);
        });
        Indices rejected;
        const std::size_t m = DecideBeyond<C, Legs>(math, width, z, twiceKappa, attempts, key,
                                                    wedgeStream, attempt, p, rejected);
        std::array<const double*, Legs> values;
        for (std::size_t k = 0; k < Legs; ++k) {
            values[k] = p.value[k].data();
        }
        attempts.Place(values, out);
        attempts.KeepAt(rejected, m);
    }
}

// The turns of angles in half turns: cosines[i] and sines[i] of pi a for a = scale cosines[i].
[[gnu::always_inline]] inline void TurnsOfHalfTurns(std::size_t n, double scale,
                                                    double* __restrict cosines,
                                                    double* __restrict sines) {
    const double* const table = HalfTurnTable();
    for (std::size_t i = 0; i < n; ++i) {
        const double a = scale * cosines[i];
        double sine;
        double cosine;
        SineCosineOfHalfTurns(table, std::fabs(a), sine, cosine);
        cosines[i] = cosine;
        sines[i] = Select(a < 0, -sine, sine);
    }
}

// Marsaglia and Tsang's test of both legs of each of n units, for their normals z and uniforms u,
// of the units `standing`: v = (1 + c z)^3, and a leg accepts where v > 0 and the squeeze holds, or
// else by the logarithms, taken only where the squeeze cannot decide. A unit is rejected unless
// both its legs accept, or are ignored (ignored[k][i] 1: a leg whose draw is not wanted).
[[gnu::always_inline]] inline void GammaAcceptance(
    const ExactMath& math, VectorWidth width, double c, double d, std::size_t n,
    const Flags& standing, const std::array<Doubles, 2>& z, const std::array<Doubles, 2>& u,
    const std::array<Flags, 2>* ignored, std::array<Doubles, 2>& v, Flags& rejected) {
    std::array<Flags, 2> accepted;
    std::array<Flags, 2> undecided;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            const double t = 1 + c * z[k][i];
            const bool positive = (t > 0) & (standing[i] != 0);
            // 1 only stands in: the unit is rejected.
            v[k][i] = Select(t > 0, t * t * t, 1);
            const double zz = z[k][i] * z[k][i];
            const bool squeezed = u[k][i] < 1 - 0.0331 * zz * zz;
            accepted[k][i] = positive & squeezed;
            undecided[k][i] = positive & !squeezed;
        }
    }
    for (std::size_t k = 0; k < 2; ++k) {
        DecideByLogs<2>(
            math, width, undecided[k], n,
            [&](std::size_t j, std::size_t i) { return j == 0 ? v[k][i] : u[k][i]; },
            [&](std::size_t i, const auto& logs) {
                const double zz = z[k][i] * z[k][i];
                accepted[k][i] = logs[1] < zz / 2 + d * (1 - v[k][i] + logs[0]);
            });
    }
    if (ignored != nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            rejected[i] =
                ((accepted[0][i] | (*ignored)[0][i]) & (accepted[1][i] | (*ignored)[1][i])) ^ 1;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        rejected[i] = (accepted[0][i] & accepted[1][i]) ^ 1;
    }
}

// The lanes without a track get `value`.
[[gnu::always_inline]] inline void ClearEmptyLanes(const ChunkSlots& chunk, double* out,
                                                   double value) {
    for (std::size_t row = 0; row < chunk.legs && chunk.lanes < kLanes; ++row) {
        std::fill(out + row * kLanes + chunk.lanes, out + (row + 1) * kLanes, value);
    }
}

}  // namespace

// The samplers' work, inlined into a function for each vector width so that its loops run in that
// width's vector unit. Every operation is the same in each, so are the draws.
template <VectorWidth Width>
struct SamplersAt {
    [[gnu::always_inline]] static void Steps(const StepSampler& s, const StreamKey& key,
                                             const ChunkSlots& chunk, double* lengths);
    [[gnu::always_inline]] static void Turns(const TurnSampler& s, const StreamKey& key,
                                             const ChunkSlots& chunk, double* cosines,
                                             double* sines);

private:
    [[gnu::always_inline]] static void MarsagliaTsang(const StepSampler& s, const StreamKey& key,
                                                      const ChunkSlots& chunk, double* lengths);
    [[gnu::always_inline]] static void GammaScaled(const StepSampler& s, const StreamKey& key,
                                                   const ChunkSlots& chunk, double* lengths);
    [[gnu::always_inline]] static void UniformAngles(const TurnSampler& s, const StreamKey& key,
                                                     const ChunkSlots& chunk, double* cosines,
                                                     double* sines);
};

StepSampler::StepSampler(const StepLengths& steps, double meanStep)
    : steps_(steps), meanStep_(meanStep), scale_(meanStep), logMedian_(0), d_(0), c_(0) {
    const double k = steps.shape;
    switch (steps.model) {
        case StepModel::Gamma:
            scale_ = meanStep / k;
            d_ = (k < 1 ? k + 1 : k) - 1.0 / 3;
            c_ = 1 / std::sqrt(9 * d_);
            break;
        case StepModel::Weibull:
            scale_ = static_cast<double>(meanStep / std::tgamma(1 + 1.0L / k));
            break;
        case StepModel::Lognormal:
            logMedian_ = std::log(meanStep) - k * k / 2;
            break;
        case StepModel::Fixed:
        case StepModel::Exponential:
            break;
    }
}

TurnSampler::TurnSampler(TurnModel model, double parameter) : model_(model), parameter_(parameter) {
    switch (model) {
        case TurnModel::VonMises:
            if (parameter > 0) {
                vonMises_ = VonMisesZiggurat(parameter);
            }
            break;
        case TurnModel::WrappedCauchy:
            p_ = 1 + parameter;
            q_ = 1 - parameter;
            break;
        case TurnModel::Uniform:
        case TurnModel::WrappedNormal:
            break;
    }
}

template <VectorWidth Width>
inline void SamplersAt<Width>::Steps(const StepSampler& s, const StreamKey& key,
                                     const ChunkSlots& chunk, double* lengths) {
    const ExactMath& math = ExactMathAt(Width);
    const std::size_t n = kLanes * chunk.legs;
    // In locals, which the compiler knows no store to the lengths can change.
    const double mean = s.meanStep_;
    const double shape = s.steps_.shape;
    const double scale = s.scale_;
    const double logMedian = s.logMedian_;
    switch (s.steps_.model) {
        case StepModel::Fixed:
            std::fill_n(lengths, n, mean);
            break;
        case StepModel::Exponential:
            ZigguratVariates<Curve::Exponential, 2>(math, Width, ExponentialZiggurat(), 0, key,
                                                    chunk, kStepStream, kStepWedgeStream, lengths);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] *= mean;
            }
            break;
        case StepModel::Weibull:
            // lambda E^(1 / k) for E exponential, as exp(ln(E) / k): the logarithm within 3.5 ulp
            // (the power within 4.5 ulp times |ln E| / k, 1e-14 for a shape of 0.1).
            ZigguratVariates<Curve::Exponential, 2>(math, Width, ExponentialZiggurat(), 0, key,
                                                    chunk, kStepStream, kStepWedgeStream, lengths);
            math.log35(lengths, lengths, n);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] /= shape;
            }
            math.exp(lengths, lengths, n);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] *= scale;
            }
            break;
        case StepModel::Lognormal:
            ZigguratVariates<Curve::Normal, 4>(math, Width, NormalZiggurat(), 0, key, chunk,
                                               kStepStream, kStepWedgeStream, lengths);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] = logMedian + shape * lengths[i];
            }
            math.exp(lengths, lengths, n);
            break;
        case StepModel::Gamma:
            MarsagliaTsang(s, key, chunk, lengths);
            break;
    }
    ClearEmptyLanes(chunk, lengths, 0.0);
}

// Marsaglia and Tsang, two legs to a block: leg k's normal Z from word 2k alone (its layer bits
// 0-7, its side bit 8, its uniform the word's top 23 bits) and its uniform U from word 2k + 1.
// With v = (1 + c Z)^3 a leg accepts d v where v > 0 and U < 1 - 0.0331 Z^4 (the squeeze, nearly
// always), or else ln U < Z^2 / 2 + d (1 - v + ln v). A block stands where both legs' normals
// stand and both legs accept; the two legs' draws stay independent, each of its own words.
template <VectorWidth Width>
inline void SamplersAt<Width>::MarsagliaTsang(const StepSampler& s, const StreamKey& key,
                                              const ChunkSlots& chunk, double* lengths) {
    const ExactMath& math = ExactMathAt(Width);
    const Ziggurat& normal = NormalZiggurat();
    const std::array<double, Ziggurat::kLayers + 1> widths =
        normal.widths;  // as in ZigguratVariates
    // In locals, which the compiler knows no store in the loops can change.
    const double c = s.c_;
    const double d = s.d_;
    Attempts<2> attempts(chunk);
    for (std::uint32_t attempt = 0; attempts.Count() > 0; ++attempt) {
        attempts.Draw(key, kStepStream, attempt, Width);
        const std::size_t n = attempts.Padded();
        ZigguratPoints<2> p;
        std::array<Doubles, 2> u;
        attempts.ForEachBlock([&](std::size_t i, std::uint32_t w0, std::uint32_t w1,
                                  std::uint32_t w2, std::uint32_t w3) {
            p.beyond[i] = PlacePoint<Curve::Normal>(widths.data(), w0, Open23(w0), p.value[0][i],
                                                    p.layer[0][i]) |
                          PlacePoint<Curve::Normal>(widths.data(), w2, Open23(w2), p.value[1][i],
                                                    p.layer[1][i]);
            u[0][i] = Open32(w1);
            u[1][i] = Open32(w3);
        });
        // The normals that do not stand reject their units, as Marsaglia and Tsang's test does.
        Indices beyondRejected;
        const std::size_t m = DecideBeyond<Curve::Normal, 2>(
            math, Width, normal, 0, attempts, key, kStepWedgeStream, attempt, p, beyondRejected);
        Flags standing;
        for (std::size_t i = 0; i < n; ++i) {
            standing[i] = 1;
        }
        for (std::size_t j = 0; j < m; ++j) {
            standing[beyondRejected[j]] = 0;
        }
        std::array<Flags, 2> ignored;
        if (chunk.wanted != nullptr) {
            for (std::size_t i = 0; i < n; ++i) {
                ignored[0][i] = attempts.Wanted(i, 0) ^ 1;
                ignored[1][i] = attempts.Wanted(i, 1) ^ 1;
            }
        }
        std::array<Doubles, 2> v;
        Flags rejected;
        GammaAcceptance(math, Width, c, d, n, standing, p.value, u,
                        chunk.wanted != nullptr ? &ignored : nullptr, v, rejected);
        attempts.Place({v[0].data(), v[1].data()}, lengths);
        attempts.KeepRejected(rejected, Width);
    }
    GammaScaled(s, key, chunk, lengths);
}

// The gamma's draws d v scaled to the mean step, and below shape 1 boosted: Gamma(k) is
// Gamma(k + 1) U^(1 / k), and U^(1 / k) = exp(-E / k) for E = -ln U exponential, drawn by its
// ziggurat from the boost's substream: an exponential where a logarithm and an exponential were.
template <VectorWidth Width>
inline void SamplersAt<Width>::GammaScaled(const StepSampler& s, const StreamKey& key,
                                           const ChunkSlots& chunk, double* lengths) {
    const ExactMath& math = ExactMathAt(Width);
    const std::size_t n = kLanes * chunk.legs;
    const double k = s.steps_.shape;
    const double scale = s.scale_ * s.d_;
    if (k >= 1) {
        for (std::size_t i = 0; i < n; ++i) {
            lengths[i] *= scale;
        }
        return;
    }
    alignas(64) std::array<double, kSlots> boosts;
    ZigguratVariates<Curve::Exponential, 2>(math, Width, ExponentialZiggurat(), 0, key, chunk,
                                            kBoostStream, kBoostWedgeStream, boosts.data());
    const double lessReciprocal = -1 / k;
    for (std::size_t i = 0; i < n; ++i) {
        boosts[i] *= lessReciprocal;
    }
    math.exp(boosts.data(), boosts.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
        lengths[i] *= scale * boosts[i];
    }
}

template <VectorWidth Width>
inline void SamplersAt<Width>::Turns(const TurnSampler& s, const StreamKey& key,
                                     const ChunkSlots& chunk, double* cosines, double* sines) {
    const ExactMath& math = ExactMathAt(Width);
    const std::size_t n = kLanes * chunk.legs;
    switch (s.model_) {
        case TurnModel::WrappedNormal:
            // The normal's angle sigma Z as sigma / pi Z half turns.
            ZigguratVariates<Curve::Normal, 4>(math, Width, NormalZiggurat(), 0, key, chunk,
                                               kTurnStream, kTurnWedgeStream, cosines);
            TurnsOfHalfTurns(n, s.parameter_ / std::numbers::pi, cosines, sines);
            break;
        case TurnModel::VonMises:
            if (s.vonMises_) {
                ZigguratVariates<Curve::VonMises, 4>(math, Width, *s.vonMises_, 2 * s.parameter_,
                                                     key, chunk, kTurnStream, kTurnWedgeStream,
                                                     cosines);
                TurnsOfHalfTurns(n, 1, cosines, sines);
                break;
            }
            UniformAngles(s, key, chunk, cosines, sines);
            break;
        case TurnModel::WrappedCauchy:
        case TurnModel::Uniform:
            UniformAngles(s, key, chunk, cosines, sines);
            break;
    }
    ClearEmptyLanes(chunk, cosines, 1.0);
    ClearEmptyLanes(chunk, sines, 0.0);
}

// The turn as twice the angle of (p x, q y) for (x, y) = (cos phi, sin phi), phi uniform in
// (0, pi): phi / pi is the Open32 of leg k's word k, four legs to a block, one attempt, never
// rejected.
template <VectorWidth Width>
inline void SamplersAt<Width>::UniformAngles(const TurnSampler& s, const StreamKey& key,
                                             const ChunkSlots& chunk, double* cosines,
                                             double* sines) {
    const double* const table = HalfTurnTable();
    const double p = s.p_;
    const double q = s.q_;
    Attempts<4> attempts(chunk);
    attempts.Draw(key, kTurnStream, 0, Width);
    std::array<Doubles, 4> cosine;
    std::array<Doubles, 4> sine;
    const auto turn = [&](std::uint32_t word, double& c, double& s) {
        double x;
        double y;
        SineCosineOfHalfTurns(table, Open32(word), y, x);
        const double u = p * x;
        const double v = q * y;
        const double scale = 1 / (u * u + v * v);
        c = (u - v) * (u + v) * scale;
        s = 2 * u * v * scale;
    };
    attempts.ForEachBlock(
        [&](std::size_t i, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
            turn(w0, cosine[0][i], sine[0][i]);
            turn(w1, cosine[1][i], sine[1][i]);
            turn(w2, cosine[2][i], sine[2][i]);
            turn(w3, cosine[3][i], sine[3][i]);
        });
    attempts.Place({cosine[0].data(), cosine[1].data(), cosine[2].data(), cosine[3].data()},
                   cosines);
    attempts.Place({sine[0].data(), sine[1].data(), sine[2].data(), sine[3].data()}, sines);
}

namespace {

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void StepsAvx512(
    const StepSampler& s, const StreamKey& key, const ChunkSlots& chunk, double* lengths) {
    SamplersAt<VectorWidth::Avx512>::Steps(s, key, chunk, lengths);
}

__attribute__((target("avx2"))) void StepsAvx2(const StepSampler& s, const StreamKey& key,
                                               const ChunkSlots& chunk, double* lengths) {
    SamplersAt<VectorWidth::Avx2>::Steps(s, key, chunk, lengths);
}

void StepsBaseline(const StepSampler& s, const StreamKey& key, const ChunkSlots& chunk,
                   double* lengths) {
    SamplersAt<VectorWidth::Baseline>::Steps(s, key, chunk, lengths);
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void TurnsAvx512(
    const TurnSampler& s, const StreamKey& key, const ChunkSlots& chunk, double* cosines,
    double* sines) {
    SamplersAt<VectorWidth::Avx512>::Turns(s, key, chunk, cosines, sines);
}

__attribute__((target("avx2"))) void TurnsAvx2(const TurnSampler& s, const StreamKey& key,
                                               const ChunkSlots& chunk, double* cosines,
                                               double* sines) {
    SamplersAt<VectorWidth::Avx2>::Turns(s, key, chunk, cosines, sines);
}

void TurnsBaseline(const TurnSampler& s, const StreamKey& key, const ChunkSlots& chunk,
                   double* cosines, double* sines) {
    SamplersAt<VectorWidth::Baseline>::Turns(s, key, chunk, cosines, sines);
}

}  // namespace

void StepSampler::Sample(const StreamKey& key, const ChunkSlots& chunk, double* lengths,
                         VectorWidth width) const {
    switch (width) {
        case VectorWidth::Avx512:
            return StepsAvx512(*this, key, chunk, lengths);
        case VectorWidth::Avx2:
            return StepsAvx2(*this, key, chunk, lengths);
        case VectorWidth::Baseline:
            break;
    }
    StepsBaseline(*this, key, chunk, lengths);
}

void TurnSampler::Sample(const StreamKey& key, const ChunkSlots& chunk, double* cosines,
                         double* sines, VectorWidth width) const {
    switch (width) {
        case VectorWidth::Avx512:
            return TurnsAvx512(*this, key, chunk, cosines, sines);
        case VectorWidth::Avx2:
            return TurnsAvx2(*this, key, chunk, cosines, sines);
        case VectorWidth::Baseline:
            break;
    }
    TurnsBaseline(*this, key, chunk, cosines, sines);
}

}  // namespace ostrane::study
