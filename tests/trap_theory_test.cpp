// The trap's theory against computations of its own: the straight track's catch angle against the
// geometry of a segment and a disc, its effective area against 2aL, and the diffusion limit
// against the inverse Laplace transform of the flux into an absorbing disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "diffusion_limit.h"
#include "study/models/theory.h"
#include "study/models/trap_theory.h"

namespace ostrane::study {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// The distance from the origin to the segment from (r, 0) of length L at an angle psi from the
// bearing back to the origin.
long double SegmentDistance(long double r, long double L, long double psi) {
    const long double ux = -std::cos(psi);
    const long double uy = std::sin(psi);
    const long double along = std::clamp(-r * ux, 0.0L, L);
    const long double x = r + along * ux;
    const long double y = along * uy;
    return std::hypot(x, y);
}

struct AngleCase {
    long double r;
    long double a;
    long double L;
};

class StraightCatchAngleTest : public testing::TestWithParam<AngleCase> {};

// The headings that catch, found by bisection on the segment's distance, which falls as the
// heading turns towards the trap: the angle's formula is not used.
TEST_P(StraightCatchAngleTest, IsWhereTheSegmentComesWithinTheRadius) {
    const auto [r, a, L] = GetParam();
    long double lo = 0;
    long double hi = kPi;
    const bool caughtHeadOn = SegmentDistance(r, L, 0) <= a;
    if (!caughtHeadOn) {
        EXPECT_EQ(StraightCatchAngle(r, a, L), 0);
        return;
    }
    for (int i = 0; i < 100; ++i) {
        const long double mid = (lo + hi) / 2;
        (SegmentDistance(r, L, mid) <= a ? lo : hi) = mid;
    }
    EXPECT_NEAR(StraightCatchAngle(r, a, L), lo, 1e-12L * (1 + lo));
}

INSTANTIATE_TEST_SUITE_P(Geometry, StraightCatchAngleTest,
                         testing::Values(AngleCase{10, 1,
                                                   100},  // reaches the tangent point: asin(a / r)
                                         AngleCase{10, 1, 9.5},     // ends before the tangent point
                                         AngleCase{10, 1, 9.05},    // barely reaches the rim
                                         AngleCase{10, 1, 8.9},     // falls short of the trap
                                         AngleCase{1.001, 1, 0.5},  // starts at the rim
                                         AngleCase{1e4, 1, 2e4},    // far and thin
                                         AngleCase{50, 20, 40}));   // a large trap

TEST(StraightRingArea, SumsTo2aLOverThePlane) {
    for (const auto& [a, L] :
         {std::pair{1.0L, 100.0L}, {1.0L, 0.5L}, {20.0L, 3.0L}, {0.3L, 7e4L}}) {
        EXPECT_NEAR(StraightRingArea(a, a + L, a, L), 2 * a * L, 1e-12L * 2 * a * L)
            << a << " " << L;
        // Split anywhere, and beyond the reach, the parts add up to the same.
        const long double whole = StraightRingArea(a, a + L, a, L);
        const long double split = StraightRingArea(a, a + L / 3, a, L) +
                                  StraightRingArea(a + L / 3, a + L * 0.9L, a, L) +
                                  StraightRingArea(a + L * 0.9L, a + 2 * L, a, L);
        EXPECT_NEAR(split, whole, 1e-12L * whole);
        EXPECT_EQ(StraightRingArea(a + L, a + 3 * L, a, L), 0);
    }
    // Inside the trap every start is caught.
    EXPECT_NEAR(StraightRingProbability(0.5, 1, 1, 10), 1, 1e-15);
}

TEST(DiffusionCatchArea, MatchesTheInverseLaplaceTransform) {
    const long double a = 2;
    const long double diffusion = 0.5;
    for (const long double tau : {1e-6L, 1e-3L, 0.1L, 1.0L, 10.0L, 1e3L, 1e6L}) {
        const long double t = tau * a * a / diffusion;
        const long double expected = testing_theory::StehfestCatch(a, diffusion, t);
        EXPECT_NEAR(DiffusionCatchArea(a, diffusion, t), expected, 1e-6L * expected) << tau;
    }
}

// At short times the catch is 4 a sqrt(pi D t) + pi D t - ..., the disc's rim sweeping a layer of
// depth sqrt(D t); the series' next term is of order tau^(5/2).
TEST(DiffusionCatchArea, StartsAsTheShortTimeSeries) {
    const long double a = 3;
    const long double diffusion = 0.01;
    for (const long double tau : {1e-12L, 1e-9L, 1e-6L}) {
        const long double t = tau * a * a / diffusion;
        const long double root = std::sqrt(tau);
        const long double series =
            kPi * a * a *
            (4 * root / std::sqrt(kPi) + tau - tau * root / (3 * std::sqrt(kPi)) + tau * tau / 8);
        EXPECT_NEAR(DiffusionCatchArea(a, diffusion, t), series, 1e-12L * series) << tau;
    }
    EXPECT_EQ(DiffusionCatchArea(a, diffusion, 0), 0);
}

// A walk's diffusion coefficient is a quarter of what each further leg adds to E[R^2], once the
// walk has forgotten its start, per unit time.
TEST(Diffusion, IsTheSlopeOfTheMeanSquareDisplacement) {
    const StepMoments steps{3, 12};
    const long double interval = 60;
    const long double n = 1e6;
    for (const std::int32_t turnRange : {5, 30, 100}) {
        const TurnMoments turns = UniformTurnMoments(turnRange);
        const long double slope =
            ExpectedSquaredDisplacement(TurnAlgorithm::AheadBias, 1'000'001, steps, turns) -
            ExpectedSquaredDisplacement(TurnAlgorithm::AheadBias, 1'000'000, steps, turns);
        EXPECT_NEAR(AheadBiasDiffusion(steps, turns, interval) * 4 * interval, slope, 1e-6 * slope)
            << turnRange;
    }
    EXPECT_EQ(AheadBiasDiffusion(steps, UniformTurnMoments(0), interval), 0);
    // The random rule's headings barely favour any direction (their mean is 2.9e-5 long), so its
    // slope at a million legs is E[l^2] to within 2 n E[l]^2 rho^2, about 1.5e-2 of it here.
    const long double random =
        ExpectedSquaredDisplacement(TurnAlgorithm::RandomTurn, 1'000'001, steps, {}) -
        ExpectedSquaredDisplacement(TurnAlgorithm::RandomTurn, 1'000'000, steps, {});
    const long double rho = RandomHeadingResultant();
    EXPECT_NEAR(RandomRuleDiffusion(steps, interval) * 4 * interval,
                random - 2 * n * steps.mean * steps.mean * rho * rho, 1e-9 * random);
}

}  // namespace
}  // namespace ostrane::study
