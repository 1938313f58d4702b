#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_fixture.h"
#include "simulation/random_source.h"
#include "simulation/results_file.h"
#include "simulation/sweep.h"
#include "sweep_fakes.h"

namespace ostrane::batch {
namespace {

namespace fs = std::filesystem;

class BatchTest : public BatchFixture {
protected:
    // Runs a command line that writes its results file into the test's directory.
    int Run(std::vector<std::string> words) {
        words.insert(words.begin(), {"--output", output_});
        return Invoke(words);
    }

    std::string output_ = Path("DmgOut.txt");
};

TEST_F(BatchTest, TheSameSeedGivesTheSameFileAndAnotherSeedAnother) {
    ASSERT_EQ(Run({"--seed", "17", "--trials", "5"}), kExitDone);
    const std::string first = ReadAll(output_);
    ASSERT_EQ(Run({"--seed", "17", "--trials", "5"}), kExitDone);
    EXPECT_EQ(ReadAll(output_), first);
    ASSERT_EQ(Run({"--seed", "18", "--trials", "5"}), kExitDone);
    EXPECT_NE(ReadAll(output_), first);
}

TEST_F(BatchTest, AnyNumberOfThreadsWritesTheSameBytes) {
    for (const char* algorithm : {"random", "ahead", "directional"}) {
        std::vector<std::string> files;
        std::vector<std::string> tables;
        for (const char* threads : {"1", "2", "3"}) {
            // Three blocks a cell, of 72 to 96 legs a track.
            ASSERT_EQ(Run({"--seed", "8", "--trials", "700", "--turn-interval", "600",
                           "--algorithm", algorithm, "--threads", threads}),
                      kExitDone);
            files.push_back(ReadAll(output_));
            tables.push_back(out_.str());
        }
        EXPECT_EQ(files[1], files[0]) << algorithm;
        EXPECT_EQ(files[2], files[0]) << algorithm;
        EXPECT_EQ(tables[1], tables[0]) << algorithm;
        EXPECT_EQ(tables[2], tables[0]) << algorithm;
    }
}

TEST_F(BatchTest, ADrawnSeedIsPrintedAndRepeatsTheStudy) {
    ASSERT_EQ(Run({"--trials", "3"}), kExitDone);
    const std::string table = out_.str();
    ASSERT_TRUE(table.starts_with("Seed ")) << table;
    const std::string seed = table.substr(5, table.find('\n') - 5);
    const std::string file = ReadAll(output_);
    ASSERT_EQ(Run({"--trials", "3", "--seed", seed}), kExitDone);
    EXPECT_EQ(ReadAll(output_), file);
    EXPECT_EQ(out_.str(), table);
}

// Legs of 10^38 m, beyond single precision, are swum in double like any other: DMG is a ratio.
TEST_F(BatchTest, LegsBeyondSinglePrecisionAreSwum) {
    EXPECT_EQ(Run({"--seed", "1", "--trials", "2", "--speed", "3.8e33", "--turn-interval", "28800",
                   "--algorithm", "directional", "--threads", "2"}),
              kExitDone)
        << err_.str();
    const std::string file = ReadAll(output_);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 16) << file;
    EXPECT_NE(file.find("\r\n2,2,16,0,1\r\n"), std::string::npos) << file;
}

TEST_F(BatchTest, AMillionOneLegTracksGiveTheLegOverTheNominalPath) {
    ASSERT_EQ(Run({"--seed", "3", "--turn-interval", "28800", "--algorithm", "ahead", "--trials",
                   "1000000"}),
              kExitDone);
    std::istringstream file(ReadAll(output_));
    std::vector<double> dmg;
    for (std::string line; std::getline(file, line);) {
        dmg.push_back(std::atof(line.substr(line.rfind(',') + 1).c_str()));
    }
    ASSERT_EQ(dmg.size(), 16u);
    for (int cell = 1; cell <= 5; ++cell) {
        EXPECT_NEAR(dmg[cell], 2.0 / 3, 2.0 / 3 * 1e-6) << "12-hour cell " << cell;
        EXPECT_NEAR(dmg[cell + 5], 4.0 / 7, 4.0 / 7 * 1e-6) << "14-hour cell " << cell;
    }
}

TEST(DerivedSeeds, ThePassesOfARunGetDifferentStreams) {
    DerivedSeeds seeds(42);
    MersenneRandom random(seeds);
    std::set<std::vector<int>> streams;
    for (int pass = 0; pass < 3; ++pass) {
        random.Reseed();
        std::vector<int> draws;
        for (int i = 0; i < 20; ++i) {
            draws.push_back(random.RandomBelow(6283));
        }
        streams.insert(draws);
    }
    EXPECT_EQ(streams.size(), 3u);
}

TEST_F(BatchTest, PrintsARowPerCellWithItsStandardError) {
    ASSERT_EQ(Run({"--seed", "3", "--trials", "10", "--turn-interval", "28800"}), kExitDone);
    std::istringstream table(out_.str());
    std::vector<std::string> rows;
    for (std::string row; std::getline(table, row);) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows[0], "Seed 3");
    EXPECT_EQ(rows[2], "Set 1 of 1: ahead, speed 2 m/s, turn interval 28800 s");
    rows.erase(rows.begin(), rows.begin() + 3);
    EXPECT_EQ(rows[0],
              "SoakHrs  TurnRange  SwimCount  DMG                SE        RMS         RMS theory");
    EXPECT_EQ(rows[1].substr(0, 31), "12       0          2          ");
    EXPECT_EQ(rows[15].substr(0, 31), "16       40         2          ");
    // One-leg tracks all swim the leg length, so the 12-hour cells scatter by rounding only.
    std::istringstream first(rows[1]);
    std::string soak, range, count, dmg;
    double error = 1;
    double rms = 0;
    double theory = 1;
    first >> soak >> range >> count >> dmg >> error >> rms >> theory;
    EXPECT_LT(error, 1e-6);
    // One leg of 57600 m over a nominal path of 86400 m, as swum and in theory.
    EXPECT_NEAR(rms, 2.0 / 3, 1e-6);
    EXPECT_NEAR(theory, 2.0 / 3, 1e-6);
    std::istringstream last(rows[15]);
    last >> soak >> range >> count >> dmg >> error;
    EXPECT_GT(error, 1e-3);
}

