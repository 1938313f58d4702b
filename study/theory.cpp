#include "study/theory.h"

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

struct TurnMoments {
    long double c;          // mean cosine of a turn
    long double oneMinusC;  // 1 - c, kept apart because the formulas divide by it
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

// E[R^2] / L^2 = n + 2 sum_{k=1}^{n-1} (n - k) c^k: the headings of legs k apart differ by k
// independent turns, so the cosine between them averages c^k.
long double AheadBiasRatio(long double n, TurnMoments m) {
    const long double c = m.c;
    const long double x = m.oneMinusC;
    if (x == 0) {
        return n * n;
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
        return n + 2 * c * sum;
    }
    // For c near 1, pow(c, n) would carry n times the rounding error of c; log1p of the accurate
    // 1 - c does not.
    const long double oneMinusCn = c > 0.5L ? -std::expm1(n * std::log1p(-x)) : 1 - std::pow(c, n);
    return n * (1 + c) / x - 2 * c * oneMinusCn / (x * x);
}

}  // namespace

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
                                        long double legLength, std::int32_t turnRange) {
    if (legs < 0) {
        throw std::invalid_argument(std::string("the number of legs must not be negative (it is ")
                                        .append(std::to_string(legs))
                                        .append(")"));
    }
    const long double n = legs;
    const long double squaredLeg = legLength * legLength;
    // Under the random and directional rules the headings of different legs are independent, so
    // each of the n (n - 1) cross terms is the squared length of the mean unit step.
    switch (algo) {
        case TurnAlgorithm::RandomTurn: {
            const long double rho = RandomHeadingResultant();
            return squaredLeg * (n + n * (n - 1) * rho * rho);
        }
        case TurnAlgorithm::DirectionalBias: {
            const long double c = TurnCosineMean(turnRange);
            return squaredLeg * (n + n * (n - 1) * c * c);
        }
        case TurnAlgorithm::AheadBias:
            return squaredLeg * AheadBiasRatio(n, Moments(turnRange));
    }
    throw std::invalid_argument(std::string("unknown turn algorithm ")
                                    .append(std::to_string(static_cast<std::int32_t>(algo))));
}

}  // namespace ostrane::study
