// The trap's theory against computations of its own: the straight track's catch angle against the
// geometry of a segment and a disc, its effective area against 2aL, and the diffusion limit
// against the inverse Laplace transform of the flux into an absorbing disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "diffusion_limit.h"
#include "study/models/behavioural_states.h"
#include "study/models/switching_theory.h"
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

// The switching walk's long-run diffusion of the ahead bias: one state is the single walk's; two
// states meet the fixed point a (I - P C) = pi M1 solved here by Cramer's rule, beside its slope
// pi . m2 + 2 a P C . m1; and every model meets the slope of the recursion's E[R^2] over legs
// long after the chain has forgotten its start (three legs at a time, for the periodic chain).
struct SwitchingCase {
    const char* name;
    std::vector<StateMoments> states;
    std::vector<long double> transitions;
};

void PrintTo(const SwitchingCase& c, std::ostream* out) {
    *out << c.name;
}

class SwitchingDiffusion : public testing::TestWithParam<SwitchingCase> {};

TEST_P(SwitchingDiffusion, IsTheSlopeOfTheSwitchingWalksMeanSquare) {
    const SwitchingCase& c = GetParam();
    const long double interval = 90;
    const std::optional<long double> d =
        SwitchingAheadBiasDiffusion(c.states, c.transitions, interval);
    ASSERT_TRUE(d.has_value());
    const std::vector<long double> initial = StationaryDistribution(c.transitions, c.states.size());
    constexpr std::int64_t kLegs = 3'000'000;
    const std::int64_t counts[] = {kLegs, kLegs + 3};
    const std::vector<long double> squares = SwitchingSquaredDisplacements(
        TurnAlgorithm::AheadBias, counts, c.states, c.transitions, initial);
    const long double slope = (squares[1] - squares[0]) / 3;
    EXPECT_NEAR(*d * 4 * interval, slope, 1e-9L * slope);
}

TEST(SwitchingDiffusion, OfTwoStatesSolvesItsFixedPoint) {
    const std::vector<StateMoments> states{{{2, 7}, UniformTurnMoments(40)},
                                           {{15, 400}, {0.9L, 0.1L}}};
    const long double p12 = 0.05L;
    const long double p21 = 0.2L;
    const std::vector<long double> p{1 - p12, p12, p21, 1 - p21};
    const long double pi1 = p21 / (p12 + p21);
    const long double pi2 = p12 / (p12 + p21);
    const long double c1 = states[0].turns.c;
    const long double c2 = states[1].turns.c;
    // a (I - P C) = (pi1 m1, pi2 m2), with I - P C = [[A, B], [C', D]].
    const long double A = 1 - p[0] * c1;
    const long double B = -p[1] * c2;
    const long double Cc = -p[2] * c1;
    const long double D = 1 - p[3] * c2;
    const long double r1 = pi1 * states[0].steps.mean;
    const long double r2 = pi2 * states[1].steps.mean;
    const long double det = A * D - B * Cc;
    const long double a1 = (r1 * D - r2 * Cc) / det;
    const long double a2 = (r2 * A - r1 * B) / det;
    const long double b1 = (a1 * p[0] + a2 * p[2]) * c1;
    const long double b2 = (a1 * p[1] + a2 * p[3]) * c2;
    const long double perLeg = pi1 * states[0].steps.meanSquare + pi2 * states[1].steps.meanSquare +
                               2 * (b1 * states[0].steps.mean + b2 * states[1].steps.mean);
    const long double interval = 60;
    EXPECT_NEAR(*SwitchingAheadBiasDiffusion(states, p, interval), perLeg / (4 * interval),
                1e-15L * perLeg / interval);
}

TEST(SwitchingDiffusion, OfOneStateIsTheSingleWalks) {
    for (const TurnMoments& turns :
         {UniformTurnMoments(30), TurnMoments{0.999L, 0.001L}, TurnMoments{0, 1}}) {
        const StepMoments steps{4, 20};
        const std::vector<StateMoments> one{{steps, turns}};
        EXPECT_NEAR(*SwitchingAheadBiasDiffusion(one, std::vector<long double>{1}, 120),
                    AheadBiasDiffusion(steps, turns, 120),
                    1e-17L * AheadBiasDiffusion(steps, turns, 120));
    }
}

// A chain that settles in a state that never turns swims straight lines at long times.
TEST(SwitchingDiffusion, IsNoneWhereTheClosedClassNeverTurns) {
    const std::vector<StateMoments> states{{{2, 7}, UniformTurnMoments(40)},
                                           {{5, 25}, UniformTurnMoments(0)}};
    EXPECT_FALSE(SwitchingAheadBiasDiffusion(states, std::vector<long double>{0.9L, 0.1L, 0, 1}, 60)
                     .has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Models, SwitchingDiffusion,
    testing::Values(SwitchingCase{"two_states",
                                  {{{3, 12}, UniformTurnMoments(30)}, {{20, 800}, {0.8L, 0.2L}}},
                                  {0.7L, 0.3L, 0.2L, 0.8L}},
                    SwitchingCase{"three_states",
                                  {{{0.5L, 0.25L}, UniformTurnMoments(80)},
                                   {{6, 72}, {0.6L, 0.4L}},
                                   {{25, 900}, {0.95L, 0.05L}}},
                                  {0.7L, 0.2L, 0.1L, 0.15L, 0.7L, 0.15L, 0.05L, 0.25L, 0.7L}},
                    // A state left once in a thousand legs.
                    SwitchingCase{"nearly_absorbing",
                                  {{{1, 1}, UniformTurnMoments(20)}, {{10, 150}, {0.3L, 0.7L}}},
                                  {0.999L, 0.001L, 0.02L, 0.98L}},
                    // Round three states, one that never turns among them.
                    SwitchingCase{
                        "periodic",
                        {{{1, 1}, {0.9L, 0.1L}}, {{5, 50}, {0.2L, 0.8L}}, {{3, 9}, {1, 0}}},
                        {0, 1, 0, 0, 0, 1, 1, 0, 0}}),
    [](const testing::TestParamInfo<SwitchingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ostrane::study
