// Soak times exactly as typed: their texts, their order, and the legs and swim counts of a soak,
// each checked against arithmetic done here independently, on whole numbers.
#include "study/models/soak_time.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "simulation/cell_plan.h"
#include "study/models/window_walk.h"

namespace ostrane::study {
namespace {

SoakTime Hours(std::string_view text) {
    const auto soak = SoakTime::OfText(text);
    EXPECT_TRUE(soak.has_value()) << text;
    return soak.value_or(SoakTime());
}

TEST(SoakTime, ReadsDecimalTextsExactlyAndWritesTheShortestText) {
    const struct {
        const char* typed;
        const char* text;
    } cases[] = {
        {"12", "12"},
        {"12.0", "12"},
        {"+012.500", "12.5"},
        {"0.7", "0.7"},
        {".7", "0.7"},
        {"7.", "7"},
        {"1.5E-2", "0.015"},
        {"1e3", "1000"},
        {"100000", "1e+05"},
        {"1000000", "1e+06"},
        {"0.001", "0.001"},
        {"0.0001", "1e-04"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"123456789012345678901234567890e10", "1.2345678901234567890123456789e+39"},
        {"0.70000000000000000001", "0.70000000000000000001"},
        {"0", "0"},
        {"0e5", "0"},
        {"1e+400", "1e+400"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hours(c.typed).Text(), c.text) << c.typed;
    }
}

TEST(SoakTime, RefusesWhatIsNotWhollyANonNegativeDecimal) {
    for (const char* text : {"", ".", "+", "-1", "-0", "1e", "1e+", "1x", " 1", "1 ", "0x1p3",
                             "1,5", "inf", "nan", "1.2.3", "e5"}) {
        EXPECT_FALSE(SoakTime::OfText(text).has_value()) << text;
    }
}

// The shortest text is std::to_chars's for every double, whose own digits it is given.
TEST(SoakTime, ItsTextIsStdToCharsTextForDoubles) {
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::exp(std::uniform_real_distribution<double>(-30, 60)(random));
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        const std::string expected(text, end);
        EXPECT_EQ(Hours(expected).Text(), expected);
    }
}

TEST(SoakTime, IsOrderedByValueHoweverItIsSpelled) {
    EXPECT_EQ(Hours("12"), Hours("12.000"));
    EXPECT_EQ(Hours("0.7"), Hours("7e-1"));
    EXPECT_LT(Hours("0.7"), Hours("0.70000001"));
    EXPECT_LT(Hours("0.70000001"), Hours("0.71"));
    EXPECT_LT(Hours("9.99"), Hours("10"));
    EXPECT_LT(Hours("0"), Hours("1e-300"));
    EXPECT_GT(Hours("1e+300"), Hours("999"));
    EXPECT_LT(Hours("0.01"), Hours("0.0100000000000000000001"));
}

// floor(D x 3600 / (interval x 10^k)) on whole numbers, for texts of at most 15 digits: what
// the soak time must give, computed here without it.
struct Exact {
    std::int64_t legs;
    std::int64_t swimCount;  // rounded, ties to even
};

Exact ExactLegs(std::int64_t digits, int decimals, std::int32_t interval) {
    __int128 over = interval;
    for (int i = 0; i < decimals; ++i) {
        over *= 10;
    }
    const __int128 seconds = static_cast<__int128>(digits) * 3600;
    const auto legs = static_cast<std::int64_t>(seconds / over);
    const __int128 twice = 2 * (seconds % over);
    const bool up = twice > over || (twice == over && legs % 2 == 1);
    return {legs, legs + (up ? 1 : 0)};
}

TEST(SoakLegs, AreTheExactQuotientTruncatedAndRounded) {
    std::mt19937_64 random(9);
    for (int i = 0; i < 50000; ++i) {
        const auto digits = static_cast<std::int64_t>(random() % 1'000'000'000'000'000);
        const int decimals = static_cast<int>(random() % 12);
        const auto interval = static_cast<std::int32_t>(2 + random() % 28799);
        // The digits with a point `decimals` places from their end, and a 0 before it at least.
        const std::string whole = std::to_string(digits);
        const auto places = static_cast<std::size_t>(decimals);
        const std::string padded =
            std::string(whole.size() <= places ? places + 1 - whole.size() : 0, '0') + whole;
        const std::string text = places == 0 ? padded
                                             : padded.substr(0, padded.size() - places) + "." +
                                                   padded.substr(padded.size() - places);
        const Exact exact = ExactLegs(digits, decimals, interval);
        const SoakLegs legs = LegsAndSwimCount(Hours(text), interval);
        if (exact.swimCount > kMostLegs) {
            EXPECT_TRUE(legs.beyond) << text << " at " << interval;
            continue;
        }
        EXPECT_FALSE(legs.beyond) << text << " at " << interval;
        EXPECT_EQ(legs.legs, exact.legs) << text << " at " << interval;
        EXPECT_EQ(legs.swimCount, exact.swimCount) << text << " at " << interval;
    }
}

TEST(SoakLegs, TakeTheHoursAsTypedWhereSinglePrecisionLosesALeg) {
    const struct {
        const char* hours;
        std::int32_t interval;
        std::int64_t legs;
        std::int64_t swimCount;
    } cases[] = {
        {"0.7", 60, 42, 42},    // the single nearest 0.7 gives 41
        {"0.02", 72, 1, 1},     // and 0.02's 71.9999983906746 s give none
        {"12", 120, 360, 360},  //
        {"0.0125", 90, 0, 0},   // half a leg rounds to the even 0
        {"0.0375", 90, 1, 2},   // one and a half to the even 2
        {"2147483647", 3600, 2147483647, 2147483647},
        {"2147483647.4", 3600, 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        const SoakLegs legs = LegsAndSwimCount(Hours(c.hours), c.interval);
        EXPECT_FALSE(legs.beyond) << c.hours;
        EXPECT_EQ(legs.legs, c.legs) << c.hours;
        EXPECT_EQ(legs.swimCount, c.swimCount) << c.hours;
    }
    // Past 32 bits, as a track or as a swim count.
    for (const char* hours : {"2147483648", "2147483647.5", "1e10", "1e40", "1e999999"}) {
        EXPECT_TRUE(LegsAndSwimCount(Hours(hours), 3600).beyond) << hours;
    }
    // Every tenth of an hour from 0.1 to 48 at 60 s: 6 legs a tenth.
    for (int tenths = 1; tenths <= 480; ++tenths) {
        const std::string hours = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        EXPECT_EQ(LegsOfSoak(Hours(hours), 60), 6 * tenths) << hours;
    }
    EXPECT_THROW(LegsOfSoak(Hours("0.5"), 3600), LegsOutOfRange);
    EXPECT_THROW(LegsOfSoak(Hours("1e8"), 120), LegsOutOfRange);
}

// A soak time that is a single, as the window holds its own, gives the window's legs, swim count
// and result to the bit.
TEST(SoakLegs, OfASingleAreTheWindowsOwn) {
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i) {
        RunParameters p;
        p.SoakHrs = std::uniform_real_distribution<float>(0.01f, 2000.0f)(random);
        p.TurnInt = std::uniform_int_distribution<std::int32_t>(2, 28800)(random);
        p.Speed = std::uniform_real_distribution<float>(0.01f, 5.0f)(random);
        p.NofTrials = 100;
        const SoakTime soak = SoakTime::OfSingle(p.SoakHrs);
        EXPECT_EQ(soak.Single(), p.SoakHrs);
        EXPECT_EQ(soak.Seconds(), static_cast<long double>(p.SoakHrs) * 3600);
        if (static_cast<long double>(p.SoakHrs) * 3600 < p.TurnInt) {
            continue;
        }
        EXPECT_EQ(LegsOfSoak(soak, p.TurnInt), LegCount(p)) << p.SoakHrs << " at " << p.TurnInt;
        const long double sum = std::uniform_real_distribution<double>(0, 1e9)(random);
        const CellResult window = FormCellResult(p, sum);
        const CellResult study = SweepCellResult(p, soak, sum);
        EXPECT_EQ(study.SwimCount, window.SwimCount);
        EXPECT_EQ(study.SoakHrs, window.SoakHrs);
        EXPECT_EQ(study.DMG, window.DMG);
    }
}

}  // namespace
}  // namespace ostrane::study
