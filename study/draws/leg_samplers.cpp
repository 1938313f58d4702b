#include "study/draws/leg_samplers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <immintrin.h>

#include "study/draws/exact_math.h"
#include "study/draws/word_uniforms.h"

namespace ostrane::study {

namespace {

constexpr std::size_t kLanes = ChunkSlots::kLanes;
static_assert(kLanes == kPhiloxBatch, "a batch of blocks is a row of the chunk's lanes");
constexpr std::size_t kSlots = kLanes * ChunkSlots::kMostLegs;
// A chunk's units: a row of lanes for each group of legs, one more where the chunk starts inside a
// group.
constexpr std::size_t kUnits = kSlots + kLanes;

constexpr std::uint32_t kStepStream = 1u << 24;
constexpr std::uint32_t kTurnStream = 2u << 24;
// Stuart's boost of a gamma draw below shape 1 takes the last block of the group's step stream.
constexpr std::uint32_t kBoostBlock = 0xFFFFFF;

// A value for each unit, or each slot, aligned for the vector unit.
template <typename T>
struct alignas(64) PerUnit : std::array<T, kUnits> {};
using Doubles = PerUnit<double>;
// Each 0 or 1; as wide as a Philox word, so that the loops that set them run 16 units to a vector
// of words and leave none of a batch to scalar code.
using Flags = PerUnit<std::uint32_t>;

// Marsaglia's polar method: a point (x, y) of the unit disc at squared radius s gives the
// independent standard normals x f and y f, f = sqrt(-2 ln s / s). Here x f and y f in place for
// `count` points; the s of a point outside the disc only stands in, any value in (0, 1), for a
// draw that is rejected.
[[gnu::always_inline]] inline void PolarNormals(const ExactMath& math, const Doubles& s,
                                                std::size_t count, Doubles& x, Doubles& y) {
    Doubles f;
    math.log(s.data(), f.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
        f[i] = -2 * f[i] / s[i];
    }
    math.sqrt(f.data(), f.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] *= f[i];
        y[i] *= f[i];
    }
}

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
// logarithm of argument(k, i), k < N: the exact logarithm only for the draws that a squeeze left
// undecided, all in one pass.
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
    math.log(logs.data(), logs.data(), N * stride);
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
    std::array<PerUnit<std::uint32_t>, 4> counters_;
    std::array<PerUnit<std::uint32_t>, 4> words_;
};

// 52-bit uniforms, two legs to a block: words 0 and 1 for the group's first, 2 and 3 for its
// second.
[[gnu::always_inline]] inline void Uniforms(const StreamKey& key, const ChunkSlots& chunk,
                                            std::uint32_t stream, std::uint32_t block,
                                            VectorWidth width, double* uniforms) {
    Attempts<2> attempts(chunk);
    attempts.Draw(key, stream, block, width);
    Doubles first;
    Doubles second;
    attempts.ForEachBlock(
        [&](std::size_t i, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
            first[i] = Open52(w0, w1);
            second[i] = Open52(w2, w3);
        });
    attempts.Place({first.data(), second.data()}, uniforms);
}

// Standard normals by the polar method, two legs to a block: of its points (words 0 and 1, words
// 2 and 3) in the square (-1, 1)^2, the first inside the unit disc gives both legs' normals; where
// neither is, the next block does.
[[gnu::always_inline]] inline void Normals(const StreamKey& key, const ChunkSlots& chunk,
                                           std::uint32_t stream, const ExactMath& math,
                                           VectorWidth width, double* normals) {
    Attempts<2> attempts(chunk);
    for (std::uint32_t attempt = 0; attempts.Count() > 0; ++attempt) {
        attempts.Draw(key, stream, attempt, width);
        Doubles x;
        Doubles y;
        Doubles s;
        Flags rejected;
        attempts.ForEachBlock([&](std::size_t i, std::uint32_t w0, std::uint32_t w1,
                                  std::uint32_t w2, std::uint32_t w3) {
            const double x0 = Signed32(w0);
            const double y0 = Signed32(w1);
            const double x1 = Signed32(w2);
            const double y1 = Signed32(w3);
            const double s0 = x0 * x0 + y0 * y0;
            const double s1 = x1 * x1 + y1 * y1;
            const bool first = s0 < 1;
            const bool inside = first | (s1 < 1);
            x[i] = Select(first, x0, x1);
            y[i] = Select(first, y0, y1);
            // 0.5 only stands in: the block is rejected.
            s[i] = Select(inside, Select(first, s0, s1), 0.5);
            rejected[i] = inside ? 0 : 1;
        });
        PolarNormals(math, s, attempts.Padded(), x, y);
        attempts.Place({x.data(), y.data()}, normals);
        attempts.KeepRejected(rejected, width);
    }
}

