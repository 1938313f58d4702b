// Parameter studies through ostrane-batch: the tidy table, the chart, shards and their merge, and
// what a failed, interrupted or refused study leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "study/output/csv_table.h"
#include "study/output/partial_file.h"
#include "study/plan/shard_plan.h"
#include "study/plan/study_options.h"

namespace ostrane::batch {
namespace {

// Two rules at two speeds, two soak times and two turn ranges: 4 sets, 16 cells, two blocks each.
const std::vector<std::string> kStudy{
    "--seed",    "7",     "--trials",     "300", "--algorithm",   "ahead,random",
    "--speed",   "1,2.5", "--soak-hours", "2,4", "--turn-ranges", "0,50",
    "--threads", "2"};

class BatchStudyTest : public BatchFixture {};

// kStudy gives 2 algorithms × 2 speeds = 4 sets, each with 2 soak times × 2 turn ranges = 4 cells,
// so 16 data rows follow the header.
TEST_F(BatchStudyTest, TheCsvHasAHeaderAndOneRowPerCell) {
    ASSERT_EQ(Invoke(With(kStudy, {"--csv", Path("study.csv")})), kExitDone) << err_.str();
    const std::string csv = ReadAll(Path("study.csv"));
    const std::vector<std::string> lines = Split(csv, '\n');
    // The header line plus the 16 cells.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0],
              "algorithm,speed,turn_interval,bias,soak_hours,turn_range,trials,seed,legs,"
              "swim_count,dmg,dmg_se,dmg_rms,dmg_rms_theory,dmg_rms_se,steps,step_shape,turns,"
              "turn_parameter\r");
    // Every line, the header included, must carry the same 19 columns and end in CR before the LF
    // that Split cuts on.
    for (const std::string& line : lines) {
        ASSERT_TRUE(line.ends_with("\r")) << "RFC 4180 ends each line with CR LF: " << line;
        EXPECT_EQ(Split(line, ',').size(), 19u) << line;
    }
    // The windowed program's walk: fixed steps, no shape, uniform turns of the turn range.
    EXPECT_TRUE(lines[6].ends_with(",fixed,,uniform,50\r")) << lines[6];
    // Sets in the order algorithm x speed, cells soak hours x turn range.
    EXPECT_TRUE(lines[1].starts_with("ahead,1,120,45,2,0,300,7,60,60,")) << lines[1];
    // Rows run set by set, four cells each: rows 5 to 8 are set 2 (ahead, 2.5), and row 6 is its
    // second cell, soak 2 h with turn range 50. Its 60 legs are 2 h × 3600 s / 120 s.
    EXPECT_TRUE(lines[6].starts_with("ahead,2.5,120,45,2,50,300,7,60,60,")) << lines[6];
    // The last row is set 4's last cell: 4 h at 120 s gives 120 legs.
    EXPECT_TRUE(lines[16].starts_with("random,2.5,120,45,4,50,300,7,120,120,")) << lines[16];
    // A straight track (turn range 0 with ahead bias) swims the whole path, as theory has it.
    const std::vector<std::string> straight = Split(lines[1], ',');
    // Field 10 is the DMG; field 13, the theory, must print exactly as "1".
    EXPECT_NEAR(std::atof(straight[10].c_str()), 1, 1e-12);
    EXPECT_EQ(straight[13], "1");
    // The simulated RMS lies within a few of its standard errors of its theory.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = Split(lines[i], ',');
        const double rms = std::atof(row[12].c_str());
        const double theory = std::atof(row[13].c_str());
        const double error = std::atof(row[14].c_str());
        // A zero SE would let the check below pass only on exact equality, so each cell must
        // report spread.
        EXPECT_GT(error, 0) << lines[i];
        // The 1e-12 keeps the bound from collapsing to nothing when the SE is tiny.
        EXPECT_NEAR(rms, theory, 5 * error + 1e-12) << lines[i];
    }
    // The terminal table names each set above its rows.
    EXPECT_NE(out_.str().find("Set 4 of 4: random, speed 2.5 m/s, turn interval 120 s\n"),
              std::string::npos);
}

