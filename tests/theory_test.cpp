#include "study/models/theory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace ostrane::study {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
// The accuracy that theory.h promises.
constexpr long double kPromised = 1e-17L;

void ExpectRelativelyNear(long double actual, long double expected, long double tolerance) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
        << "actual " << static_cast<double>(actual) << ", expected "
        << static_cast<double>(expected);
}

TEST(TurnCosineMeanTest, MatchesHandValues) {
    const long double cos1 = std::cos(kPi / 100);
    const long double cos2 = std::cos(2 * kPi / 100);
    const struct {
        std::int32_t turnRange;
        long double expected;
    } cases[] = {
        {-7, 1},
        {0, 1},
        {1, 1},
        {2, (1 + cos1) / 2},
        {3, (1 + cos1 + cos2) / 3},
        {60, 0.515418129028649136201118674639L},  // 50-digit arithmetic
        {100, 0.01L},  // cos(r pi/100) and cos((100 - r) pi/100) cancel, leaving cos 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turnRange);
        ExpectRelativelyNear(TurnCosineMean(c.turnRange), c.expected, kPromised);
    }
}

TEST(RandomHeadingResultantTest, MatchesTheClosedGeometricSum) {
    const long double rho = RandomHeadingResultant();
    // |sum_{d<N} e^(i d/1000)| / N = |sin(N/2000) / (N sin(1/2000))|. In extended precision
    // sin(3.1415) sits next to its zero at pi and keeps only about 15 digits, hence the tolerance.
    const long double closed = std::fabs(std::sin(6283 / 2000.0L) / (6283 * std::sin(1 / 2000.0L)));
    ExpectRelativelyNear(rho, closed, 1e-14L);
    ExpectRelativelyNear(rho, 2.94934246446722231505126997751e-5L, kPromised);  // 50 digits
}

// The closed form and its series against the definition, summed term by term in extended
// precision: n L^2 + 2 L^2 sum_{k=1}^{n-1} (n - k) c^k. The powers pick up one rounding per
// step, so the sum is good to about n epsilon. The series gives way to the closed form at
// n = 1 / (1 - c): 4053.2 for T = 2, 1216.0 for T = 3.
TEST(AheadBiasTest, MatchesTheDirectSum) {
    const struct {
        std::int32_t turnRange;
        std::int64_t legs;
    } cases[] = {
        {2, 2},    {2, 3},  {2, 100},  {2, 4053}, {2, 4054}, {2, 6079}, {3, 1216},
        {3, 1217}, {10, 7}, {10, 500}, {61, 40},  {62, 40},  {100, 3},  {100, 50},
    };
    const long double legLength = 1.5L;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "T " << c.turnRange << ", n " << c.legs);
        const long double cosine = TurnCosineMean(c.turnRange);
        const long double n = c.legs;
        long double power = 1;
        long double cross = 0;
        for (std::int64_t k = 1; k < c.legs; ++k) {
            power *= cosine;
            cross += (n - k) * power;
        }
        const long double direct = legLength * legLength * (n + 2 * cross);
        ExpectRelativelyNear(
            ExpectedSquaredDisplacement(TurnAlgorithm::AheadBias, c.legs, legLength, c.turnRange),
            direct, 4 * n * LDBL_EPSILON);
    }
}

// Around the hand-over for T = 2, and at 1.5 / (1 - c), where c^n taken by pow would lose 30
// epsilon.
TEST(ExpectedSquaredDisplacementTest, MatchesFiftyDigitValues) {
    const struct {
        TurnAlgorithm algo;
        std::int32_t turnRange;
        std::int64_t legs;
        long double legLength;
        long double expected;
    } cases[] = {
        {TurnAlgorithm::AheadBias, 2, 2147483647, 1, 17406098191657.01583204427L},
        {TurnAlgorithm::AheadBias, 2, 4053, 1, 12085902.62343083074403404L},
        {TurnAlgorithm::AheadBias, 2, 4054, 1, 12091026.79179025703658618L},
        {TurnAlgorithm::AheadBias, 2, 6079, 1, 23753566.69062813830069719L},
        {TurnAlgorithm::AheadBias, 40, 12345, 2.5L, 580443.4111321085257760069L},
        {TurnAlgorithm::AheadBias, 100, 7, 1, 7.121008060402L},
        {TurnAlgorithm::DirectionalBias, 100, 2147483647, 1, 461170748682140.6962L},
        {TurnAlgorithm::DirectionalBias, 3, 1000, 0.5L, 249589.4614336323419944773L},
        {TurnAlgorithm::RandomTurn, 0, 2147483647, 1, 6159014513.340361547631529L},
        {TurnAlgorithm::RandomTurn, 0, 5000, 3, 45000.19567982809158854864L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "algo " << static_cast<int>(c.algo) << ", T "
                                        << c.turnRange << ", n " << c.legs);
        ExpectRelativelyNear(ExpectedSquaredDisplacement(c.algo, c.legs, c.legLength, c.turnRange),
                             c.expected, kPromised);
    }
}