// Marsaglia and Tsang's test of both legs of each of n blocks, for the normals z and uniforms u
// of the points `inside` the disc: v = (1 + c z)^3, and a leg accepts where v > 0 and the squeeze
// holds, or else by the logarithms, taken only where the squeeze cannot decide. A block is
// rejected unless both its legs accept.
[[gnu::always_inline]] inline void GammaAcceptance(const ExactMath& math, VectorWidth width,
                                                   double c, double d, std::size_t n,
                                                   const Flags& inside,
                                                   const std::array<Doubles, 2>& z,
                                                   const std::array<Doubles, 2>& u,
                                                   std::array<Doubles, 2>& v, Flags& rejected) {
    std::array<Flags, 2> accepted;
    std::array<Flags, 2> undecided;
    for (std::size_t i = 0; i < n; ++i) {
        const double t0 = 1 + c * z[0][i];
        const double t1 = 1 + c * z[1][i];
        const bool positive = (t0 > 0) & (t1 > 0) & (inside[i] != 0);
        // 1 only stands in: the block is rejected.
        v[0][i] = Select(t0 > 0, t0 * t0 * t0, 1);
        v[1][i] = Select(t1 > 0, t1 * t1 * t1, 1);
        const double zz0 = z[0][i] * z[0][i];
        const double zz1 = z[1][i] * z[1][i];
        const bool squeezed0 = u[0][i] < 1 - 0.0331 * zz0 * zz0;
        const bool squeezed1 = u[1][i] < 1 - 0.0331 * zz1 * zz1;
        accepted[0][i] = positive & squeezed0;
        accepted[1][i] = positive & squeezed1;
        undecided[0][i] = positive & !squeezed0;
        undecided[1][i] = positive & !squeezed1;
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
    [[gnu::always_inline]] static void BestFisher(const TurnSampler& s, const StreamKey& key,
                                                  const ChunkSlots& chunk, double* cosines,
                                                  double* sines);
    [[gnu::always_inline]] static void SqueezedPoints(const TurnSampler& s, const StreamKey& key,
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
        case TurnModel::VonMises: {
            if (parameter == 0) {
                break;  // uniform: p = q = 1
            }
            // Best and Fisher's rho = (tau - sqrt(2 tau)) / (2 kappa), tau = 1 + sqrt(1 + 4
            // kappa^2), rewritten so that neither rho nor 1 - rho cancels at either end; then
            // s = (1 + rho^2) / (2 rho), s - 1 = (1 - rho)^2 / (2 rho).
            const long double kappa = parameter;
            const long double q = std::sqrt(1 + 4 * kappa * kappa);
            const long double tau = 1 + q;
            const long double rootTwoTau = std::sqrt(2 * tau);
            const long double rho = 2 * kappa / (tau + rootTwoTau);
            const long double oneMinusRho =
                (1 + 1 / (q + 2 * kappa) + rootTwoTau) / (tau + rootTwoTau);
            const long double sMinusOne = oneMinusRho * oneMinusRho / (2 * rho);
            p_ = static_cast<double>(std::sqrt(2 + sMinusOne));
            q_ = static_cast<double>(std::sqrt(sMinusOne));
            kappaSSquaredLessOne_ = static_cast<double>(kappa * sMinusOne * (2 + sMinusOne));
            break;
        }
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
            Uniforms(key, chunk, kStepStream, 0, Width, lengths);
            math.log(lengths, lengths, n);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] *= -mean;
            }
            break;
        case StepModel::Weibull:
            // lambda (-ln U)^(1 / k)
            Uniforms(key, chunk, kStepStream, 0, Width, lengths);
            math.log(lengths, lengths, n);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] = -lengths[i];
            }
            math.log(lengths, lengths, n);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] /= shape;
            }
            math.exp(lengths, lengths, n);
            for (std::size_t i = 0; i < n; ++i) {
                lengths[i] *= scale;
            }
            break;
        case StepModel::Lognormal:
            Normals(key, chunk, kStepStream, math, Width, lengths);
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

