#include "study/models/theory.h"

#include <cfloat>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace ostrane::study {

namespace {

// Half the turn step: a turn of r percent of a half turn is 2 r kHalfStep radians.
constexpr long double kHalfStep = std::numbers::pi_v<long double> / 200;

// Neumaier's summation. The resultant is about 0.19 while the running sums pass 1000, so plain
// summation would keep only about 15 of its digits.
class CompensatedSum {
public:
    void Add(long double v) {
        const long double t = sum_ + v;
        lost_ += std::fabs(sum_) >= std::fabs(v) ? (sum_ - t) + v : (v - t) + sum_;
        sum_ = t;
    }
    long double Total() const { return sum_ + lost_; }

private:
    long double sum_ = 0;
    long double lost_ = 0;
};

TurnMoments Moments(std::int32_t turnRange) {
    if (turnRange <= 1) {
        return {1, 0};
    }
    const long double t = turnRange;
    // The closed sum of cosines: for T <= 100 no factor is near a zero, so even c(100) = 0.01
    // keeps its relative accuracy, which the directional bias needs for its n^2 c^2.
    const long double c =
        std::sin(t * kHalfStep) * std::cos((t - 1) * kHalfStep) / (t * std::sin(kHalfStep));
    if (c <= 0.5L) {
        return {c, 1 - c};
    }
    // 1 - c would cancel here; 1 - cos 2a = 2 sin^2 a gives positive terms instead, and c > 1/2
    // only for T < 62, so the sum is short.
    long double sines = 0;
    for (std::int32_t r = 1; r < turnRange; ++r) {
        const long double s = std::sin(r * kHalfStep);
        sines += s * s;
    }
    return {c, 2 * sines / t};
}

// 2 sum_{k=1}^{n-1} (n - k) c^k, the cross terms of the ahead bias over E[l]^2: the headings of
// legs k apart differ by k independent turns, so the cosine between them averages c^k.
long double AheadBiasCrossTerms(long double n, TurnMoments m) {
    const long double c = m.c;
    const long double x = m.oneMinusC;
    if (x == 0) {
        return n * (n - 1);
    }
    if (n * x < 1) {
        // The closed form below loses up to 2 / (n x) in cancellation here. Expanding
        // c^k = (1 - x)^k instead gives sum (n - k) c^k = c sum_{j>=1} (-1)^(j+1) C(n, j+1)
        // x^(j-1), whose terms alternate and shrink by a factor of at least 3, so it neither
        // cancels nor runs long; it ends by itself at j = n - 1.
        long double term = n * (n - 1) / 2;
        long double sum = 0;
        for (int j = 1; std::fabs(term) > sum * LDBL_EPSILON; ++j) {
            sum += term;
            term *= -x * (n - j - 1) / (j + 2);
        }
        return 2 * c * sum;
    }
    // For c near 1, pow(c, n) would carry n times the rounding error of c; log1p of the accurate
    // 1 - c does not.
    const long double oneMinusCn = c > 0.5L ? -std::expm1(n * std::log1p(-x)) : 1 - std::pow(c, n);
    return 2 * n * c / x - 2 * c * oneMinusCn / (x * x);
}

// I1(x) / I0(x) by its continued fraction r_v = I_(v+1) / I_v = 1 / (2 (v + 1) / x + r_(v+1)),
// summed backwards from far enough out that the tail no longer reaches the last digit.
TurnMoments BesselRatioByFraction(long double x) {
    const long double start = std::ceil(x + 40 * std::sqrt(x) + 40);
    long double r = 0;
    for (long double v = start; v >= 0; --v) {
        r = 1 / (2 * (v + 1) / x + r);
    }
    return {r, 1 - r};
}

// For large x, from the asymptotic series of I0 and I1 (Abramowitz & Stegun 9.7.1):
// I_v(x) e^-x sqrt(2 pi x) ~ sum_k (-1)^k a_k(v) x^-k, a_k(v) = prod_{j<=k} (4v^2 - (2j-1)^2)
// / (k! 8^k). Written as S0 = sum p_k x^-k and S1 = 1 - sum q_k x^-k with p_k, q_k > 0, their
// difference 1 - I1 / I0 = (S0 - S1) / S0 is a sum of positive terms, so it keeps every digit.
TurnMoments BesselRatioAsymptotic(long double x) {
    long double p = 1;  // p_k
    long double q = 0;  // q_k
    long double power = 1;
    long double s0 = 1;
    long double difference = 0;
    for (int k = 1; k < 40; ++k) {
        const long double odd = 2 * k - 1;
        p *= odd * odd / (8 * k);
        q = k == 1 ? 3.0L / 8 : q * (odd * odd - 4) / (8 * k);
        power /= x;
        s0 += p * power;
        difference += (p + q) * power;
        if ((p + q) * power < difference * LDBL_EPSILON / 4) {
            break;
        }
    }
    const long double oneMinusC = difference / s0;
    return {1 - oneMinusC, oneMinusC};
}

// Where the asymptotic series meets the fraction: far enough that its terms fall below extended
// precision long before they grow again, near enough that 1 - c read off the fraction would have
// lost three digits to cancellation.
constexpr long double kBesselAsymptotic = 500;

// E[l^2] / E[l]^2 of each model.
long double StepRatio(const StepLengths& steps) {
    const long double k = steps.shape;
    switch (steps.model) {
        case StepModel::Exponential:
            return 2;
        case StepModel::Gamma:
            return 1 + 1 / k;
        case StepModel::Weibull:
            return std::exp(std::lgamma(1 + 2 / k) - 2 * std::lgamma(1 + 1 / k));
        case StepModel::Lognormal:
            return std::exp(k * k);
        case StepModel::Fixed:
            break;
    }
    return 1;
}

}  // namespace