// Tracks of 43,200 and 86,400 legs, beyond what single precision swims: a straight track swims
// its whole path, and every cell meets its theory. (Left to the optimised build: 390 million legs.)
TEST_F(BatchStudyTest, PastSinglePrecisionTheDirectionalCellsMeetTheirTheory) {
    // A turn interval of 2 s gives 24 h × 3600 / 2 = 43,200 legs and 48 h gives 86,400. Two soak
    // times × three turn ranges make 6 cells.
    ASSERT_EQ(Invoke({"--seed", "1", "--algorithm", "directional", "--bias", "30",
                      "--turn-interval", "2", "--soak-hours", "24,48", "--turn-ranges", "0,5,10",
                      "--trials", "1000", "--csv", Path("long.csv")}),
              kExitDone)
        << err_.str();
    const std::vector<std::string> lines = Split(ReadAll(Path("long.csv")), '\n');
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = Split(lines[i], ',');
        const double dmg = std::atof(row[10].c_str());
        const double rms = std::atof(row[12].c_str());
        const double theory = std::atof(row[13].c_str());
        const double error = std::atof(row[14].c_str());
        // With turn range 0 the track is straight, so the DMG itself must be 1. The other cells
        // are held to 4 SE of their theory.
        if (row[5] == "0") {
            EXPECT_NEAR(dmg, 1, 1e-12) << lines[i];
        } else {
            EXPECT_NEAR(rms, theory, 4 * error) << lines[i];
        }
    }
}

// With no study options the defaults give one set of 15 cells, so both files hold 16 lines.
TEST_F(BatchStudyTest, OneSetsCsvAgreesWithItsResultsFile) {
    ASSERT_EQ(Invoke({"--seed", "3", "--trials", "50", "--csv", Path("one.csv"), "--output",
                      Path("DmgOut.txt")}),
              kExitDone);
    const std::vector<std::string> rows = Split(ReadAll(Path("one.csv")), '\n');
    const std::vector<std::string> lines = Split(ReadAll(Path("DmgOut.txt")), '\n');
    ASSERT_EQ(rows.size(), 16u);
    ASSERT_EQ(lines.size(), 16u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> line = Split(lines[i], ',');
        // The CSV's DMG (field 10) must match the results file's fifth field without its last
        // character.
        EXPECT_EQ(Split(rows[i], ',')[10], line[4].substr(0, line[4].size() - 1)) << i;
    }
}

// One parameterised round trip. The name becomes the test's name, so each must be unique.
struct RoundTrip {
    const char* name;
    std::vector<std::string> study;
    int shards;
    std::vector<std::string> outputs;  // each followed by its path, one.* or merged.*
};

class RoundTripTest : public BatchFixture, public testing::WithParamInterface<RoundTrip> {};

// Shards swum apart, given to merge in any order, write what the study swum in one process
// writes, byte for byte: every output and the printed table.
TEST_P(RoundTripTest, MergedShardsWriteTheSameBytesAsOneProcess) {
    const RoundTrip& trip = GetParam();
    // Turns each output option into itself and a path: "--csv" with stem "one." becomes "--csv"
    // and Path("one.csv").
    const auto outputs = [&](const std::string& stem) {
        std::vector<std::string> words;
        for (const std::string& option : trip.outputs) {
            words.insert(words.end(), {option, Path(stem + option.substr(2))});
        }
        return words;
    };
    ASSERT_EQ(Invoke(With(trip.study, outputs("one."))), kExitDone) << err_.str();
    // The table the one-process run prints, kept to compare with what the merge prints.
    const std::string table = out_.str();
    std::vector<std::string> merge{"merge"};
    // Shards are swum from the last to the first, so merge receives its partials in reverse order.
    for (int k = trip.shards - 1; k >= 0; --k) {
        const std::string partial = Path("shard-" + std::to_string(k));
        const std::string shard = std::to_string(k) + "/" + std::to_string(trip.shards);
        ASSERT_EQ(Invoke(With(trip.study, {"--shard", shard, "--partial", partial})), kExitDone)
            << err_.str();
        merge.push_back(partial);
    }
    ASSERT_EQ(Invoke(With(merge, outputs("merged."))), kExitDone) << err_.str();
    // Each output of the merge must equal, byte for byte, the same output of the one-process run.
    for (const std::string& option : trip.outputs) {
        EXPECT_EQ(ReadAll(Path("merged." + option.substr(2))),
                  ReadAll(Path("one." + option.substr(2))))
            << option;
    }
    EXPECT_EQ(out_.str(), table);
}

