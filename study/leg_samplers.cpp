#include "leg_samplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "exact_math.h"

namespace ostrane::study {

namespace {

constexpr std::size_t kSlots = ChunkSlots::kLanes * ChunkSlots::kMostLegs;
// Room for the exact functions, which take whole batches.
constexpr std::size_t kPadded = kSlots + kMathBatch;
constexpr double kPi = std::numbers::pi;

constexpr std::uint32_t kStepStream = 1u << 24;
constexpr std::uint32_t kTurnStream = 2u << 24;
// Stuart's boost of a gamma draw below shape 1 takes the last block of the leg's step stream.
constexpr std::uint32_t kBoostBlock = 0xFFFFFF;

using Doubles = std::array<double, kPadded>;

// Uniform in (0, 1), never 0 or 1, so that its logarithm is finite: 52 bits of two words.
double Uniform52(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t bits = ((std::uint64_t{high} << 32) | low) >> 12;
    return static_cast<double>(2 * bits + 1) * 0x1p-53;
}

// Uniform in (0, 1) from one word, where 32 bits are plenty: an angle, an acceptance.
double Uniform32(std::uint32_t word) {
    return static_cast<double>(2 * std::uint64_t{word} + 1) * 0x1p-33;
}

std::size_t Padded(std::size_t count) {
    return (count + kMathBatch - 1) / kMathBatch * kMathBatch;
}

// The slots of a chunk still to be drawn, and the block of the current attempt of each.
class Attempts {
public:
    explicit Attempts(const ChunkSlots& chunk) : chunk_(chunk) {
        for (std::size_t leg = 0; leg < chunk.legs; ++leg) {
            for (std::size_t lane = 0; lane < chunk.lanes; ++lane) {
                pending_[count_++] = static_cast<std::uint16_t>(leg * ChunkSlots::kLanes + lane);
            }
        }
    }

    std::size_t Count() const { return count_; }
    std::size_t Slot(std::size_t i) const { return pending_[i]; }
    std::uint32_t Word(std::size_t j, std::size_t i) const { return words_[j][i]; }

    // Block `block` of each pending slot's substream `stream`.
    void Draw(const StreamKey& key, std::uint32_t stream, std::uint32_t block, VectorWidth width) {
        for (std::size_t first = 0; first < count_; first += kPhiloxBatch) {
            PhiloxCounters counters;
            for (std::size_t k = 0; k < kPhiloxBatch && first + k < count_; ++k) {
                const std::size_t slot = pending_[first + k];
                const std::uint64_t trial = chunk_.firstTrial + slot % ChunkSlots::kLanes;
                counters.c0[k] =
                    chunk_.firstLeg + static_cast<std::uint32_t>(slot / ChunkSlots::kLanes);
                counters.c1[k] = static_cast<std::uint32_t>(trial);
                counters.c2[k] = static_cast<std::uint32_t>(trial >> 32);
                counters.c3[k] = stream | block;
            }
            PhiloxWords made;
            MakePhiloxWords(key, counters, made, width);
            for (std::size_t j = 0; j < 4; ++j) {
                std::copy_n(made.words[j], std::min(kPhiloxBatch, count_ - first),
                            words_[j].begin() + static_cast<std::ptrdiff_t>(first));
            }
        }
    }

