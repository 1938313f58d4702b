/*
 * Draws step lengths and turning angles for every slot of a chunk of legs, working as a batch over
 * all pending slots at once. Attempts holds the slots still to be drawn and fetches one Philox
 * block per slot for each attempt. The samplers turn that block's words into uniforms and pass
 * whole padded arrays through the ExactMath functions. They then write accepted values into the
 * caller's arrays by slot and drop those slots, repeating until none remain. SamplersAt holds the
 * bodies, which the target-attributed wrappers near the end compile once per instruction set and
 * the two Sample methods choose by VectorWidth; the sampler constructors precompute each model's
 * constants.
 */
#include "leg_samplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "exact_math.h"

namespace ostrane::study {

namespace {

// 16 lanes times 32 legs is 512 slots, so every slot index fits the uint16_t entries of Attempts.
constexpr std::size_t kSlots = ChunkSlots::kLanes * ChunkSlots::kMostLegs;
// Room for the exact functions, which take whole batches.
constexpr std::size_t kPadded = kSlots + kMathBatch;
constexpr std::size_t kBatches = kSlots / kPhiloxBatch;
constexpr double kPi = std::numbers::pi;

// The substream tag sits in the top byte of the fourth counter word and the block number in its
// low 24 bits, so blocks 0 to 0xFFFFFF never touch the tag.
constexpr std::uint32_t kStepStream = 1u << 24;
constexpr std::uint32_t kTurnStream = 2u << 24;
// Stuart's boost of a gamma draw below shape 1 takes the last block of the leg's step stream.
constexpr std::uint32_t kBoostBlock = 0xFFFFFF;

using Doubles = std::array<double, kPadded>;

// Uniform in (0, 1), never 0 or 1, so that its logarithm is finite: 52 bits of two words.
[[gnu::always_inline]] inline double Uniform52(std::uint32_t low, std::uint32_t high) {
    // Joins the two words and keeps the top 52 bits; the low 12 bits of `low` are dropped, which
    // leaves bit 0 of word 0 free for the von Mises side.
    const std::uint64_t bits = ((std::uint64_t{high} << 32) | low) >> 12;
    // 2 bits + 1 is odd and at most 2^53 - 1, so the result runs from 2^-53 to 1 - 2^-53.
    return static_cast<double>(static_cast<std::int64_t>(2 * bits + 1)) * 0x1p-53;
}

// Uniform in (0, 1) from one word, where 32 bits are plenty: an angle, an acceptance.
[[gnu::always_inline]] inline double Uniform32(std::uint32_t word) {
    // The same construction on 32 bits: word 0 gives 2^-33 and word 0xFFFFFFFF gives 1 - 2^-33.
    return static_cast<double>(static_cast<std::int64_t>(2 * std::uint64_t{word} + 1)) * 0x1p-33;
}

// The count rounded up to whole batches of the exact functions; the values past it are set, so
// that the functions read nothing unset, and then left unread.
[[gnu::always_inline]] inline std::size_t Padded(Doubles& values, std::size_t count) {
    // With a batch of 8, a count of 37 gives 40 and sets values 37 to 39 to 0.5, whose logarithm,
    // exponential and sine are all finite.
    const std::size_t padded = (count + kMathBatch - 1) / kMathBatch * kMathBatch;
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(count),
              values.begin() + static_cast<std::ptrdiff_t>(padded), 0.5);
    return padded;
}

// The slots of a chunk still to be drawn, and the block of the current attempt of each.
class Attempts {
public:
    // Lists slots leg by leg and lane by lane, so a fresh Attempts on the same chunk always has
    // the same order; the gamma boost relies on this to line its entries up with the whole chunk.
    [[gnu::always_inline]] explicit Attempts(const ChunkSlots& chunk) : chunk_(chunk) {
        for (std::size_t leg = 0; leg < chunk.legs; ++leg) {
            for (std::size_t lane = 0; lane < chunk.lanes; ++lane) {
                pending_[count_++] = static_cast<std::uint16_t>(leg * ChunkSlots::kLanes + lane);
            }
        }
    }