// Marsaglia and Tsang, two legs to a block: the polar method's normals Z of the point of words 0
// and 1, and the uniforms U of words 2 and 3. With v = (1 + c Z)^3 a leg accepts d v where v > 0
// and U < 1 - 0.0331 Z^4 (the squeeze, nearly always), or else ln U < Z^2 / 2 + d (1 - v + ln v).
// A block stands where its point lies inside the disc and both legs accept; the two legs' draws
// stay independent, each of its own coordinate and uniform.
template <VectorWidth Width>
inline void SamplersAt<Width>::MarsagliaTsang(const StepSampler& s, const StreamKey& key,
                                              const ChunkSlots& chunk, double* lengths) {
    const ExactMath& math = ExactMathAt(Width);
    // In locals, which the compiler knows no store in the loops can change.
    const double c = s.c_;
    const double d = s.d_;
    Attempts<2> attempts(chunk);
    for (std::uint32_t attempt = 0; attempts.Count() > 0; ++attempt) {
        attempts.Draw(key, kStepStream, attempt, Width);
        const std::size_t n = attempts.Padded();
        std::array<Doubles, 2> z;
        std::array<Doubles, 2> u;
        Doubles radius;
        Flags inside;
        attempts.ForEachBlock([&](std::size_t i, std::uint32_t w0, std::uint32_t w1,
                                  std::uint32_t w2, std::uint32_t w3) {
            const double x = Signed32(w0);
            const double y = Signed32(w1);
            const double squared = x * x + y * y;
            inside[i] = squared < 1 ? 1 : 0;
            radius[i] = Select(squared < 1, squared, 0.5);  // 0.5 only stands in: rejected
            z[0][i] = x;
            z[1][i] = y;
            u[0][i] = Open32(w2);
            u[1][i] = Open32(w3);
        });
        PolarNormals(math, radius, n, z[0], z[1]);
        std::array<Doubles, 2> v;
        Flags rejected;
        GammaAcceptance(math, Width, c, d, n, inside, z, u, v, rejected);
        attempts.Place({v[0].data(), v[1].data()}, lengths);
        attempts.KeepRejected(rejected, Width);
    }
    GammaScaled(s, key, chunk, lengths);
}

// The gamma's draws d v scaled to the mean step, and below shape 1 boosted: Gamma(k) is
// Gamma(k + 1) U^(1 / k).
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
    Uniforms(key, chunk, kStepStream, kBoostBlock, Width, boosts.data());
    math.log(boosts.data(), boosts.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
        boosts[i] /= k;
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
    const double sigma = s.parameter_;
    switch (s.model_) {
        case TurnModel::WrappedNormal:
            Normals(key, chunk, kTurnStream, math, Width, cosines);
            for (std::size_t i = 0; i < n; ++i) {
                cosines[i] *= sigma;
            }
            math.sinCos(cosines, sines, cosines, n);
            break;
        case TurnModel::VonMises:
            if (s.parameter_ > 0) {
                BestFisher(s, key, chunk, cosines, sines);
                break;
            }
            SqueezedPoints(s, key, chunk, cosines, sines);
            break;
        case TurnModel::WrappedCauchy:
        case TurnModel::Uniform:
            SqueezedPoints(s, key, chunk, cosines, sines);
            break;
    }
    ClearEmptyLanes(chunk, cosines, 1.0);
    ClearEmptyLanes(chunk, sines, 0.0);
}