// Straight tracks (no turn at all) and tracks too short to turn, where the formulas would
// divide zero by zero.
TEST(ExpectedSquaredDisplacementTest, DegenerateTracksAreExact) {
    const struct {
        TurnAlgorithm algo;
        std::int32_t turnRange;
        std::int64_t legs;
        long double expected;
    } cases[] = {
        {TurnAlgorithm::AheadBias, 0, 1000, 1000 * 1000 * 6.25L},
        {TurnAlgorithm::AheadBias, 1, 1000, 1000 * 1000 * 6.25L},
        {TurnAlgorithm::AheadBias, -40, 2147483647, 2147483647.0L * 2147483647 * 6.25L},
        {TurnAlgorithm::DirectionalBias, 0, 1000, 1000 * 1000 * 6.25L},
        {TurnAlgorithm::DirectionalBias, 1, 1000, 1000 * 1000 * 6.25L},
        {TurnAlgorithm::AheadBias, 50, 1, 6.25L},
        {TurnAlgorithm::DirectionalBias, 50, 1, 6.25L},
        {TurnAlgorithm::RandomTurn, 50, 1, 6.25L},
        {TurnAlgorithm::AheadBias, 50, 0, 0},
        {TurnAlgorithm::DirectionalBias, 50, 0, 0},
        {TurnAlgorithm::RandomTurn, 50, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "algo " << static_cast<int>(c.algo) << ", T "
                                        << c.turnRange << ", n " << c.legs);
        EXPECT_EQ(ExpectedSquaredDisplacement(c.algo, c.legs, 2.5L, c.turnRange), c.expected);
    }
}

TEST(ExpectedSquaredDisplacementTest, RefusesBadInput) {
    const auto message = [](TurnAlgorithm algo, std::int64_t legs) -> std::string {
        try {
            ExpectedSquaredDisplacement(algo, legs, 1, 10);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "no exception";
    };
    EXPECT_EQ(message(TurnAlgorithm::AheadBias, -3),
              "the number of legs must not be negative (it is -3)");
    EXPECT_EQ(message(static_cast<TurnAlgorithm>(7), 10), "unknown turn algorithm 7");
}

struct WalkCase {
    TurnAlgorithm algo;
    std::int32_t turnRange;
    std::int64_t legs;
};

class MonteCarloTest : public testing::TestWithParam<WalkCase> {};

// Swims tracks by each rule in double precision and compares the mean R^2 with the theory.
// The seed is fixed, so the run is repeatable; four standard errors leave room for the
// sample's own scatter, while a wrong formula misses by tens of them.
TEST_P(MonteCarloTest, MeanSquareMatchesTheTheory) {
    const WalkCase& w = GetParam();
    constexpr int kTracks = 4000;
    constexpr double kLeg = 2.0;
    constexpr double kBias = 1.2;  // radians
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<int> heading(0, 6282);
    std::uniform_int_distribution<int> turn(0, std::max(w.turnRange, 1) - 1);
    std::uniform_int_distribution<int> side(0, 1);
    const auto signedTurn = [&] {
        const int r = turn(rng);
        return (2 * side(rng) - 1) * r * std::numbers::pi / 100;
    };
    double sum = 0;
    double sumSquares = 0;
    for (int t = 0; t < kTracks; ++t) {
        double x = 0;
        double y = 0;
        double h = heading(rng) / 1000.0;
        for (std::int64_t leg = 0; leg < w.legs; ++leg) {
            switch (w.algo) {
                case TurnAlgorithm::RandomTurn:
                    h = heading(rng) / 1000.0;
                    break;
                case TurnAlgorithm::AheadBias:
                    h += signedTurn();
                    break;
                case TurnAlgorithm::DirectionalBias:
                    h = kBias + signedTurn();
                    break;
            }
            x += kLeg * std::sin(h);
            y += kLeg * std::cos(h);
        }
        const double r2 = x * x + y * y;
        sum += r2;
        sumSquares += r2 * r2;
    }
    const double mean = sum / kTracks;
    const double standardError = std::sqrt((sumSquares - sum * mean) / (kTracks - 1) / kTracks);
    const double theory =
        static_cast<double>(ExpectedSquaredDisplacement(w.algo, w.legs, kLeg, w.turnRange));
    EXPECT_NEAR(mean, theory, 4 * standardError);
}

INSTANTIATE_TEST_SUITE_P(Rules, MonteCarloTest,
                         testing::Values(WalkCase{TurnAlgorithm::RandomTurn, 0, 50},
                                         WalkCase{TurnAlgorithm::AheadBias, 20, 50},
                                         WalkCase{TurnAlgorithm::AheadBias, 5, 20},
                                         WalkCase{TurnAlgorithm::DirectionalBias, 60, 50},
                                         WalkCase{TurnAlgorithm::DirectionalBias, 100, 30}));

}  // namespace
}  // namespace ostrane::study