    std::size_t Count() const { return count_; }
    std::size_t Slot(std::size_t i) const { return pending_[i]; }
    // Word j of the block drawn in the last Draw for pending entry i; only entries below Count()
    // hold words for real slots.
    std::uint32_t Word(std::size_t j, std::size_t i) const {
        return blocks_[i / kPhiloxBatch].words[j][i % kPhiloxBatch];
    }

    // Block `block` of each pending slot's substream `stream`.
    [[gnu::always_inline]] void Draw(const StreamKey& key, std::uint32_t stream,
                                     std::uint32_t block, VectorWidth width) {
        const std::size_t batches = (count_ + kPhiloxBatch - 1) / kPhiloxBatch;
        // Filling whole Philox batches gives every counter a value; positions past the count copy
        // pending_[0]'s counter, and their words are never read.
        for (std::size_t i = 0; i < batches * kPhiloxBatch; ++i) {
            const std::size_t slot = i < count_ ? pending_[i] : pending_[0];
            // The lane picks the track, trial firstTrial + lane, split into low and high halves
            // for c1 and c2; c0 is the absolute leg, so a counter depends only on track, leg,
            // stream and block.
            const std::uint64_t trial = chunk_.firstTrial + slot % ChunkSlots::kLanes;
            PhiloxCounters& c = counters_[i / kPhiloxBatch];
            c.c0[i % kPhiloxBatch] =
                chunk_.firstLeg + static_cast<std::uint32_t>(slot / ChunkSlots::kLanes);
            c.c1[i % kPhiloxBatch] = static_cast<std::uint32_t>(trial);
            c.c2[i % kPhiloxBatch] = static_cast<std::uint32_t>(trial >> 32);
            c.c3[i % kPhiloxBatch] = stream | block;
        }
        MakePhiloxWords(key, std::span(counters_.data(), batches),
                        std::span(blocks_.data(), batches), width);
    }

    // Keeps the slots whose draw was rejected, for the next attempt.
    [[gnu::always_inline]] void KeepRejected(const std::array<bool, kPadded>& accepted) {
        // Compacts in place and keeps order. `accepted[i]` must refer to pending entry i of the
        // current attempt, so results are written out through Slot(i) before this call, not after.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            if (!accepted[i]) {
                pending_[kept++] = pending_[i];
            }
        }
        count_ = kept;
    }

private:
    ChunkSlots chunk_;
    std::array<std::uint16_t, kSlots> pending_;
    std::size_t count_ = 0;
    std::array<PhiloxCounters, kBatches> counters_;
    std::array<PhiloxWords, kBatches> blocks_;
};

// The first uniform of each pending slot's block: words 0 and 1.
[[gnu::always_inline]] inline void FirstUniforms(const Attempts& attempts, Doubles& uniforms) {
    for (std::size_t i = 0; i < attempts.Count(); ++i) {
        uniforms[i] = Uniform52(attempts.Word(0, i), attempts.Word(1, i));
    }
}

