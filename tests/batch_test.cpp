/*
 * Drives the batch command line end to end through the fixture's Invoke and checks four things:
 * results repeat from the seed whatever the thread count, soak times and edge values run as typed,
 * refused command lines leave the results file and standard output untouched, and the help text
 * names every option. BatchTest puts --output first on every command, so each run rewrites one
 * file in the test's directory, and the tests read it back with ReadAll after each Run. out_ and
 * err_ hold what the last run printed. RefusedTest runs every RefusedCase from four parameter
 * lists through one check.
 */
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
        // With --output first, the test's own words follow in their given order, and every run,
        // refused ones included, names the same file.
        words.insert(words.begin(), {"--output", output_});
        return Invoke(words);
    }

    // One path per test, read back after each run; RefusedTest fills it beforehand to see that a
    // refusal leaves it alone.
    std::string output_ = Path("DmgOut.txt");
};

TEST_F(BatchTest, TheSameSeedGivesTheSameFileAndAnotherSeedAnother) {
    ASSERT_EQ(Run({"--seed", "17", "--trials", "5"}), kExitDone);
    const std::string first = ReadAll(output_);
    ASSERT_EQ(Run({"--seed", "17", "--trials", "5"}), kExitDone);
    EXPECT_EQ(ReadAll(output_), first);
    // Changing only the seed must change the bytes, so the file truly depends on the seed.
    ASSERT_EQ(Run({"--seed", "18", "--trials", "5"}), kExitDone);
    EXPECT_NE(ReadAll(output_), first);
}

TEST_F(BatchTest, AnyNumberOfThreadsWritesTheSameBytes) {
    // For each algorithm, one, two and three threads must give byte-identical results files and
    // identical printed tables.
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
        // Each run is compared with the one-thread run, tagged with the algorithm so that a
        // failure names it.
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
    // "Seed " is five characters, so for "Seed 123\n" find('\n') is 8 and the substring of length
    // 3 is "123".
    const std::string seed = table.substr(5, table.find('\n') - 5);
    const std::string file = ReadAll(output_);
    // Passing the printed seed back must reproduce both the file and the whole table, Seed line
    // included.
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
    // Lines end in \r\n, so 16 newlines are 16 lines, the same count the million-trial test reads.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 16) << file;
    // The legs are about 1.09e38 m (3.8e33 m/s times 28800 s), and 16 hours at 28800 s make 2
    // legs; the zero-turn-range cell of 2 trials still swims straight, for a DMG of exactly 1.
    EXPECT_NE(file.find("\r\n2,2,16,0,1\r\n"), std::string::npos) << file;
}

// The soak time typed is the one swum: 0.7 hours are 2520 s, 42 legs of 60 s, where the single
// nearest 0.7 gave 41 legs and a straight track a DMG of 0.976; 0.02 hours are one leg of 72 s.
TEST_F(BatchTest, SoakHoursAreSwumExactlyAsTyped) {
    // 12.1 hours are 43560 s, 363 legs of 120 s; each soak divides evenly, so legs and swim count
    // agree.
    const struct {
        const char* hours;
        const char* interval;
        const char* row;      // the CSV's soak_hours, ..., legs, swim_count, dmg
        const char* results;  // the results file's line
    } cases[] = {
        {"0.7", "60", ",0,0.7,0,2,1,42,42,1,", "2,42,0.7,0,1\r\n"},
        {"0.02", "72", ",0,0.02,0,2,1,1,1,1,", "2,1,0.02,0,1\r\n"},
        {"12.1", "120", ",0,12.1,0,2,1,363,363,1,", "2,363,12.1,0,1\r\n"},
    };
    for (const auto& c : cases) {
        // Straight north: every leg's heading is exact, and so is the DMG of 1.
        ASSERT_EQ(Run({"--seed", "1", "--trials", "2", "--algorithm", "directional", "--bias", "0",
                       "--turn-ranges", "0", "--soak-hours", c.hours, "--turn-interval", c.interval,
                       "--csv", Path("t.csv")}),
                  kExitDone)
            << err_.str();
        const std::string csv = ReadAll(Path("t.csv"));
        EXPECT_NE(csv.find(c.row), std::string::npos) << csv;
        // With one soak time and one turn range there is a single cell, so its line is the last in
        // the results file.
        EXPECT_TRUE(ReadAll(output_).ends_with(c.results)) << ReadAll(output_);
    }
}