// Seq(8, 1007) and Seq(0, 100) reach the limits the refusals below count: 1000 soak times and 101
// turn ranges. In UnevenCells, 1 h at 3600 s is 1 leg and 48 h at 60 s is 2880 legs.
const RoundTrip kRoundTrips[] = {
    {"ManySetsAndAChart", kStudy, 3, {"--csv", "--plot"}},
    // Every shard starts and ends within the one cell.
    {"OneLongCell",
     {"--seed", "3", "--trials", "3000", "--algorithm", "random", "--soak-hours", "12",
      "--turn-ranges", "30"},
     5,
     {"--output", "--csv"}},
    {"MoreShardsThanBlocks", {"--seed", "4", "--trials", "20"}, 40, {"--output", "--csv"}},
    // Cells of 1 to 2880 legs a track.
    {"UnevenCells",
     {"--seed", "5", "--trials", "600", "--soak-hours", "1,48", "--turn-interval", "60,3600"},
     4,
     {"--csv"}},
    {"MostSoakHours",
     {"--seed", "6", "--trials", "2", "--soak-hours", Seq(8, 1007), "--turn-ranges", "0",
      "--turn-interval", "28800"},
     3,
     {"--output", "--csv"}},
    {"MostTurnRanges",
     {"--seed", "7", "--trials", "2", "--soak-hours", "12", "--turn-ranges", Seq(0, 100)},
     3,
     {"--output", "--csv"}},
    // Soak times exactly as typed, two of them sharing a single, through the partial files.
    {"SoakTimesAsTyped",
     {"--seed", "8", "--trials", "600", "--soak-hours", "0.7,0.70000001,12.1,1e-1",
      "--turn-interval", "60"},
     3,
     {"--output", "--csv", "--plot"}},
};

// The fourth argument names each instance after RoundTrip::name, not its index.
INSTANTIATE_TEST_SUITE_P(Studies, RoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.name);
                         });

// Merge reads the partial files one after another: ten thousand of them merge with at most 64
// files open. (The shards are swum here, as ostrane-batch swims them, but written without a
// sync each.)
TEST_F(BatchStudyTest, TenThousandShardsMergeWithFewFilesOpen) {
    // 100 soak times × 101 turn ranges make 10,100 cells of 2 trials each. At 3600 s a turn, a
    // track runs 1 to 100 legs.
    const std::vector<std::string> words{"--seed",          "9",    "--trials",      "2",
                                         "--threads",       "1",    "--soak-hours",  Seq(1, 100),
                                         "--turn-interval", "3600", "--turn-ranges", Seq(0, 100)};
    ASSERT_EQ(Invoke(With(words, {"--csv", Path("one.csv")})), kExitDone) << err_.str();
    const std::string table = out_.str();
    const std::vector<std::string_view> arguments(words.begin(), words.end());
    // The same words are parsed into the definition the shards below are cut from, so the partials
    // describe the study just run.
    const study::StudyDefinition definition = DefineStudy(ParseArguments(arguments), 9);
    const study::ShardPlan plan(definition);
    const std::int64_t shards = 10000;
    std::vector<std::string> merge{"merge"};
    for (std::int64_t k = 0; k < shards; ++k) {
        std::ostringstream text;
        // Each shard is written to memory first and then to its file, which skips the per-file
        // sync the program itself would make.
        study::PartialWriter writer(text, definition, {k, shards});
        study::SwimShard(plan, {k, shards}, 1, nullptr, writer);
        writer.Finish();
        merge.push_back(Path("shard-" + std::to_string(k)));
        std::ofstream(merge.back(), std::ios::binary) << text.str();
    }
    // Only the soft limit is lowered to 64. Merging 10,000 partials can then pass only if merge
    // does not keep them all open.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const int status = Invoke(With(merge, {"--csv", Path("merged.csv")}));
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(status, kExitDone) << err_.str();
    EXPECT_EQ(ReadAll(Path("merged.csv")), ReadAll(Path("one.csv")));
    EXPECT_EQ(out_.str(), table);
}