// Standard normals by Box-Muller, from a 52-bit uniform of words 0 and 1 and the angle of word 2.
[[gnu::always_inline]] inline void Normals(const Attempts& attempts, const ExactMath& math,
                                           Doubles& normals) {
    const std::size_t n = attempts.Count();
    Doubles radius;
    Doubles angle;
    Doubles sines;
    FirstUniforms(attempts, radius);
    for (std::size_t i = 0; i < n; ++i) {
        angle[i] = 2 * kPi * Uniform32(attempts.Word(2, i));
    }
    math.log(radius.data(), radius.data(), Padded(radius, n));
    // sinCos writes the cosines back over `angle`, which the next loop reads; the sines go unused.
    math.sinCos(angle.data(), sines.data(), angle.data(), Padded(angle, n));
    for (std::size_t i = 0; i < n; ++i) {
        // Box-Muller: sqrt(-2 ln U1) cos(2 pi U2). ln U1 is finite and negative because U1 lies
        // strictly inside (0, 1).
        normals[i] = std::sqrt(-2 * radius[i]) * angle[i];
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
};

StepSampler::StepSampler(const StepLengths& steps, double meanStep)
    : steps_(steps), meanStep_(meanStep), scale_(meanStep), logMedian_(0), d_(0), c_(0) {
    const double k = steps.shape;
    switch (steps.model) {
        case StepModel::Gamma:
            // Marsaglia and Tsang's method draws with unit scale, so the mean over shape is
            // applied at the end; for example, shape 4 and mean 100 m give scale 25 m.
            scale_ = meanStep / k;
            // Below shape 1 the constants are those of k + 1. Shape 2 gives d = 5/3 and c =
            // 1/sqrt(15), about 0.258; shape 0.5 uses 1.5, giving d = 7/6 and c = 1/sqrt(10.5),
            // about 0.309.
            d_ = (k < 1 ? k + 1 : k) - 1.0 / 3;
            c_ = 1 / std::sqrt(9 * d_);
            break;
        case StepModel::Weibull:
            // The Weibull mean is lambda Gamma(1 + 1/k), inverted here: shape 1 gives lambda =
            // mean, and shape 2 gives mean / 0.886, about 1.128 times the mean.
            scale_ = static_cast<double>(meanStep / std::tgamma(1 + 1.0L / k));
            break;
        case StepModel::Lognormal:
            // A lognormal's mean is exp(mu + sigma^2 / 2), so mu = ln mean - sigma^2 / 2 keeps the
            // mean at meanStep.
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
            // Worked at kappa = 1: q is about 2.236, tau 3.236, sqrt(2 tau) 2.544, rho 2 / 5.780,
            // about 0.346, 1 - rho about 0.654, so s - 1 is about 0.618, p about 1.618 and q about
            // 0.786.
            const long double rho = 2 * kappa / (tau + rootTwoTau);
            const long double oneMinusRho =
                (1 + 1 / (q + 2 * kappa) + rootTwoTau) / (tau + rootTwoTau);
            const long double sMinusOne = oneMinusRho * oneMinusRho / (2 * rho);
            // sMinusOne + 2 is s + 1, so these are the p = sqrt(s + 1) and q = sqrt(s - 1) of the
            // candidate ellipse.
            p_ = static_cast<double>(std::sqrt(2 + sMinusOne));
            q_ = static_cast<double>(std::sqrt(sMinusOne));
            sSquaredLessOne_ = static_cast<double>(sMinusOne * (2 + sMinusOne));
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
    // Zeroes all kLanes * legs slots, so lanes without a track read 0; the gamma's final scaling
    // multiplies them and leaves them 0.
    std::fill_n(lengths, ChunkSlots::kLanes * chunk.legs, 0.0);
    const ExactMath& math = ExactMathAt(Width);
    Attempts attempts(chunk);
    const std::size_t n = attempts.Count();
    Doubles a;
    switch (s.steps_.model) {
        case StepModel::Fixed:
            // Fixed steps draw nothing; every slot of a track takes the mean.
            for (std::size_t i = 0; i < n; ++i) {
                lengths[attempts.Slot(i)] = s.meanStep_;
            }
            return;
        case StepModel::Exponential:
            attempts.Draw(key, kStepStream, 0, Width);
            FirstUniforms(attempts, a);
            math.log(a.data(), a.data(), Padded(a, n));
            for (std::size_t i = 0; i < n; ++i) {
                // -mean ln U is exponential with that mean; ln U is negative, so every length is
                // positive.
                lengths[attempts.Slot(i)] = -s.meanStep_ * a[i];
            }
            return;
        case StepModel::Weibull:
            // lambda (-ln U)^(1 / k)
            attempts.Draw(key, kStepStream, 0, Width);
            FirstUniforms(attempts, a);
            math.log(a.data(), a.data(), Padded(a, n));
            for (std::size_t i = 0; i < n; ++i) {
                a[i] = -a[i];
            }
            // -ln U is positive because U < 1, so its logarithm is finite; dividing by the shape
            // and exponentiating raises it to 1 / k.
            math.log(a.data(), a.data(), Padded(a, n));
            for (std::size_t i = 0; i < n; ++i) {
                a[i] /= s.steps_.shape;
            }
            math.exp(a.data(), a.data(), Padded(a, n));
            for (std::size_t i = 0; i < n; ++i) {
                lengths[attempts.Slot(i)] = s.scale_ * a[i];
            }
            return;
        case StepModel::Lognormal:
            attempts.Draw(key, kStepStream, 0, Width);
            Normals(attempts, math, a);
            for (std::size_t i = 0; i < n; ++i) {
                // mu + sigma Z, whose exponential is lognormal with the mean chosen in the
                // constructor.
                a[i] = s.logMedian_ + s.steps_.shape * a[i];
            }
            math.exp(a.data(), a.data(), Padded(a, n));
            for (std::size_t i = 0; i < n; ++i) {
                lengths[attempts.Slot(i)] = a[i];
            }
            return;
        case StepModel::Gamma:
            break;
    }
    // Marsaglia and Tsang: Z normal, v = (1 + c Z)^3; accept d v where v > 0 and U < 1 - 0.0331
    // Z^4 (the squeeze, nearly always), or else ln U < Z^2 / 2 + d (1 - v + ln v).
    for (std::uint32_t block = 0; attempts.Count() > 0; ++block) {
        // Slots rejected on this pass draw block b + 1 on the next, so an accepted value's block
        // depends only on how many tries its own slot took.
        attempts.Draw(key, kStepStream, block, Width);
        const std::size_t pending = attempts.Count();
        Normals(attempts, math, a);
        Doubles v;
        Doubles u;
        std::array<bool, kPadded> accepted;
        for (std::size_t i = 0; i < pending; ++i) {
            const double t = 1 + s.c_ * a[i];
            v[i] = t > 0 ? t * t * t : 1;  // 1 only stands in: the draw is rejected
            u[i] = Uniform32(attempts.Word(3, i));
            const double z2 = a[i] * a[i];
            // The squeeze accepts without any logarithm; it also needs t > 0, since v is
            // meaningful only there.
            accepted[i] = t > 0 && u[i] < 1 - 0.0331 * z2 * z2;
        }
        Doubles logV;
        math.log(v.data(), logV.data(), Padded(v, pending));
        math.log(u.data(), u.data(), Padded(u, pending));
        for (std::size_t i = 0; i < pending; ++i) {
            const bool positive = 1 + s.c_ * a[i] > 0;
            accepted[i] =
                accepted[i] || (positive && u[i] < a[i] * a[i] / 2 + s.d_ * (1 - v[i] + logV[i]));
            if (accepted[i]) {
                // d v has unit scale and shape d + 1/3, which is k, or k + 1 below shape 1.
                lengths[attempts.Slot(i)] = s.d_ * v[i];
            }
        }
        attempts.KeepRejected(accepted);
    }
    const double k = s.steps_.shape;
    if (k < 1) {
        // Gamma(k) is Gamma(k + 1) U^(1 / k).
        Attempts boosts(chunk);
        boosts.Draw(key, kStepStream, kBoostBlock, Width);
        FirstUniforms(boosts, a);
        math.log(a.data(), a.data(), Padded(a, n));
        for (std::size_t i = 0; i < n; ++i) {
            a[i] /= k;
        }
        // exp(ln U / k) is U^(1/k); at shape 0.5 this multiplies each draw of Gamma(1.5) by U^2.
        math.exp(a.data(), a.data(), Padded(a, n));
        for (std::size_t i = 0; i < n; ++i) {
            lengths[boosts.Slot(i)] *= a[i];
        }
    }
    // Applies mean over shape to every slot, including the zeroed lanes without a track.
    for (std::size_t slot = 0; slot < ChunkSlots::kLanes * chunk.legs; ++slot) {
        lengths[slot] *= s.scale_;
    }
}

template <VectorWidth Width>
inline void SamplersAt<Width>::Turns(const TurnSampler& s, const StreamKey& key,
                                     const ChunkSlots& chunk, double* cosines, double* sines) {
    // Lanes without a track get the turn of angle 0: cosine 1 and sine 0.
    std::fill_n(cosines, ChunkSlots::kLanes * chunk.legs, 1.0);
    std::fill_n(sines, ChunkSlots::kLanes * chunk.legs, 0.0);
    const ExactMath& math = ExactMathAt(Width);
    Attempts attempts(chunk);
    Doubles sine;
    Doubles cosine;
    // The wrapped normal needs no rejection: one block per slot, angle sigma Z.
    if (s.model_ == TurnModel::WrappedNormal) {
        const std::size_t n = attempts.Count();
        attempts.Draw(key, kTurnStream, 0, Width);
        Doubles angle;
        Normals(attempts, math, angle);
        for (std::size_t i = 0; i < n; ++i) {
            angle[i] *= s.parameter_;
        }
        math.sinCos(angle.data(), sine.data(), cosine.data(), Padded(angle, n));
        for (std::size_t i = 0; i < n; ++i) {
            cosines[attempts.Slot(i)] = cosine[i];
            sines[attempts.Slot(i)] = sine[i];
        }
        return;
    }
    // The von Mises candidate comes from half the circle, its side from a bit of the block that
    // the uniforms leave; Best and Fisher accept it where c (2 - c) > U2 or ln(c / U2) + 1 - c >=
    // 0, c = kappa (s^2 - 1) / (u^2 + v^2).
    const bool vonMises = s.model_ == TurnModel::VonMises && s.q_ != 1;
    const double kappa = s.parameter_;
    for (std::uint32_t block = 0; attempts.Count() > 0; ++block) {
        attempts.Draw(key, kTurnStream, block, Width);
        const std::size_t n = attempts.Count();
        Doubles angle;
        FirstUniforms(attempts, angle);
        for (std::size_t i = 0; i < n; ++i) {
            // The doubled angle covers (0, pi) for the von Mises candidate, whose side comes
            // later, and (0, 2 pi) otherwise.
            angle[i] *= vonMises ? kPi / 2 : kPi;
        }
        math.sinCos(angle.data(), sine.data(), cosine.data(), Padded(angle, n));
        Doubles c;
        Doubles u2;
        Doubles ratio;
        for (std::size_t i = 0; i < n; ++i) {
            const double u = s.p_ * cosine[i];
            const double v = s.q_ * sine[i];
            const double squares = u * u + v * v;
            // Double-angle formulas on the point (u, v): with p = q = 1 this gives exactly cos 2a
            // and sin 2a, a uniform turn.
            cosine[i] = (u - v) * (u + v) / squares;
            sine[i] = 2 * u * v / squares;
            // Outside von Mises, sSquaredLessOne_ is 0, so c and the ratio are 0 and go unused.
            c[i] = kappa * s.sSquaredLessOne_ / squares;
            u2[i] = Uniform52(attempts.Word(2, i), attempts.Word(3, i));
            ratio[i] = c[i] / u2[i];
        }
        std::array<bool, kPadded> accepted;
        if (vonMises) {
            Doubles logRatio;
            math.log(ratio.data(), logRatio.data(), Padded(ratio, n));
            for (std::size_t i = 0; i < n; ++i) {
                accepted[i] = c[i] * (2 - c[i]) > u2[i] || logRatio[i] + 1 - c[i] >= 0;
                // Bit 0 of word 0 is untouched by the 52-bit uniform, so the reflection of the
                // turn into (-pi, 0) happens with probability one half, independently of the
                // candidate.
                sine[i] = (attempts.Word(0, i) & 1) != 0 ? sine[i] : -sine[i];
            }
        } else {
            std::fill_n(accepted.begin(), n, true);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (accepted[i]) {
                cosines[attempts.Slot(i)] = cosine[i];
                sines[attempts.Slot(i)] = sine[i];
            }
        }
        attempts.KeepRejected(accepted);
    }
}

namespace {

// The target attribute lets the inlined body be compiled with that instruction set's vector
// registers; the Avx2 and Baseline wrappers do the same for theirs.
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
    // The width is used as given, with no check of the processor here; any value other than Avx512
    // or Avx2 runs the baseline body.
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