// At 28800 s and the default 2 m/s, every 12- or 14-hour track swims one leg of 57600 m whatever
// its heading, so DMG is 57600/86400 = 2/3 and 57600/100800 = 4/7.
TEST_F(BatchTest, AMillionOneLegTracksGiveTheLegOverTheNominalPath) {
    ASSERT_EQ(Run({"--seed", "3", "--turn-interval", "28800", "--algorithm", "ahead", "--trials",
                   "1000000"}),
              kExitDone);
    std::istringstream file(ReadAll(output_));
    std::vector<double> dmg;
    for (std::string line; std::getline(file, line);) {
        // A line's DMG is its last comma-separated field; the first line is read too but never
        // checked.
        dmg.push_back(std::atof(line.substr(line.rfind(',') + 1).c_str()));
    }
    ASSERT_EQ(dmg.size(), 16u);
    // Indices 1 to 5 are the 12-hour cells and 6 to 10 the 14-hour cells; a mean over a million
    // trials must stay within a relative millionth.
    for (int cell = 1; cell <= 5; ++cell) {
        EXPECT_NEAR(dmg[cell], 2.0 / 3, 2.0 / 3 * 1e-6) << "12-hour cell " << cell;
        EXPECT_NEAR(dmg[cell + 5], 4.0 / 7, 4.0 / 7 * 1e-6) << "14-hour cell " << cell;
    }
}

TEST(DerivedSeeds, ThePassesOfARunGetDifferentStreams) {
    DerivedSeeds seeds(42);
    MersenneRandom random(seeds);
    std::set<std::vector<int>> streams;
    // Each Reseed starts a new pass; the set keeps only distinct sequences, so a size of 3 means
    // no two passes drew the same 20 values.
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
    // 19 rows: the Seed line, one line before the Set line, the Set line itself, the column header
    // and 15 cells.
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows[0], "Seed 3");
    EXPECT_EQ(rows[2], "Set 1 of 1: ahead, speed 2 m/s, turn interval 28800 s");
    rows.erase(rows.begin(), rows.begin() + 3);
    EXPECT_EQ(rows[0],
              "SoakHrs  TurnRange  SwimCount  DMG                SE        RMS         RMS theory");
    // The first three columns are fixed at 31 characters; 12 hours at 28800 s are 1.5 legs, and
    // the swim count, rounded to even, shows 2.
    EXPECT_EQ(rows[1].substr(0, 31), "12       0          2          ");
    EXPECT_EQ(rows[15].substr(0, 31), "16       40         2          ");
    // One-leg tracks all swim the leg length, so the 12-hour cells scatter by rounding only.
    std::istringstream first(rows[1]);
    std::string soak, range, count, dmg;
    // Each start value fails its check, so a row that does not parse cannot pass.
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
    // 16 hours make two legs, so with a turn range of 40 the tracks no longer agree and the error
    // must stand well above rounding.
    EXPECT_GT(error, 1e-3);
}

// Values at the edges of the window's ranges run as typed, and nothing is said about them.
TEST_F(BatchTest, ValuesInRangeRunAsTyped) {
    // Each value sits at an edge: the largest seed, 2^53 - 1; a sign and leading zeros on whole
    // numbers; the least speed; and a soak just over 0.01 hours.
    ASSERT_EQ(Run({"--seed", "9007199254740991", "--trials", "+2", "--turn-interval", "+0002",
                   "--bias", "-90", "--speed", "0.01", "--soak-hours", "0.011", "--turn-ranges",
                   "0", "--algorithm", "directional", "--csv", Path("edges.csv")}),
              kExitDone);
    EXPECT_EQ(err_.str(), "");
    const std::string csv = ReadAll(Path("edges.csv"));
    // 0.011 hours are 39.6 s, or 19.8 legs of 2 s: 19 whole legs and a swim count of 20.
    EXPECT_NE(csv.find("\r\ndirectional,0.01,2,-90,0.011,0,2,9007199254740991,19,20,"),
              std::string::npos)
        << csv;
    // Bias at its top of 359, and 8 hours at 28800 s for exactly one leg; the same CSV path is
    // rewritten.
    ASSERT_EQ(Run({"--seed", "1", "--trials", "2", "--turn-interval", "28800", "--bias", "359",
                   "--soak-hours", "8", "--csv", Path("edges.csv")}),
              kExitDone);
    EXPECT_NE(ReadAll(Path("edges.csv")).find("\r\nahead,2,28800,359,8,0,2,1,1,1,"),
              std::string::npos);
}

// A command line and a substring its error text must contain; messages that carry the
// ostrane-batch prefix and a trailing newline pin the whole line.
struct RefusedCase {
    std::vector<std::string> words;
    const char* message;
};

class RefusedTest : public BatchTest, public testing::WithParamInterface<RefusedCase> {};

// Among the limits, 1e8 hours at 120 s are 3e9 legs, and 2^53 - 1 trials at 6300 legs a trial
// (360, 420 and 480 legs for 12, 14 and 16 hours, over five turn ranges) pass 2^63 - 1. Among the
// repeats, values are compared as numbers, and the message names the later spelling.
TEST_P(RefusedTest, RefusesWithoutTouchingTheFile) {
    // The file is filled first so the check can see that a refused run neither truncates nor
    // writes it.
    std::ofstream(output_) << "kept";
    EXPECT_EQ(Run(GetParam().words), kExitRefused);
    EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
    EXPECT_EQ(ReadAll(output_), "kept");
    EXPECT_EQ(out_.str(), "");
}

