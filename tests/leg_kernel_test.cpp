// The leg kernel against the extended computation leg by leg: the same singles for every rule, on
// ordinary tracks, on far-drifted headings, and on positions built to sit on and next to the
// midpoints between singles, where the double-precision path must step aside.
#include "simulation/leg_kernel.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "simulation/fast_sincos.h"
#include "simulation/random_source.h"
#include "simulation/reference_track.h"
#include "simulation/sin_cos.h"
#include "sweep_fakes.h"

namespace ostrane {
namespace {

using testing_fakes::FixedSeeds;

struct Position {
    float x;
    float y;
    bool operator==(const Position& other) const {
        return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(other.x) &&
               std::bit_cast<std::uint32_t>(y) == std::bit_cast<std::uint32_t>(other.y);
    }
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << '(' << std::hexfloat << p.x << ", " << p.y << ')' << std::defaultfloat;
}

struct Swum {
    std::vector<Position> legs;
    long double displacement = 0;
};

Swum Reference(const LegPlan& plan, float heading, std::uint32_t seed) {
    FixedSeeds seeds(seed);
    MersenneRandom random(seeds);
    random.Reseed();
    SerialDraws draws(random);
    Swum swum;
    swum.displacement = SwimReferenceTrack(plan, heading, draws, [&](float x, float y) {
        swum.legs.push_back({x, y});
    });
    return swum;
}

Swum Kernel(const LegPlan& plan, float heading, std::uint32_t seed, KernelCounts& counts) {
    FixedSeeds seeds(seed);
    MersenneRandom random(seeds);
    random.Reseed();
    SerialDraws draws(random);
    Swum swum;
    const LegKernel kernel(plan);
    swum.displacement = kernel.Swim(
        heading, draws,
        [&](float x, float y) {
            swum.legs.push_back({x, y});
        },
        counts);
    return swum;
}

void ExpectSameTrack(const Swum& kernel, const Swum& reference, const std::string& what) {
    ASSERT_EQ(kernel.legs.size(), reference.legs.size()) << what;
    for (std::size_t leg = 0; leg < reference.legs.size(); ++leg) {
        ASSERT_EQ(kernel.legs[leg], reference.legs[leg]) << what << ", leg " << leg;
    }
    EXPECT_EQ(kernel.displacement, reference.displacement) << what;
}

struct TrackCase {
    const char* name;
    LegPlan plan;
    float heading;  // the initial heading
};

constexpr TurnAlgorithm kRandom = TurnAlgorithm::RandomTurn;
constexpr TurnAlgorithm kAhead = TurnAlgorithm::AheadBias;
constexpr TurnAlgorithm kDirectional = TurnAlgorithm::DirectionalBias;

const TrackCase kTracks[] = {
    {"RandomDefault", {kRandom, 360, 240, 86400, 0.785398185f, 20}, 1.5f},
    {"AheadDefault", {kAhead, 480, 240, 115200, 0.785398185f, 40}, 3.1f},
    {"AheadWide", {kAhead, 1000, 14, 14000, 0, 100}, 0.5f},
    {"DirectionalDefault", {kDirectional, 420, 240, 100800, 0.785398185f, 30}, 2},
    {"DirectionalFarBias", {kDirectional, 300, 7.5f, 2250, -3.7e7f, 100}, 0},
    {"SmallestLegs", {kAhead, 2000, 0.0199999996f, 40, 0, 40}, 6},
    {"HugeLegs", {kRandom, 3, 1e36f, 3e36f, 0, 0}, 0},
    {"TurnRangeZero", {kAhead, 200, 3, 600, 0, 0}, 4},
    {"NegativeTurnRange", {kDirectional, 200, 3, 600, 1, -5}, 4},
    // Ahead-bias headings drift without bound below zero; these start far down.
    {"AheadDriftedFar", {kAhead, 500, 120, 60000, 0, 40}, -12345.678f},
    {"AheadBeyondFastHeadings", {kAhead, 300, 120, 36000, 0, 40}, -3.3e6f},
    {"AheadVeryFar", {kAhead, 100, 120, 12000, 0, 10}, -7e18f},
};

class KernelTrackTest : public testing::TestWithParam<TrackCase> {};

TEST_P(KernelTrackTest, GivesTheReferenceTrack) {
    for (std::uint32_t seed : {1u, 77u, 300u, 4096u}) {
        KernelCounts counts;
        const Swum kernel = Kernel(GetParam().plan, GetParam().heading, seed, counts);
        ExpectSameTrack(kernel, Reference(GetParam().plan, GetParam().heading, seed),
                        "seed " + std::to_string(seed));
        EXPECT_EQ(counts.legs, GetParam().plan.legCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, KernelTrackTest, testing::ValuesIn(kTracks),
                         [](const testing::TestParamInfo<TrackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KernelFallback, HeadingsBeyondTheFastDomainTakeTheExtendedPath) {
    KernelCounts counts;
    Kernel({kAhead, 50, 120, 6000, 0, 0}, -3.3e6f, 5, counts);
    EXPECT_EQ(counts.exactLegs, 50);
}

// Heading 0 moves y by exactly the leg length. From 2^24, where singles are 2 apart, a leg of 1
// or 3 ends exactly on a midpoint, which goes to the even single; the double path cannot tell a
// tie from its neighbours and must leave it to the extended one.
TEST(KernelFallback, PositionsOnAMidpointTieToEven) {
    struct Tie {
        float legLength;
        float expectedY;
    };
    for (const Tie tie : {Tie{1, 0x1p24f}, Tie{3, 0x1p24f + 4}, Tie{5, 0x1p24f + 4}}) {
        for (TurnAlgorithm algo : {kRandom, kAhead, kDirectional}) {
            const LegPlan plan{algo, 1, tie.legLength, 0x1p24f, 0, 0};
            testing_fakes::ScriptedRandom zeros;  // every draw 0: heading 0
            SerialDraws draws(zeros);
            const LegKernel kernel(plan);
            KernelCounts counts;
            float y = 0;
            kernel.Swim(
                0, draws, [&](float, float endY) { y = endY; }, counts);
            EXPECT_EQ(y, tie.expectedY) << "leg " << tie.legLength;
            EXPECT_EQ(counts.exactLegs, 1) << "leg " << tie.legLength;
        }
    }
}

// Positions built to end next to a midpoint: from x = 2^24 a leg whose sine times its length is
// within a hair of an odd number ends that close to the midpoint between two singles. The leg
// lengths run through the singles around 1 / |sin h|, so the distances to the midpoint scatter
// on both sides of it, down to below an ulp of extended.
TEST(KernelFallback, PositionsNextToMidpointsMatchTheExtendedComputation) {
    std::mt19937 generator(2027);
    std::uniform_real_distribution<float> headings(-3000, 6);  // below 2 pi: never reduced
    int exactLegs = 0;
    int cases = 0;
    for (int i = 0; i < 400; ++i) {
        const float h = i % 4 == 0 ? std::nearbyint(headings(generator) / 1.5707963f) * 1.5707963f
                                   : headings(generator);
        const SineCosine sc = SinCos(h);
        for (int odd : {1, 3, 7}) {
            float length = static_cast<float>(odd / std::fabs(sc.sine));
            if (!std::isfinite(length) || length > 1e6f) {
                continue;
            }
            for (int step = 0; step < 16; ++step) {
                length = std::nextafter(length, step < 8 ? 0.0f : 1e9f);
                const LegPlan plan{kAhead, 1, length, 0x1p24f, 0, 0};
                KernelCounts counts;
                const Swum kernel = Kernel(plan, h, 1, counts);
                const float x = StoreSingle(sc.sine * length + plan.origin);
                const float y = StoreSingle(sc.cosine * length + plan.origin);
                ASSERT_EQ(kernel.legs[0], (Position{x, y})) << "h " << h << ", L " << length;
                exactLegs += static_cast<int>(counts.exactLegs);
                ++cases;
            }
        }
    }
    // Some of these positions are too close to call in double: the test reached the boundary.
    EXPECT_GT(exactLegs, 0);
    EXPECT_LT(exactLegs, cases);
}

// Turns built to put the heading on and next to the midpoints around 1, 2 and 0.5: the turn in
// double must step aside, for extended to decide the ties. Around 2 pi, where AheadBias brings a
// heading down, it decides, and agrees with the extended turn.
TEST(AheadBiasTurn, AgreesWithTheExtendedTurnOrStepsAsideOnAndNextToMidpoints) {
    int decided = 0;
    int undecided = 0;
    const auto check = [&](float heading, long double turn) {
        float next = 0;
        if (AheadBiasTurn(heading, static_cast<double>(turn), next)) {
            EXPECT_EQ(next, AheadBiasHeading(heading, turn))
                << std::hexfloat << heading << " + " << turn;
            ++decided;
        } else {
            ++undecided;
        }
    };
    for (const long double offset : {0.0L, 0x1p-60L, 0x1p-64L, 0x1p-70L, 0x1p-80L}) {
        for (const float heading : {1.0f, 2.0f, 0.5f}) {
            for (const long double turn :
                 {0x1p-24L + offset, 0x1p-24L - offset, -0x1p-25L + offset, -0x1p-25L - offset}) {
                check(heading, turn * heading);
            }
        }
    }
    // Within 2^-60 of a midpoint every one is for the extended path.
    EXPECT_EQ(decided, 0);
    EXPECT_EQ(undecided, 60);
    std::vector<float> aroundTwoPi{6.2831850f};
    for (int i = 0; i < 6; ++i) {
        aroundTwoPi.push_back(std::nextafter(aroundTwoPi.back(), 7.0f));
    }
    for (const float heading : aroundTwoPi) {
        for (const long double turn : {0.0L, -0.0L, 1e-7L, -1e-7L, 3e-7L}) {
            check(heading, turn);
        }
    }
    EXPECT_GT(decided, 0);
}

// The bound rests on two error models: fsincos within 2^-61 + |h| 2^-64 of the true value, and
// SLEEF within 1.0 ulp of double. Both are checked here against quad precision, on headings
// across the whole fast domain and packed near the multiples of pi / 2, where argument
// reduction loses most.
TEST(KernelErrorModel, FsincosAndSleefStayWithinTheirBounds) {
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> headings;
    for (int i = 0; i < 4096; ++i) {
        const float magnitude = std::ldexp(1.0f, static_cast<int>(unit(generator) * 21));
        float h = (unit(generator) * 2 - 1) * magnitude;
        if (i % 2 == 0) {
            const float quarter = std::nearbyint(h / 1.57079637f);
            h = static_cast<float>(quarter * (std::numbers::pi_v<long double> / 2));
        }
        headings.push_back(h);
    }
    std::vector<double> sines(headings.size());
    std::vector<double> cosines(headings.size());
    SinCosDoubles(headings.data(), sines.data(), cosines.data(), headings.size());
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const float h = headings[i];
        const __float128 trueSine = sinq(h);
        const __float128 trueCosine = cosq(h);
        const SineCosine x87 = SinCos(h);
        const long double x87Bound = 0x1p-61L + std::fabs(h) * 0x1p-64L;
        EXPECT_LE(std::fabs(static_cast<long double>(x87.sine - trueSine)), x87Bound) << h;
        EXPECT_LE(std::fabs(static_cast<long double>(x87.cosine - trueCosine)), x87Bound) << h;
        const auto ulp = [](__float128 v) {
            return fabsq(v) < DBL_MIN ? DBL_TRUE_MIN
                                      : std::ldexp(1.0, std::ilogb(static_cast<double>(v)) - 52);
        };
        EXPECT_LE(std::fabs(static_cast<double>(sines[i] - trueSine)), ulp(trueSine)) << h;
        EXPECT_LE(std::fabs(static_cast<double>(cosines[i] - trueCosine)), ulp(trueCosine)) << h;
    }
}

// Many legs of every rule against the reference. OSTRANE_KERNEL_LEGS raises the count for a long
// soak (hundreds of millions of legs); the suite keeps it short.
TEST(KernelSoak, ManyLegsOfEveryRuleMatchTheReference) {
    const char* setting = std::getenv("OSTRANE_KERNEL_LEGS");
    const std::int64_t legs = setting != nullptr ? std::atoll(setting) : 600000;
    std::int64_t exactLegs = 0;
    std::int64_t swum = 0;
    std::uint32_t seed = 1;
    for (std::int64_t done = 0; done < legs; ++seed) {
        const TurnAlgorithm algo = static_cast<TurnAlgorithm>(seed % 3);
        const LegPlan plan{algo,
                           2000,
                           120,
                           240000,
                           static_cast<float>(seed % 360) * 0.0174533f,
                           static_cast<std::int32_t>(seed % 101)};
        KernelCounts counts;
        const float heading = static_cast<float>(seed % 7);
        const Swum kernel = Kernel(plan, heading, seed, counts);
        ASSERT_EQ(kernel.legs, Reference(plan, heading, seed).legs) << "seed " << seed;
        exactLegs += counts.exactLegs;
        swum += counts.legs;
        done += counts.legs;
    }
    RecordProperty("legs", std::to_string(swum));
    RecordProperty("exact_legs", std::to_string(exactLegs));
}

}  // namespace
}  // namespace ostrane