    // Keeps the slots whose draw was rejected, for the next attempt.
    void KeepRejected(const std::array<bool, kPadded>& accepted) {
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
    std::array<std::array<std::uint32_t, kPadded>, 4> words_;
};

// Standard normals by Box-Muller, from a 52-bit uniform of words 0 and 1 and the angle of word 2.
void Normals(const Attempts& attempts, const ExactMath& math, Doubles& normals) {
    const std::size_t n = attempts.Count();
    Doubles radius{};
    Doubles angle{};
    for (std::size_t i = 0; i < n; ++i) {
        radius[i] = Uniform52(attempts.Word(0, i), attempts.Word(1, i));
        angle[i] = 2 * kPi * Uniform32(attempts.Word(2, i));
    }
    math.log(radius.data(), radius.data(), Padded(n));
    Doubles sines;
    math.sinCos(angle.data(), sines.data(), angle.data(), Padded(n));
    for (std::size_t i = 0; i < n; ++i) {
        normals[i] = std::sqrt(-2 * radius[i]) * angle[i];
    }
}

// The first uniform of each pending slot's block: words 0 and 1.
void FirstUniforms(const Attempts& attempts, Doubles& uniforms) {
    for (std::size_t i = 0; i < attempts.Count(); ++i) {
        uniforms[i] = Uniform52(attempts.Word(0, i), attempts.Word(1, i));
    }
}

}  // namespace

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

void StepSampler::Sample(const StreamKey& key, const ChunkSlots& chunk, double* lengths,
                         VectorWidth width) const {
    std::fill_n(lengths, ChunkSlots::kLanes * chunk.legs, 0.0);
    const ExactMath& math = ExactMathAt(width);
    Attempts attempts(chunk);
    Doubles a{};
    Doubles b{};
    switch (steps_.model) {
        case StepModel::Fixed:
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                lengths[attempts.Slot(i)] = meanStep_;
            }
            return;
        case StepModel::Exponential:
            attempts.Draw(key, kStepStream, 0, width);
            FirstUniforms(attempts, a);
            math.log(a.data(), a.data(), Padded(attempts.Count()));
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                lengths[attempts.Slot(i)] = -meanStep_ * a[i];
            }
            return;
        case StepModel::Weibull:
            // lambda (-ln U)^(1 / k)
            attempts.Draw(key, kStepStream, 0, width);
            FirstUniforms(attempts, a);
            math.log(a.data(), a.data(), Padded(attempts.Count()));
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                a[i] = -a[i];
            }
            math.log(a.data(), a.data(), Padded(attempts.Count()));
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                a[i] /= steps_.shape;
            }
            math.exp(a.data(), a.data(), Padded(attempts.Count()));
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                lengths[attempts.Slot(i)] = scale_ * a[i];
            }
            return;
        case StepModel::Lognormal:
            attempts.Draw(key, kStepStream, 0, width);
            Normals(attempts, math, a);
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                a[i] = logMedian_ + steps_.shape * a[i];
            }
            math.exp(a.data(), a.data(), Padded(attempts.Count()));
            for (std::size_t i = 0; i < attempts.Count(); ++i) {
                lengths[attempts.Slot(i)] = a[i];
            }
            return;
        case StepModel::Gamma:
            break;
    }
    // Marsaglia and Tsang: Z normal, v = (1 + c Z)^3; accept d v where v > 0 and U < 1 - 0.0331
    // Z^4 (the squeeze, nearly always), or else ln U < Z^2 / 2 + d (1 - v + ln v).
    for (std::uint32_t block = 0; attempts.Count() > 0; ++block) {
        attempts.Draw(key, kStepStream, block, width);
        const std::size_t n = attempts.Count();
        Normals(attempts, math, a);
        Doubles v{};
        std::array<bool, kPadded> accepted{};
        for (std::size_t i = 0; i < n; ++i) {
            const double t = 1 + c_ * a[i];
            v[i] = t > 0 ? t * t * t : 1;  // 1 only stands in: the draw is rejected
            b[i] = Uniform32(attempts.Word(3, i));
            const double z2 = a[i] * a[i];
            accepted[i] = t > 0 && b[i] < 1 - 0.0331 * z2 * z2;
        }
        Doubles logV = v;
        Doubles logU = b;
        math.log(logV.data(), logV.data(), Padded(n));
        math.log(logU.data(), logU.data(), Padded(n));
        for (std::size_t i = 0; i < n; ++i) {
            const bool t = 1 + c_ * a[i] > 0;
            accepted[i] =
                accepted[i] || (t && logU[i] < a[i] * a[i] / 2 + d_ * (1 - v[i] + logV[i]));
            if (accepted[i]) {
                lengths[attempts.Slot(i)] = d_ * v[i];
            }
        }
        attempts.KeepRejected(accepted);
    }
    const double k = steps_.shape;
    if (k < 1) {
        // Gamma(k) is Gamma(k + 1) U^(1 / k).
        Attempts boosts(chunk);
        boosts.Draw(key, kStepStream, kBoostBlock, width);
        FirstUniforms(boosts, a);
        math.log(a.data(), a.data(), Padded(boosts.Count()));
        for (std::size_t i = 0; i < boosts.Count(); ++i) {
            a[i] /= k;
        }
        math.exp(a.data(), a.data(), Padded(boosts.Count()));
        for (std::size_t i = 0; i < boosts.Count(); ++i) {
            lengths[boosts.Slot(i)] *= a[i];
        }
    }
    for (std::size_t slot = 0; slot < ChunkSlots::kLanes * chunk.legs; ++slot) {
        lengths[slot] *= scale_;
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

void TurnSampler::Sample(const StreamKey& key, const ChunkSlots& chunk, double* cosines,
                         double* sines, VectorWidth width) const {
    std::fill_n(cosines, ChunkSlots::kLanes * chunk.legs, 1.0);
    std::fill_n(sines, ChunkSlots::kLanes * chunk.legs, 0.0);
    const ExactMath& math = ExactMathAt(width);
    Attempts attempts(chunk);
    Doubles sine;
    Doubles cosine;
    if (model_ == TurnModel::WrappedNormal) {
        attempts.Draw(key, kTurnStream, 0, width);
        Doubles angle{};
        Normals(attempts, math, angle);
        for (std::size_t i = 0; i < attempts.Count(); ++i) {
            angle[i] *= parameter_;
        }
        math.sinCos(angle.data(), sine.data(), cosine.data(), Padded(attempts.Count()));
        for (std::size_t i = 0; i < attempts.Count(); ++i) {
            cosines[attempts.Slot(i)] = cosine[i];
            sines[attempts.Slot(i)] = sine[i];
        }
        return;
    }
    // The von Mises candidate comes from half the circle, its side from a bit of the block that
    // the uniforms leave; Best and Fisher accept it where c (2 - c) > U2 or ln(c / U2) + 1 - c >=
    // 0, c = kappa (s^2 - 1) / (u^2 + v^2).
    const bool vonMises = model_ == TurnModel::VonMises && q_ != 1;
    const double kappa = parameter_;
    for (std::uint32_t block = 0; attempts.Count() > 0; ++block) {
        attempts.Draw(key, kTurnStream, block, width);
        const std::size_t n = attempts.Count();
        Doubles angle{};
        FirstUniforms(attempts, angle);
        for (std::size_t i = 0; i < n; ++i) {
            angle[i] *= vonMises ? kPi / 2 : kPi;
        }
        math.sinCos(angle.data(), sine.data(), cosine.data(), Padded(n));
        Doubles squares{};
        Doubles c{};
        Doubles u2{};
        for (std::size_t i = 0; i < n; ++i) {
            const double u = p_ * cosine[i];
            const double v = q_ * sine[i];
            squares[i] = u * u + v * v;
            cosine[i] = (u - v) * (u + v) / squares[i];
            sine[i] = 2 * u * v / squares[i];
            u2[i] = Uniform52(attempts.Word(2, i), attempts.Word(3, i));
            c[i] = kappa * sSquaredLessOne_ / squares[i];
        }
        std::array<bool, kPadded> accepted{};
        if (vonMises) {
            Doubles ratio{};
            for (std::size_t i = 0; i < n; ++i) {
                ratio[i] = c[i] / u2[i];
            }
            math.log(ratio.data(), ratio.data(), Padded(n));
            for (std::size_t i = 0; i < n; ++i) {
                accepted[i] = c[i] * (2 - c[i]) > u2[i] || ratio[i] + 1 - c[i] >= 0;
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

}  // namespace ostrane::study