// A word starting with -- is never taken as a value; a shard K/N needs K below N, a seed and a
// --partial path; and a list of several values needs --csv.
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
        // Whole, but past what a bias can be.
        RefusedCase{{"--bias", "99999999999"},
                    "--bias: \"99999999999\" is out of range: a bias is at most 359 degrees"},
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
                    "--soak-hours: soak hours 0.5 with turn interval 3600 s give no whole leg"},
        // Given twice, an option took its last value.
        RefusedCase{{"--csv", "a.csv", "--csv", "b.csv"},
                    "--csv: given twice; give each option once"},
        RefusedCase{{"--speed", "1", "--speed=2"}, "--speed: given twice"},
        RefusedCase{{"--speed", "1", "merge", "p"},
                    "--speed: merge takes the study from its partial files"},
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

// The engine's limits, refused up front, by --check as by the run, naming the option.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedTest,
    testing::Values(
        RefusedCase{{"--check", "--soak-hours", "1e8"},
                    "ostrane-batch: --soak-hours: soak hours 1e+08 with turn interval 120 s give "
                    "3000000000 legs; a track swims at most 2147483647\n"},
        RefusedCase{{"--soak-hours", "1e8"}, "--soak-hours: soak hours 1e+08 with turn interval"},
        // 2147483647.5 legs: their swim count, rounded to even, is 2^31.
        RefusedCase{{"--check", "--soak-hours", "2147483647.5", "--turn-interval", "3600"},
                    "give 2147483648 legs; a track swims at most 2147483647"},
        RefusedCase{{"--soak-hours", "1e999999999", "--turn-interval", "3600"},
                    "give more than 9223372036854775807 legs"},
        RefusedCase{{"--check", "--trials", "9007199254740991"},
                    "ostrane-batch: --trials: 9007199254740991 trials a cell make "
                    "56745355304868243300 legs in all; a study swims at most "
                    "9223372036854775807\n"}));

// A list names each value once, however it is spelled: twice, one cell or set would be swum twice.
INSTANTIATE_TEST_SUITE_P(
    Repeats, RefusedTest,
    testing::Values(
        RefusedCase{{"--speed", "1,1"},
                    "ostrane-batch: --speed: \"1\" is given twice; a list names each value "
                    "once\n"},
        RefusedCase{{"--speed", "1,2,1.0", "--csv", "t.csv"},
                    "--speed: \"1.0\" is the same value as \"1\"; a list names each value once"},
        RefusedCase{{"--soak-hours", "1,1"}, "--soak-hours: \"1\" is given twice"},
        RefusedCase{{"--soak-hours", "0.5,2,.50"},
                    "--soak-hours: \".50\" is the same value as \"0.5\""},
        RefusedCase{{"--turn-interval", "60,60", "--csv", "t.csv"},
                    "--turn-interval: \"60\" is given twice"},
        RefusedCase{{"--bias", "45,045", "--csv", "t.csv"},
                    "--bias: \"045\" is the same value as \"45\""},
        RefusedCase{{"--turn-ranges", "0,10,0"}, "--turn-ranges: \"0\" is given twice"},
        RefusedCase{{"--algorithm", "ahead,random,ahead", "--csv", "t.csv"},
                    "--algorithm: \"ahead\" is given twice"},
        RefusedCase{{"--steps", "gamma:1,gamma:1.0", "--csv", "t.csv"},
                    "--steps: \"gamma:1.0\" is the same value as \"gamma:1\""},
        RefusedCase{{"--turns", "vonmises", "--kappas", "1,2,1", "--csv", "t.csv"},
                    "--kappas: \"1\" is given twice"}));

// Each piece is searched for as it stands, line breaks and padding included, so rewrapping the
// help text fails this test.
TEST(HelpText, NamesEveryOptionWithItsDefault) {
    const std::string help = HelpText();
    for (const char* expected :
         {"--speed", "default 2.0", "--turn-interval", "default 120", "--bias", "default 45",
          "--trials", "default 100", "--algorithm", "default ahead", "--output", "DmgOut.txt",
          "--seed", "--quiet", "--help", "--version", "--check",
          // What DMG is, and which way the bias is measured.
          "DMG, a cell's result, is the mean net displacement",
          "measured in degrees from the +y axis\ntowards the +x axis: 0 is +y, 90 is +x",
          // Every range the command line enforces.
          "0.01\n                          or more", "2 to 28800", "-2147483648 to 359",
          "each more than 0.01", "1 to 2147483647", "0 to 100\n", "2 to 9007199254740991",
          "0 to\n                          9007199254740991", "shapes 0.01 to 1000000",
          "lognormal:SIGMA (0 to 10)", "concentrations, 0 to 1000000", "0 to below 1",
          "radians, 0 to 1000", "--states PATH", "1 to 8\n                          states",
          "at most 1000 soak times, 101 turn ranges or turn parameters, "
          "100000\nparameter sets, 1000000 cells and 2^63 - 1 legs",
          "every core; 1 to 4096", "of N (at most 1000000)", "A PATH of \"-\" is standard output",
          "[--quiet] [--check] merge PARTIAL..."}) {
        // A failure names the missing piece.
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace ostrane::batch