// The turn as twice the angle of (p x, q y) for (x, y) uniform in the upper half of the unit disc:
// of a block's two points (words 0 and 1, words 2 and 3) in (-1, 1) x (0, 1), the first inside the
// disc; where neither is, the next block's.
template <VectorWidth Width>
inline void SamplersAt<Width>::SqueezedPoints(const TurnSampler& s, const StreamKey& key,
                                              const ChunkSlots& chunk, double* cosines,
                                              double* sines) {
    const double p = s.p_;
    const double q = s.q_;
    Attempts<1> attempts(chunk);
    for (std::uint32_t attempt = 0; attempts.Count() > 0; ++attempt) {
        attempts.Draw(key, kTurnStream, attempt, Width);
        Doubles cosine;
        Doubles sine;
        Flags rejected;
        attempts.ForEachBlock([&](std::size_t i, std::uint32_t w0, std::uint32_t w1,
                                  std::uint32_t w2, std::uint32_t w3) {
            const double x0 = Signed32(w0);
            const double y0 = Open32(w1);
            const double x1 = Signed32(w2);
            const double y1 = Open32(w3);
            const bool first = x0 * x0 + y0 * y0 < 1;
            rejected[i] = (first | (x1 * x1 + y1 * y1 < 1)) ? 0 : 1;
            const double u = p * Select(first, x0, x1);
            const double v = q * Select(first, y0, y1);
            const double scale = 1 / (u * u + v * v);
            cosine[i] = (u - v) * (u + v) * scale;
            sine[i] = 2 * u * v * scale;
        });
        attempts.Place({cosine.data()}, cosines);
        attempts.Place({sine.data()}, sines);
        attempts.KeepRejected(rejected, Width);
    }
}

// Best and Fisher's candidate is the turn of SqueezedPoints from a point (x, y) of the quarter disc
// (words 0 and 1, x and y in (0, 1)), turned to the side of bit 0 of word 2; they accept it where
// c (2 - c) > U or ln(c / U) + 1 - c >= 0, with c = kappa (s^2 - 1) / (u^2 + v^2) for the unit
// vector's (u, v) = (p x, q y) / |(x, y)|, and U the uniform of words 2 and 3.
template <VectorWidth Width>
inline void SamplersAt<Width>::BestFisher(const TurnSampler& s, const StreamKey& key,
                                          const ChunkSlots& chunk, double* cosines, double* sines) {
    const ExactMath& math = ExactMathAt(Width);
    const double p = s.p_;
    const double q = s.q_;
    const double kappaSSquaredLessOne = s.kappaSSquaredLessOne_;
    Attempts<1> attempts(chunk);
    for (std::uint32_t attempt = 0; attempts.Count() > 0; ++attempt) {
        attempts.Draw(key, kTurnStream, attempt, Width);
        Doubles cosine;
        Doubles sine;
        Doubles c;
        Doubles uniform;
        Flags rejected;
        Flags undecided;
        attempts.ForEachBlock([&](std::size_t i, std::uint32_t w0, std::uint32_t w1,
                                  std::uint32_t w2, std::uint32_t w3) {
            const double x = Open32(w0);
            const double y = Open32(w1);
            const double squared = x * x + y * y;
            const double u = p * x;
            const double v = q * y;
            const double scale = 1 / (u * u + v * v);
            const double sine2uv = 2 * u * v * scale;
            cosine[i] = (u - v) * (u + v) * scale;
            sine[i] = (w2 & 1) != 0 ? sine2uv : -sine2uv;
            c[i] = kappaSSquaredLessOne * squared * scale;
            uniform[i] = Open52(w2, w3);
            const bool inside = squared < 1;
            const bool squeezed = c[i] * (2 - c[i]) > uniform[i];
            rejected[i] = (inside & squeezed) ? 0 : 1;
            undecided[i] = inside & !squeezed;
        });
        DecideByLogs<1>(
            math, Width, undecided, attempts.Padded(),
            [&](std::size_t, std::size_t i) { return c[i] / uniform[i]; },
            [&](std::size_t i, const auto& logs) {
                rejected[i] = logs[0] + 1 - c[i] >= 0 ? 0 : 1;
            });
        attempts.Place({cosine.data()}, cosines);
        attempts.Place({sine.data()}, sines);
        attempts.KeepRejected(rejected, Width);
    }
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