TEST_F(BatchStudyTest, AMergedOneSetStudyWritesItsResultsFile) {
    const std::vector<std::string> study{"--seed", "5",           "--trials",
                                         "600",    "--algorithm", "directional"};
    // A single set, so the results file is allowed and the merge can write the same file.
    ASSERT_EQ(Invoke(With(study, {"--output", Path("one.txt")})), kExitDone);
    for (const char* shard : {"0/2", "1/2"}) {
        ASSERT_EQ(
            Invoke(With(study, {"--shard", shard, "--partial", Path(std::string("p") + shard[0])})),
            kExitDone);
    }
    ASSERT_EQ(Invoke({"merge", Path("p0"), Path("p1"), "--output", Path("merged.txt")}), kExitDone);
    EXPECT_EQ(ReadAll(Path("merged.txt")), ReadAll(Path("one.txt")));
}

// Options that are not the study's may come before "merge".
TEST_F(BatchStudyTest, AMergeMayFollowOptions) {
    // Two shards of kStudy; the same partials are merged twice, once with the options after
    // "merge" and once before.
    for (const char* shard : {"0/2", "1/2"}) {
        ASSERT_EQ(Invoke(With(kStudy,
                              {"--shard", shard, "--partial", Path(std::string("p") + shard[0])})),
                  kExitDone);
    }
    ASSERT_EQ(Invoke({"merge", Path("p0"), Path("p1"), "--csv", Path("after.csv")}), kExitDone);
    // --quiet and --csv come before the "merge" word; the CSV must still equal the one written
    // with them after.
    ASSERT_EQ(Invoke({"--quiet", "--csv", Path("before.csv"), "merge", Path("p0"), Path("p1")}),
              kExitDone)
        << err_.str();
    EXPECT_EQ(ReadAll(Path("before.csv")), ReadAll(Path("after.csv")));
}

// A partial file's soak-hours line with 1001 values, one past the 1000 soak times a study may
// have.
const std::string kThousandAndOneHours = [] {
    std::string line = "soak-hours";
    for (int i = 0; i < 1001; ++i) {
        line += " 2";
    }
    return line;
}();

// One way of spoiling shard 1's partial file, with the text merge's refusal must contain.
struct Damage {
    const char* name;
    const char* find;     // the text to replace in shard 1's file
    const char* replace;  // with this; nullptr cuts the file there
    const char* message;
};

// Each `find` must occur in shard 1 of 3 of the study below. Its 4 cells of 300 trials fill blocks
// of 256 and then 44, so shard 1's block 3, a cell's second block, holds 44 tracks. In
// TooManyLegs, 2e9 h × 3600 / 120 s gives 6e10 legs.
const Damage kDamages[] = {
    {"NotAPartial", "ostrane-batch partial 3", "hello", "not a partial file of ostrane-batch"},
    {"OldVersion", "ostrane-batch partial 3", "ostrane-batch partial 2",
     "written by another version of ostrane-batch (\"ostrane-batch partial 2\"); swim its shard "
     "again with this one"},
    {"OtherBlocks", "trials-per-block 256", "trials-per-block 128", "blocks of another size"},
    {"BadSeed", "seed 7", "seed seven", "the seed is not a whole number"},
    {"TrialsBeyondTwoToThe53", "trials 300", "trials 9007199254740992",
     "the trials are not a whole number from 2 to 9007199254740991"},
    {"TurnRangeOutOfRange", "turn-ranges 0 50", "turn-ranges 0 500", "from 0 to 100"},
    {"BadSet", "set random 0x", "set spiral 0x", "a set is an algorithm"},
    {"BadShard", "shard 1 3", "shard 3 3", "with K from 0 to N - 1"},
    {"ChangedSum", " 0x", " 0x1", "the checksum does not match"},
    {"Truncated", "\nend ", nullptr, "ends before its end line"},
    {"WrongBlock", "block 3 ", "block 2 ", "is not the next block of shard 1 of 3"},
    {"WrongTracks", "block 3 44 ", "block 3 45 ", "the wrong number of tracks"},
    {"NegativeSum", "block 3 44 0x", "block 3 44 -0x", "expected \"block PLACE TRACKS SUM"},
    {"InfiniteSum", "block 3 44 0x", "block 3 44 0xinf", "expected \"block PLACE TRACKS SUM"},
    {"ExtraField", "\nend", " 0x1p+1\nend", "expected \"block PLACE TRACKS SUM"},
    {"LinesEndInCrLf", "ostrane-batch partial 3\n", "ostrane-batch partial 3\r\n",
     "its lines end in CR LF, not LF: it was converted as text on its way here"},
    {"SoakHoursNotDecimal", "soak-hours 2", "soak-hours 0x1p+1",
     "the soak hours must be decimal numbers above 0"},
    {"TooManyLegs", "soak-hours 2", "soak-hours 2e9",
     "soak hours 2e+09 with turn interval 120 s give 60000000000 legs; a track swims at most "
     "2147483647"},
    {"TooManySoakHours", "soak-hours 2", kThousandAndOneHours.c_str(),
     "a study has at most 1000 soak times, not 1001"},
};

