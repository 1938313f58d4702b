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
    EXPECT_EQ(rows[2], "Set 1 of 1: ahead, speed 2 m/s, turn interval 28800 s, bias 45 deg");
    rows.erase(rows.begin(), rows.begin() + 3);
    EXPECT_EQ(rows[0], "SoakHrs  TurnRange  SwimCount  DMG                SE");
    EXPECT_EQ(rows[1].substr(0, 31), "12       0          2          ");
    EXPECT_EQ(rows[15].substr(0, 31), "16       40         2          ");
    // One-leg tracks all swim the leg length, so the 12-hour cells scatter by rounding only.
    std::istringstream first(rows[1]);
    std::string soak, range, count, dmg;
    double error = 1;
    first >> soak >> range >> count >> dmg >> error;
    EXPECT_LT(error, 1e-6);
    std::istringstream last(rows[15]);
    last >> soak >> range >> count >> dmg >> error;
    EXPECT_GT(error, 1e-3);
}

TEST_F(BatchTest, AClampedValueRunsWithTheClampedValueAndWarns) {
    ASSERT_EQ(Run({"--seed", "1", "--trials", "2", "--turn-interval", "1", "--bias", "400",
                   "--speed", "0.001"}),
              kExitDone);
    const std::string warnings = err_.str();
    EXPECT_NE(warnings.find("--turn-interval 1 is out of range; using 2"), std::string::npos);
    EXPECT_NE(warnings.find("--bias 400 is out of range; using 0"), std::string::npos);
    EXPECT_NE(warnings.find("--speed 0.001 is out of range; using 0.00999999977648258"),
              std::string::npos);
    EXPECT_NE(ReadAll(output_).find("\r\n1,21600,12,0,"), std::string::npos);
}

TEST_F(BatchTest, ValuesInRangeRunWithoutWarnings) {
    ASSERT_EQ(Run({"--seed", "1", "--trials", "2", "--turn-interval", "+0120", "--bias", "-90",
                   "--speed", "0.01"}),
              kExitDone);
    EXPECT_EQ(err_.str(), "");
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
        RefusedCase{{"--speed=9e99"}, "--speed 9e99: Floating point overflow."},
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
        RefusedCase{{"--seed", "-1"}, "--seed: \"-1\" is not a whole number"},
        RefusedCase{{"--threads", "0"}, "--threads: \"0\" is not a whole number from 1 to 4096"},
        RefusedCase{{"--shard", "2/2", "--partial", "p", "--seed", "1"},
                    "--shard: \"2\" is not a whole number from 0 to 1"},
        RefusedCase{{"--shard", "1/3", "--partial", "p"}, "a sharded study needs --seed"},
        RefusedCase{{"--shard", "1/3"}, "a shard needs --partial PATH"},
        RefusedCase{{"--partial", "p"}, "only a shard (--shard K/N) writes one"},
        RefusedCase{{"--turn-ranges", "0,101"},
                    "--turn-ranges: \"101\" is not a whole number from 0 to 100"},
        RefusedCase{{"--soak-hours", "12,0"}, "--soak-hours 0: a soak time must be above 0 hours"},
        RefusedCase{{"--soak-hours", "-3"}, "--soak-hours -3: a soak time must be above 0 hours"},
        RefusedCase{{"--soak-hours", "1e99"}, "--soak-hours 1e99: Floating point overflow."},
        RefusedCase{{"--soak-hours", "0.5", "--turn-interval", "3600"},
                    "soak hours 0.5 with turn interval 3600 s give no whole leg"},
        RefusedCase{{"--speed", "1,2"}, "this study has 2; use --csv"}));

TEST(HelpText, NamesEveryOptionWithItsDefault) {
    const std::string help = HelpText();
    for (const char* expected :
         {"--speed", "default 2.0", "--turn-interval", "default 120", "--bias", "default 45",
          "--trials", "default 100", "--algorithm", "default ahead", "--output", "DmgOut.txt",
          "--seed", "--quiet", "--help", "--version"}) {
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace ostrane::batch