// Values at the edges of the window's ranges run as typed, and nothing is said about them.
TEST_F(BatchTest, ValuesInRangeRunAsTyped) {
    ASSERT_EQ(Run({"--seed", "9007199254740991", "--trials", "+2", "--turn-interval", "+0002",
                   "--bias", "-90", "--speed", "0.01", "--soak-hours", "0.011", "--turn-ranges",
                   "0", "--algorithm", "directional", "--csv", Path("edges.csv")}),
              kExitDone);
    EXPECT_EQ(err_.str(), "");
    const std::string csv = ReadAll(Path("edges.csv"));
    EXPECT_NE(csv.find("\r\ndirectional,0.01,2,-90,0.011,0,2,9007199254740991,19,20,"),
              std::string::npos)
        << csv;
    ASSERT_EQ(Run({"--seed", "1", "--trials", "2", "--turn-interval", "28800", "--bias", "359",
                   "--soak-hours", "8", "--csv", Path("edges.csv")}),
              kExitDone);
    EXPECT_NE(ReadAll(Path("edges.csv")).find("\r\nahead,2,28800,359,8,0,2,1,1,1,"),
              std::string::npos);
}

struct RefusedCase {
    std::vector<std::string> words;
    const char* message;
};

class RefusedTest : public BatchTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, RefusesWithoutTouchingTheFile) {
    std::ofstream(output_) << "kept";
    EXPECT_EQ(Run(GetParam().words), kExitRefused);
    EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
    EXPECT_EQ(ReadAll(output_), "kept");
    EXPECT_EQ(out_.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedTest,
    testing::Values(
        RefusedCase{{"--speed", "2.5x"}, "--speed: \"2.5x\" is not a number"},
        RefusedCase{{"--speed", "1,,5"}, "--speed: \"\" is not a number"},
        RefusedCase{{"--speed", ""}, "--speed: \"\" is not a number"},
        RefusedCase{{"--speed", "."}, "--speed: \".\" is not a number"},
        RefusedCase{{"--speed", "1e"}, "--speed: \"1e\" is not a number"},
        RefusedCase{{"--trials", "12x"}, "--trials: \"12x\" is not a whole number"},
        RefusedCase{{"--trials", "$FF"}, "--trials: \"$FF\" is not a whole number"},
        RefusedCase{{"--turn-interval", "2.5"}, "\"2.5\" is not a whole number"},
        RefusedCase{{"--bias", "99999999999"}, "\"99999999999\" is not a whole number"},
        RefusedCase{{"--bias"}, "--bias: missing value"},
        RefusedCase{{"--trials", "--quiet"}, "--trials: missing value"},
        RefusedCase{{"--frobnicate"}, "unknown option \"--frobnicate\""},
        RefusedCase{{"extra"}, "unknown option \"extra\""},
        RefusedCase{{"--quiet=yes"}, "--quiet takes no value"},
        RefusedCase{{"--algorithm", "spiral"}, "unknown algorithm \"spiral\""},
        RefusedCase{{"--threads", "0"}, "--threads: \"0\" is not a whole number from 1 to 4096"},
        RefusedCase{{"--shard", "2/2", "--partial", "p", "--seed", "1"},
                    "--shard: \"2\" is not a whole number from 0 to 1"},
        RefusedCase{{"--shard", "1/3", "--partial", "p"}, "a sharded study needs --seed"},
        RefusedCase{{"--shard", "1/3"}, "a shard needs --partial PATH"},
        RefusedCase{{"--partial", "p"}, "only a shard (--shard K/N) writes one"},
        RefusedCase{{"--soak-hours", "0.5", "--turn-interval", "3600"},
                    "soak hours 0.5 with turn interval 3600 s give no whole leg"},
        RefusedCase{{"--speed", "1,2"}, "this study has 2; use --csv"}));

// A value that the settings window would bring into range is refused with its range, whole:
// the study runs the values typed or nothing.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, RefusedTest,
    testing::Values(
        RefusedCase{{"--speed", "0,5"},
                    "ostrane-batch: --speed: \"0\" is out of range: a speed is 0.01 m/s or more. "
                    "Lists are comma-separated, and the decimal point is \".\": \"0,5\" is the "
                    "two values 0 and 5\n"},
        RefusedCase{{"--speed", "2,0.001"},
                    "ostrane-batch: --speed: \"0.001\" is out of range: a speed is 0.01 m/s or "
                    "more\n"},
        RefusedCase{{"--speed=9e99"},
                    "--speed: \"9e99\" is out of range: Floating point overflow (single "
                    "precision holds up to 3.40282346638529E38)\n"},
        RefusedCase{{"--soak-hours", "0.01"},
                    "--soak-hours: \"0.01\" is out of range: a soak time is more than 0.01 "
                    "hours\n"},
        RefusedCase{{"--soak-hours", "12,0"},
                    "--soak-hours: \"0\" is out of range: a soak time is more than 0.01 hours. "
                    "Lists are comma-separated, and the decimal point is \".\": \"12,0\" is the "
                    "two values 12 and 0\n"},
        RefusedCase{{"--soak-hours", "-3"}, "\"-3\" is out of range: a soak time is more than"},
        RefusedCase{{"--soak-hours", "1e99"},
                    "--soak-hours: soak hours 1e+99 with turn interval 120 s give more than "},
        RefusedCase{{"--turn-interval", "1"},
                    "--turn-interval: \"1\" is out of range: a turn interval is 2 to 28800 s\n"},
        RefusedCase{{"--turn-interval", "120,28801"}, "\"28801\" is out of range"},
        RefusedCase{{"--bias", "45,360"},
                    "--bias: \"360\" is out of range: a bias is at most 359 degrees. Lists are "
                    "comma-separated"},
        RefusedCase{{"--turn-ranges", "0,101"},
                    "--turn-ranges: \"101\" is not a whole number from 0 to 100. Lists are"},
        RefusedCase{{"--turn-ranges", "-1"},
                    "--turn-ranges: \"-1\" is not a whole number from 0 to 100"},
        RefusedCase{{"--trials", "0"},
                    "--trials: \"0\" is not a whole number from 2 to 9007199254740991"},
        RefusedCase{{"--trials", "-5"}, "--trials: \"-5\" is not a whole number from 2 to"},
        RefusedCase{{"--seed", "9007199254740992"},
                    "--seed: \"9007199254740992\" is not a whole number from 0 to "
                    "9007199254740991"},
        RefusedCase{{"--seed", "-1"}, "--seed: \"-1\" is not a whole number from 0 to"}));

TEST(HelpText, NamesEveryOptionWithItsDefault) {
    const std::string help = HelpText();
    for (const char* expected :
         {"--speed", "default 2.0", "--turn-interval", "default 120", "--bias", "default 45",
          "--trials", "default 100", "--algorithm", "default ahead", "--output", "DmgOut.txt",
          "--seed", "--quiet", "--help", "--version", "--check",
          // What DMG is, and which way the bias is measured.
          "DMG, a cell's result, is the mean net displacement",
          "measured in degrees from the +y axis\ntowards the +x axis: 0 is +y, 90 is +x"}) {
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace ostrane::batch