class DamagedPartialTest : public BatchFixture, public testing::WithParamInterface<Damage> {};

// The partials come from a study of 2 sets × 1 soak time × 2 turn ranges, swum as three shards.
TEST_P(DamagedPartialTest, MergeRefusesItAndWritesNothing) {
    const std::vector<std::string> study{
        "--seed",       "7", "--trials",      "300", "--algorithm", "ahead,random",
        "--soak-hours", "2", "--turn-ranges", "0,50"};
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        ASSERT_EQ(
            Invoke(With(study, {"--shard", shard, "--partial", Path(std::string("p") + shard[0])})),
            kExitDone);
    }
    std::string damaged = ReadAll(Path("p1"));
    const std::size_t at = damaged.find(GetParam().find);
    // A `find` that no longer matches the file fails here, not as a passing refusal.
    ASSERT_NE(at, std::string::npos) << damaged;
    if (GetParam().replace == nullptr) {
        // Keeps the text up to and including the LF before "end", so the file stops just short of
        // its end line.
        damaged.resize(at + 1);
    } else {
        damaged.replace(at, std::string(GetParam().find).size(), GetParam().replace);
    }
    std::ofstream(Path("p1"), std::ios::binary) << damaged;
    EXPECT_EQ(Invoke({"merge", Path("p0"), Path("p1"), Path("p2"), "--csv", Path("x.csv")}),
              kExitRefused);
    // The refusal must give the reason and name the damaged file.
    EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find(Path("p1")), std::string::npos) << err_.str();
    // The refused merge must leave only the three partials, with no x.csv and no temporary file.
    EXPECT_EQ(Names(), (std::vector<std::string>{"p0", "p1", "p2"}));
}