TurnMoments UniformTurnMoments(std::int32_t turnRange) {
    return Moments(turnRange);
}

TurnMoments ContinuousTurnMoments(TurnModel model, double parameter) {
    CheckTurnParameter(model, parameter);
    const long double p = parameter;
    switch (model) {
        case TurnModel::VonMises:
            if (p == 0) {
                return {0, 1};
            }
            return p < kBesselAsymptotic ? BesselRatioByFraction(p) : BesselRatioAsymptotic(p);
        case TurnModel::WrappedCauchy:
            return {p, 1 - p};
        case TurnModel::WrappedNormal:
            return {std::exp(-p * p / 2), -std::expm1(-p * p / 2)};
        case TurnModel::Uniform:
            break;
    }
    return Moments(static_cast<std::int32_t>(parameter));
}

StepMoments StepMomentsOf(const StepLengths& steps, long double meanStep) {
    return {meanStep, meanStep * meanStep * StepRatio(steps)};
}

long double TurnCosineMean(std::int32_t turnRange) {
    return Moments(turnRange).c;
}

long double RandomHeadingResultant() {
    static const long double rho = [] {
        CompensatedSum x;
        CompensatedSum y;
        for (int d = 0; d < 6283; ++d) {
            x.Add(std::cos(d / 1000.0L));
            y.Add(std::sin(d / 1000.0L));
        }
        return std::hypot(x.Total(), y.Total()) / 6283;
    }();
    return rho;
}

long double ExpectedSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                        const StepMoments& steps, const TurnMoments& turns) {
    if (legs < 0) {
        throw std::invalid_argument(std::string("the number of legs must not be negative (it is ")
                                        .append(std::to_string(legs))
                                        .append(")"));
    }
    const long double n = legs;
    const long double squaredMean = steps.mean * steps.mean;
    // Under the random and directional rules the headings of different legs are independent, so
    // each of the n (n - 1) cross terms is the squared length of the mean unit step.
    switch (algo) {
        case TurnAlgorithm::RandomTurn: {
            const long double rho = RandomHeadingResultant();
            return n * steps.meanSquare + n * (n - 1) * squaredMean * rho * rho;
        }
        case TurnAlgorithm::DirectionalBias:
            return n * steps.meanSquare + n * (n - 1) * squaredMean * turns.c * turns.c;
        case TurnAlgorithm::AheadBias:
            return n * steps.meanSquare + squaredMean * AheadBiasCrossTerms(n, turns);
    }
    throw std::invalid_argument(std::string("unknown turn algorithm ")
                                    .append(std::to_string(static_cast<std::int32_t>(algo))));
}

long double ExpectedSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                        long double legLength, std::int32_t turnRange) {
    return ExpectedSquaredDisplacement(algo, legs, StepMoments{legLength, legLength * legLength},
                                       Moments(turnRange));
}

}  // namespace ostrane::study