INSTANTIATE_TEST_SUITE_P(Partials, DamagedPartialTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BatchStudyTest, MergeRefusesPartialsThatDoNotMakeOneStudy) {
    // The ASSERT inside the lambda returns from the lambda only, since the lambda returns void.
    const auto shard = [&](const std::string& seed, const char* which, const std::string& name) {
        ASSERT_EQ(
            Invoke({"--seed", seed, "--trials", "20", "--shard", which, "--partial", Path(name)}),
            kExitDone);
    };
    shard("1", "0/2", "a0");
    shard("1", "1/2", "a1");
    // b1 differs from a1 only in its seed; c1 is cut from the same study into 3 shards instead of
    // 2.
    shard("2", "1/2", "b1");
    shard("1", "1/3", "c1");
    struct Case {
        std::vector<std::string> partials;
        std::string message;
    };
    // Each set of partials is refused for its own reason: a missing shard, a duplicate, a
    // different seed, a different shard count, or an absent file.
    const Case cases[] = {
        {{"a0"}, "shard 1 of 2 is missing: 1 of the 2 shards' partial files were given"},
        {{"a0", "a1", "a1"}, "are both shard 1 of 2"},
        {{"a0", "b1"}, "come from different studies: their seeds (2 and 1) differ"},
        {{"a0", "c1"}, "is shard 1 of 3, but"},
        {{"a0", "missing"}, "missing: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"merge"};
        for (const std::string& name : c.partials) {
            words.push_back(Path(name));
        }
        words.insert(words.end(), {"--output", Path("out.txt")});
        EXPECT_EQ(Invoke(words), kExitRefused) << c.message;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
    // None of the refused merges wrote out.txt.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a0", "a1", "b1", "c1"}));
}

// --check makes every check of the run it is given, says what would be swum, and writes nothing:
// a study, a shard and a merge alike.
TEST_F(BatchStudyTest, ACheckSwimsAndWritesNothing) {
    // Two speeds of 20 trials. "whole" is its only shard, for the merge cases to read.
    const std::vector<std::string> study{"--seed", "1", "--trials", "20", "--speed", "1,2"};
    ASSERT_EQ(Invoke(With(study, {"--shard", "0/1", "--partial", Path("whole")})), kExitDone);
    // With the defaults, one set of 100 trials swims 630,000 legs, or 6300 per track. Two sets of
    // 20 trials give 2 × 20 × 6300 = 252,000.
    const struct {
        std::vector<std::string> words;
        int status;
        const char* said;
    } cases[] = {
        {With(study, {"--check", "--csv", Path("t.csv"), "--plot", Path("c.svg")}), kExitDone,
         "Checked: 2 parameter sets, 30 cells of 20 trials, 252000 legs; nothing was swum\n"},
        {With(study, {"--check", "--shard", "1/2", "--partial", Path("p")}), kExitDone,
         "Checked: 2 parameter sets, 30 cells of 20 trials"},
        {{"merge", Path("whole"), "--check", "--csv", Path("t.csv")},
         kExitDone,
         "Checked: 2 parameter sets, 30 cells of 20 trials"},
        {{"--check", "--output", Path("DmgOut.txt")},
         kExitDone,
         "Checked: 1 parameter set, 15 cells of 100 trials, 630000 legs"},
        {With(study, {"--check", "--output", Path("o.txt")}), kExitRefused,
         "--output: the results file holds one parameter set, and this study has 2"},
        {With(study, {"--check", "--csv", Path("t.csv"), "--soak-hours", "0.001"}), kExitRefused,
         "--soak-hours: \"0.001\" is out of range"},
        {{"merge", Path("whole"), "--check"},
         kExitRefused,
         "a study of 2 parameter sets needs --csv PATH"},
    };
    // Each case's text may appear on either stream, so both are searched.
    for (const auto& c : cases) {
        EXPECT_EQ(Invoke(c.words), c.status) << c.said;
        EXPECT_NE((out_.str() + err_.str()).find(c.said), std::string::npos)
            << out_.str() << err_.str();
    }
    // No check, passed or refused, wrote any file.
    EXPECT_EQ(Names(), std::vector<std::string>{"whole"});
}

// A cluster's count of trials, past 2^31, stays what was typed in the study, its CSV and its
// partial files.
TEST_F(BatchStudyTest, TrialsPastTwoToThe31KeepTheirCount) {
    // 12 h at 120 s is 360 legs; 5 cells × 1e10 trials × 360 = 1.8e13 legs.
    ASSERT_EQ(Invoke({"--check", "--trials", "10000000000", "--soak-hours", "12"}), kExitDone);
    EXPECT_EQ(out_.str(),
              "Checked: 1 parameter set, 5 cells of 10000000000 trials, 18000000000000 legs; "
              "nothing was swum\n");
    BatchOptions options = ParseArguments(std::vector<std::string_view>{"--trials", "10000000000"});
    const study::StudyDefinition definition = DefineStudy(options, 1);
    // The parsed count stays exact; it is past 2^31 but far below 2^53.
    EXPECT_EQ(definition.trials, 10000000000);
    study::CellSummary summary;
    summary.parameters = study::CellParameters(definition, 0);
    // The row holds the trials followed by the seed, which is 1 here.
    EXPECT_NE(study::CsvRow(definition, summary).find(",10000000000,1,"), std::string::npos);
    std::ostringstream partial;
    // A temporary writer with no Finish call; the reader must still get the study, trials
    // included, from what it wrote.
    study::PartialWriter(partial, definition, study::Shard{0, 1});
    std::istringstream in(partial.str());
    EXPECT_EQ(study::PartialReader(in, "p").Study().trials, 10000000000) << partial.str();
}

// Whatever ends a study early, the results file, the table and the chart of the last complete
// study stay whole, and no temporary file is left beside them.
TEST_F(BatchStudyTest, AnInterruptedStudyKeepsThePreviousFiles) {
    // Earlier outputs stand in place, so the test can see they are untouched.
    std::ofstream(Path("d.txt")) << "previous results";
    std::ofstream(Path("t.csv")) << "previous table";
    std::ofstream(Path("c.svg")) << "previous chart";
    const std::vector<std::string> outputs{"--output",    Path("d.txt"), "--csv",
                                           Path("t.csv"), "--plot",      Path("c.svg")};
    // stop is already true when each run starts, so every run is interrupted before it completes.
    std::atomic<bool> stop{true};
    const std::vector<std::string> oneSet{"--seed", "1", "--trials", "600"};
    EXPECT_EQ(Invoke(With(oneSet, outputs), &stop), kExitInterrupted);
    EXPECT_EQ(
        err_.str(),
        "ostrane-batch: interrupted; the cells above are complete, and no file was written\n");
    // The same holds for a multi-set study writing a CSV and for a shard writing its partial.
    EXPECT_EQ(Invoke(With(kStudy, {"--csv", Path("t.csv")}), &stop), kExitInterrupted);
    EXPECT_EQ(Invoke(With(kStudy, {"--shard", "0/2", "--partial", Path("p")}), &stop),
              kExitInterrupted);
    // This run has no stop flag, so it completes and leaves a partial for the interrupted merge
    // below.
    ASSERT_EQ(Invoke(With(oneSet, {"--shard", "0/1", "--partial", Path("whole")})), kExitDone);
    EXPECT_EQ(Invoke(With({"merge", Path("whole")}, outputs), &stop), kExitInterrupted);
    EXPECT_EQ(ReadAll(Path("d.txt")), "previous results");
    EXPECT_EQ(ReadAll(Path("t.csv")), "previous table");
    EXPECT_EQ(ReadAll(Path("c.svg")), "previous chart");
    // No temporary, partial or new output file is left beside the earlier ones.
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.svg", "d.txt", "t.csv", "whole"}));
}

// Each case lists the command line and a fragment its refusal must contain.
struct Refusal {
    std::vector<std::string> words;
    const char* message;
};

class RefusedStudyTest : public BatchFixture, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedStudyTest, IsRefusedBeforeAnythingRuns) {
    EXPECT_EQ(Invoke(GetParam().words), kExitRefused);
    EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
    // A refused study prints nothing on standard output, not even a table.
    EXPECT_EQ(out_.str(), "");
}

// In this list, 5 speeds × 5 biases make 25 panels. Ten speeds × 1000 soak times × 101 turn ranges
// make 1,010,000 cells, and Seq(0, 101) is 102 kappas.
INSTANTIATE_TEST_SUITE_P(
    Studies, RefusedStudyTest,
    testing::Values(
        Refusal{{"--speed", "1,2"}, "a study of 2 parameter sets needs --csv PATH"},
        Refusal{{"--speed", "1,2", "--csv", "t.csv", "--output", "o.txt"},
                "the results file holds one parameter set, and this study has 2"},
        Refusal{{"--shard", "0/2", "--partial", "p", "--seed", "1", "--csv", "t.csv"},
                "a shard writes only its partial file"},
        Refusal{{"--speed", "1,2,3,4,5", "--bias", "0,90,180,270,300", "--csv", "t.csv", "--plot",
                 "c.svg"},
                "the chart would have 25 panels; at most 24 are readable"},
        Refusal{{"--soak-hours", "1,2,3,4,5,6,7,8", "--plot", "c.svg"},
                "the chart would have 8 soak times; at most 7"},
        Refusal{{"--turn-interval", "120,28800", "--soak-hours", "12,4", "--csv", "t.csv"},
                "soak hours 4 with turn interval 28800 s give no whole leg"},
        Refusal{{"merge", "--trials", "3", "p"}, "--trials: merge takes the study from its"},
        // Every study that runs must merge: one that could not is refused, sharded or not.
        Refusal{{"--soak-hours", Seq(1, 1001), "--turn-ranges", "0", "--seed", "1", "--shard",
                 "0/1", "--partial", "p"},
                "ostrane-batch: a study has at most 1000 soak times, not 1001\n"},
        Refusal{{"--soak-hours", Seq(1, 1001), "--turn-ranges", "0"},
                "ostrane-batch: a study has at most 1000 soak times, not 1001\n"},
        Refusal{{"--turns", "vonmises", "--kappas", Seq(0, 101), "--seed", "1", "--shard", "0/1",
                 "--partial", "p"},
                "ostrane-batch: a study has at most 101 turn parameters, not 102\n"},
        Refusal{{"--speed", Seq(1, 10), "--soak-hours", Seq(1, 1000), "--turn-ranges", Seq(0, 100),
                 "--csv", "t.csv"},
                "ostrane-batch: a study has at most 1000000 cells, not 1010000\n"}));

}  // namespace
}  // namespace ostrane::batch
