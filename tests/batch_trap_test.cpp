// Trap studies through ostrane-batch trap: the tidy table, the exact theory of straight tracks and
// the diffusion limit against computations of the test's own, the same bytes on any threads and
// vector width, --check, refusals, and a stopped study.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "diffusion_limit.h"
#include "study/draws/vector_width.h"

namespace ostrane::batch {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// The columns of the trap's table, by name.
enum Column {
    kAlgorithm = 0,
    kTurnRange = 4,
    kTurnParameter = 9,
    kTrapRadius = 10,
    kAttractionRadius = 11,
    kSoakHours = 12,
    kRingInner = 13,
    kRingOuter = 14,
    kTrials = 15,
    kCaught = 16,
    kPCatch = 17,
    kPCatchSe = 18,
    kPCatchTheory = 19,
    kArea = 20,
    kAreaSe = 21,
    kAreaTheory = 22,
    kAreaDiffusion = 23,
};

// The table's rows without its header, each split into its fields, the CR of RFC 4180 dropped.
std::vector<std::vector<std::string>> Rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    for (std::string line : Split(csv, '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        rows.push_back(Split(line + ",", ','));
    }
    rows.erase(rows.begin());
    return rows;
}

double Number(const std::string& field) {
    return std::atof(field.c_str());
}

// The probability that a straight path of length L, from a start uniform over the ring's area at
// a heading uniform about the bearing to the trap, comes within a of the trap's centre: half the
// angle of headings that do, over pi, averaged over r^2 by the midpoint rule.
long double StraightRingProbability(long double inner, long double outer, long double a,
                                    long double L) {
    const auto angle = [&](long double r) -> long double {
        if (r - a >= L) {
            return 0;
        }
        if (L * L >= r * r - a * a) {
            return std::asin(a / r);
        }
        return std::acos((r * r + L * L - a * a) / (2 * r * L));
    };
    constexpr int kSteps = 200000;
    long double sum = 0;
    for (int i = 0; i < kSteps; ++i) {
        const long double r2 =
            inner * inner + (i + 0.5L) * (outer * outer - inner * inner) / kSteps;
        sum += angle(std::sqrt(r2)) / kPi;
    }
    return sum / kSteps;
}

class BatchTrapTest : public BatchFixture {
protected:
    int Trap(std::vector<std::string> words) {
        words.insert(words.begin(), "trap");
        return Invoke(words);
    }
};

TEST_F(BatchTrapTest, TheTableHasARowPerCellSoakTimeAndRingWithTheCellsTotals) {
    ASSERT_EQ(Trap({"--seed",
                    "5",
                    "--algorithm",
                    "random,ahead",
                    "--speed",
                    "0.5",
                    "--soak-hours",
                    "2,4",
                    "--turn-ranges",
                    "0,30",
                    "--attraction-radius",
                    "0,40",
                    "--start-distances",
                    "10,50,200,1000",
                    "--trap-radius",
                    "10",
                    "--trials",
                    "300",
                    "--csv",
                    Path("trap.csv")}),
              kExitDone)
        << err_.str();
    const std::string csv = ReadAll(Path("trap.csv"));
    EXPECT_TRUE(csv.starts_with(
        "algorithm,speed,turn_interval,bias,turn_range,seed,steps,step_shape,turns,turn_parameter,"
        "trap_radius,attraction_radius,soak_hours,ring_inner,ring_outer,trials,caught,p_catch,"
        "p_catch_se,p_catch_theory,area,area_se,area_theory,area_diffusion\r\n"));
    const auto rows = Rows(csv);
    // 4 sets (algorithm x attraction radius) x 2 turn ranges x 2 soak times x 3 rings.
    ASSERT_EQ(rows.size(), 48u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 24u) << i;
        // Set-major: algorithm, then attraction radius; then turn range, soak time and ring.
        EXPECT_EQ(row[kAlgorithm], i < 24 ? "random" : "ahead") << i;
        EXPECT_EQ(row[kAttractionRadius], i % 24 < 12 ? "0" : "40") << i;
        EXPECT_EQ(row[kTurnRange], i % 12 < 6 ? "0" : "30") << i;
        EXPECT_EQ(row[kSoakHours], i % 6 < 3 ? "2" : "4") << i;
        EXPECT_EQ(row[kRingInner], std::vector<std::string>({"10", "50", "200"})[i % 3]) << i;
        EXPECT_EQ(row[kTrials], "300");
        // The cell's area at the soak time on each of its rings' rows.
        EXPECT_EQ(row[kArea], rows[i - i % 3][kArea]) << i;
        const double p = Number(row[kCaught]) / 300;
        EXPECT_NEAR(Number(row[kPCatch]), p, 1e-14) << i;
        EXPECT_NEAR(Number(row[kPCatchSe]), std::sqrt(p * (1 - p) / 299), 1e-14) << i;
        // The ahead bias of turn range 0 is a straight track; the random rule and the turning ahead
        // bias have a diffusion limit; attraction has neither.
        const bool attraction = row[kAttractionRadius] != "0";
        const bool straight = row[kAlgorithm] == "ahead" && row[kTurnRange] == "0" && !attraction;
        const bool diffusive =
            (row[kAlgorithm] == "random" || row[kTurnRange] != "0") && !attraction;
        EXPECT_EQ(row[kPCatchTheory].empty(), !straight) << i;
        EXPECT_EQ(row[kAreaTheory].empty(), !straight) << i;
        EXPECT_EQ(row[kAreaDiffusion].empty(), !diffusive) << i;
    }
    // Each cell's area is the sum of its rings' probabilities times their areas.
    for (std::size_t i = 0; i < rows.size(); i += 3) {
        long double area = 0;
        for (std::size_t k = i; k < i + 3; ++k) {
            const long double inner = Number(rows[k][kRingInner]);
            const long double outer = Number(rows[k][kRingOuter]);
            area += Number(rows[k][kPCatch]) * kPi * (outer * outer - inner * inner);
        }
        EXPECT_NEAR(Number(rows[i][kArea]), area, 1e-9 * area + 1e-9) << i;
    }
}

struct StraightCase {
    const char* name;
    std::vector<std::string> words;
    long double trapRadius;
    std::vector<long double> paths;  // metres, at each soak time
};

class StraightTracks : public BatchTrapTest, public testing::WithParamInterface<StraightCase> {};

// Each ring's catch within four standard errors of its exact probability, computed here, and the
// effective area within four of 2aL, over the rings each cell chooses, which reach as far as the
// path. A single leg of 3.6 km past a trap of 20 m is caught only where the leg itself passes.
TEST_P(StraightTracks, MeetTheExactTheory) {
    const StraightCase& c = GetParam();
    ASSERT_EQ(Trap(With(c.words, {"--seed", "9", "--trials", "20000", "--csv", Path("s.csv")})),
              kExitDone)
        << err_.str();
    const auto rows = Rows(ReadAll(Path("s.csv")));
    ASSERT_FALSE(rows.empty());
    const long double a = c.trapRadius;
    std::size_t checked = 0;
    for (const auto& row : rows) {
        const std::size_t soak =
            Number(row[kSoakHours]) == Number(rows.front()[kSoakHours]) ? 0 : 1;
        const long double L = c.paths[soak];
        const long double inner = Number(row[kRingInner]);
        const long double outer = Number(row[kRingOuter]);
        const long double theory = StraightRingProbability(inner, outer, a, L);
        const long double n = Number(row[kTrials]);
        const long double se = std::sqrt(theory * (1 - theory) / n);
        EXPECT_NEAR(Number(row[kPCatch]), theory, 4 * se + 1e-12)
            << c.name << " ring " << inner << "-" << outer;
        EXPECT_NEAR(Number(row[kPCatchTheory]), theory, 1e-6 * theory + 1e-12)
            << c.name << " ring " << inner << "-" << outer;
        const long double area = 2 * a * L;
        EXPECT_NEAR(Number(row[kArea]), area, 4 * Number(row[kAreaSe])) << c.name;
        EXPECT_NEAR(Number(row[kAreaTheory]), area, 1e-9 * area) << c.name;
        ++checked;
    }
    EXPECT_GE(checked, 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StraightTracks,
    testing::Values(StraightCase{"ahead",
                                 {"--algorithm", "ahead", "--speed", "1", "--turn-interval", "120",
                                  "--soak-hours", "0.5,1", "--turn-ranges", "0", "--trap-radius",
                                  "20"},
                                 20,
                                 {1800, 3600}},
                    StraightCase{"directional",
                                 {"--algorithm", "directional", "--bias", "300", "--speed", "0.5",
                                  "--turn-interval", "60", "--soak-hours", "2", "--turn-ranges",
                                  "0", "--trap-radius", "5"},
                                 5,
                                 {3600}},
                    StraightCase{"one_long_leg",
                                 {"--algorithm", "ahead", "--speed", "1", "--turn-interval", "3600",
                                  "--soak-hours", "1", "--turn-ranges", "0", "--trap-radius", "20"},
                                 20,
                                 {3600}}),
    [](const testing::TestParamInfo<StraightCase>& info) { return info.param.name; });

// Legs of 4 cm and a trap of 5 m: the random rule's effective area within a few percent (and four
// standard errors) of the diffusion limit, computed here; the table's limit is that limit.
TEST_F(BatchTrapTest, TheRandomRuleWithShortLegsMeetsTheDiffusionLimit) {
    ASSERT_EQ(Trap({"--seed", "3", "--algorithm", "random", "--speed", "0.02", "--turn-interval",
                    "2", "--soak-hours", "1,2", "--turn-ranges", "0", "--trap-radius", "5",
                    "--trials", "10000", "--csv", Path("d.csv")}),
              kExitDone)
        << err_.str();
    const auto rows = Rows(ReadAll(Path("d.csv")));
    const long double diffusion = 0.04L * 0.04L / (4 * 2);
    std::size_t checked = 0;
    for (const auto& row : rows) {
        const long double seconds = Number(row[kSoakHours]) * 3600;
        const long double limit = testing_theory::StehfestCatch(5, diffusion, seconds);
        EXPECT_NEAR(Number(row[kAreaDiffusion]), limit, 1e-6 * limit);
        EXPECT_NEAR(Number(row[kArea]), limit, 0.03 * limit + 4 * Number(row[kAreaSe]));
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

// The table, the chart and the terminal's table are the same for any number of threads and at
// every vector width, attraction and sampled models included.
TEST_F(BatchTrapTest, AnyThreadsAndVectorWidthWriteTheSameBytes) {
    const std::vector<std::string> study{"--seed",
                                         "12",
                                         "--algorithm",
                                         "ahead,directional",
                                         "--steps",
                                         "fixed,gamma:2",
                                         "--trials",
                                         "700",
                                         "--soak-hours",
                                         "1,3",
                                         "--speed",
                                         "0.3",
                                         "--attraction-radius",
                                         "0,30",
                                         "--turn-ranges",
                                         "40",
                                         "--density",
                                         "2.5"};
    std::string csv;
    std::string svg;
    std::string table;
    for (const auto width : study::SupportedVectorWidths()) {
        study::UseVectorWidth(width);
        for (const char* threads : {"1", "2", "3"}) {
            ASSERT_EQ(Trap(With(study, {"--threads", threads, "--csv", Path("t.csv"), "--plot",
                                        Path("t.svg")})),
                      kExitDone)
                << err_.str();
            if (csv.empty()) {
                csv = ReadAll(Path("t.csv"));
                svg = ReadAll(Path("t.svg"));
                table = out_.str();
                continue;
            }
            EXPECT_EQ(ReadAll(Path("t.csv")), csv) << study::VectorWidthName(width) << threads;
            EXPECT_EQ(ReadAll(Path("t.svg")), svg) << study::VectorWidthName(width) << threads;
            EXPECT_EQ(out_.str(), table) << study::VectorWidthName(width) << threads;
        }
    }
    study::UseVectorWidth(std::nullopt);
    EXPECT_NE(table.find("Catch at 2.5/ha"), std::string::npos) << table;
}

// The catch at a density is the area times it: 2.5 animals a hectare over the area in square
// metres.
TEST_F(BatchTrapTest, TheTableGivesTheCatchAtTheDensity) {
    ASSERT_EQ(Trap({"--seed", "4", "--trials", "500", "--soak-hours", "6", "--turn-ranges", "50",
                    "--speed", "0.2", "--density", "2.5", "--csv", Path("c.csv")}),
              kExitDone);
    const auto rows = Rows(ReadAll(Path("c.csv")));
    const std::vector<std::string> lines = Split(out_.str(), '\n');
    const std::vector<std::string> last = Split(lines.back(), ' ');
    ASSERT_FALSE(last.empty());
    EXPECT_NEAR(Number(last.back()), Number(rows[0][kArea]) * 2.5 / 10000,
                1e-3 * Number(rows[0][kArea]) * 2.5 / 10000);
}

TEST_F(BatchTrapTest, CheckSaysWhatItWouldSwimAndWritesNothing) {
    ASSERT_EQ(
        Trap({"--seed", "1", "--start-distances", "1,10,100", "--trials", "1000", "--soak-hours",
              "2,4", "--csv", Path("x.csv"), "--plot", Path("x.svg"), "--check"}),
        kExitDone)
        << err_.str();
    EXPECT_EQ(out_.str(),
              "Checked: 1 parameter set, 5 cells, 10 rings of 1000 animals, at most 1200000 legs; "
              "nothing was swum\n");
    EXPECT_TRUE(Names().empty());
}

struct Refusal {
    std::vector<std::string> words;
    const char* message;
};

class TrapRefusals : public BatchTrapTest, public testing::WithParamInterface<Refusal> {};

TEST_P(TrapRefusals, NameTheValueAndItsRange) {
    const Refusal& r = GetParam();
    EXPECT_EQ(Invoke(With(r.words, {"--csv", Path("r.csv")})), kExitRefused);
    EXPECT_NE(err_.str().find(r.message), std::string::npos) << err_.str();
    EXPECT_TRUE(Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, TrapRefusals,
    testing::Values(
        Refusal{{"trap", "--trap-radius", "0"},
                "--trap-radius: \"0\" is out of range: a trap radius is above 0 and at most "
                "1000000 metres"},
        Refusal{{"trap", "--trap-radius", "1,x"}, "--trap-radius: \"x\" is not a number"},
        Refusal{{"trap", "--attraction-radius", "-1"},
                "--attraction-radius: \"-1\" is out of range: an attraction radius is 0 (none) "
                "to 1000000 metres"},
        Refusal{{"trap", "--start-distances", "5,3"},
                "--start-distances: the distances must rise (\"5\" is followed by \"3\")"},
        Refusal{{"trap", "--start-distances", "5"},
                "--start-distances: a ring needs an inner and an outer distance"},
        Refusal{{"trap", "--trap-radius", "1,2", "--start-distances", "1.5,9"},
                "--start-distances: the first, 1.5 m, lies inside the trap of radius 2 m"},
        Refusal{{"trap", "--density", "0"}, "--density: \"0\" is out of range"},
        Refusal{{"trap", "--trap-radius", "0,5"},
                ". Lists are comma-separated, and the decimal point is \".\""},
        Refusal{{"trap", "--output", "x.txt"}, "--output: the results file holds a displacement"},
        Refusal{{"--trap-radius", "2"},
                "--trap-radius: an option of a trap study (ostrane-batch trap)"},
        Refusal{{"trap", "--trap-radius", "1,2,3,4,5", "--plot", "t.svg"},
                "the chart would have 25 panels; at most 24 are readable"},
        Refusal{{"trap", "--soak-hours", "1,2,3,4,5,6,7,8", "--plot", "t.svg"},
                "the chart would have 8 soak times; at most 7 fit side by side"}));

// The table and the chart are replaced together once both are made, or neither is: a chart that
// cannot be written, or a stop, leaves the earlier table as it was.
TEST_F(BatchTrapTest, OutputsAreReplacedTogetherOrNotAtAll) {
    const std::string csv = Path("t.csv");
    std::ofstream(csv) << "earlier";
    std::filesystem::create_directory(Path("folder"));
    const std::vector<std::string> study{"trap",         "--seed", "3",     "--trials", "200",
                                         "--soak-hours", "1",      "--csv", csv};
    EXPECT_EQ(Invoke(With(study, {"--plot", Path("folder")})), kExitRefused);
    EXPECT_NE(err_.str().find(Path("folder")), std::string::npos) << err_.str();
    EXPECT_EQ(ReadAll(csv), "earlier");
    std::atomic<bool> stop{true};
    EXPECT_EQ(Invoke(With(study, {"--plot", Path("t.svg")}), &stop), kExitInterrupted);
    EXPECT_EQ(ReadAll(csv), "earlier");
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "t.csv"}));
    ASSERT_EQ(Invoke(With(study, {"--plot", Path("t.svg")})), kExitDone) << err_.str();
    EXPECT_TRUE(ReadAll(csv).starts_with("algorithm,")) << ReadAll(csv);
    EXPECT_NE(ReadAll(Path("t.svg")).find("<svg"), std::string::npos);
}

// The chart has a panel per cell, titled with its set and turn value, and in each a plot per soak
// time; straight tracks bring their exact theory into the legend.
TEST_F(BatchTrapTest, TheChartHasAPanelPerCellAndAPlotPerSoakTime) {
    ASSERT_EQ(
        Trap({"--seed", "6", "--speed", "0.2", "--soak-hours", "2,4,6", "--turn-ranges", "0,40",
              "--attraction-radius", "0,20", "--trials", "200", "--plot", Path("t.svg")}),
        kExitDone)
        << err_.str();
    const std::string svg = ReadAll(Path("t.svg"));
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(text); at != std::string::npos;
             at = svg.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    for (const char* title :
         {"trap radius 1 m, turn range 0<", "trap radius 1 m, turn range 40<",
          "attraction radius 20 m, turn range 0<", "attraction radius 20 m, turn range 40<"}) {
        EXPECT_EQ(count(title), 1u) << title;
    }
    for (const char* soak : {">soak 2 h<", ">soak 4 h<", ">soak 6 h<"}) {
        EXPECT_EQ(count(soak), 4u) << soak;
    }
    EXPECT_EQ(count("exact theory (straight tracks)"), 1u);
    EXPECT_EQ(count("Seed 6, 200 animals a ring"), 1u);
}

// A trap study's shards, swum apart and merged in any order, give the bytes of the whole study:
// its table, its chart and its terminal table; shards beyond the units' blocks are empty.
TEST_F(BatchTrapTest, ShardsMergeIntoTheWholeStudysBytes) {
    const std::vector<std::vector<std::string>> studies = {
        {"--speed", "0.2", "--soak-hours", "2,6", "--turn-ranges", "0,40", "--attraction-radius",
         "0,20", "--trials", "700"},
        {"--algorithm", "random,directional", "--steps", "gamma:0.7", "--turns", "vonmises",
         "--kappas", "0.5,4", "--soak-hours", "1", "--trap-radius", "2.5", "--start-distances",
         "2.5,30,300", "--density", "0.3", "--trials", "300"},
    };
    for (const std::vector<std::string>& given : studies) {
        const std::vector<std::string> study = With({"trap", "--seed", "9", "--quiet"}, given);
        ASSERT_EQ(Invoke(With(study, {"--csv", Path("whole.csv"), "--plot", Path("whole.svg")})),
                  kExitDone)
            << err_.str();
        const std::string table = out_.str();
        for (const int shards : {1, 3, 40}) {
            std::vector<std::string> merge{"--quiet", "merge"};
            for (int k = shards - 1; k >= 0; --k) {
                std::string name = std::to_string(k);
                const std::string partial = Path(std::string("p").append(name));
                const std::string shard = name.append("/").append(std::to_string(shards));
                ASSERT_EQ(Invoke(With(study, {"--shard", shard, "--partial", partial})), kExitDone)
                    << err_.str();
                merge.push_back(partial);
            }
            ASSERT_EQ(Invoke(With(merge, {"--csv", Path("m.csv"), "--plot", Path("m.svg")})),
                      kExitDone)
                << err_.str();
            EXPECT_EQ(ReadAll(Path("m.csv")), ReadAll(Path("whole.csv"))) << shards;
            EXPECT_EQ(ReadAll(Path("m.svg")), ReadAll(Path("whole.svg"))) << shards;
            EXPECT_EQ(out_.str(), table) << shards;
        }
    }
}

// A merge of trap partials is refused, naming the file and the cause, and writes nothing.
TEST_F(BatchTrapTest, AMergeOfPartialsThatAreNotOneTrapStudyIsRefused) {
    const std::vector<std::string> study{"trap", "--seed",   "4",  "--soak-hours",
                                         "1",    "--trials", "300"};
    ASSERT_EQ(Invoke(With(study, {"--shard", "0/2", "--partial", Path("p0")})), kExitDone)
        << err_.str();
    ASSERT_EQ(Invoke(With(study, {"--shard", "1/2", "--partial", Path("p1")})), kExitDone);
    ASSERT_EQ(Invoke(With(study, {"--speed", "1", "--shard", "1/2", "--partial", Path("other")})),
              kExitDone);
    ASSERT_EQ(Invoke({"--seed", "4", "--soak-hours", "1", "--trials", "10", "--shard", "0/1",
                      "--partial", Path("study")}),
              kExitDone);
    std::string damaged = ReadAll(Path("p1"));
    damaged.replace(damaged.find("block "), 6, "block 0");
    std::ofstream(Path("damaged"), std::ios::binary) << damaged;
    const struct {
        std::vector<std::string> partials;
        std::vector<std::string> more;
        std::string message;
    } cases[] = {
        {{"p0"}, {}, "shard 1 of 2 is missing"},
        {{"p0", "other"}, {}, " come from different trap studies"},
        {{"p0", "study"},
         {},
         "study, line 1: the partial file of a displacement study, not of a "
         "trap study"},
        {{"study", "p0"}, {}, "p0: the partial file of a trap study, not of a displacement study"},
        {{"p0", "damaged"}, {}, "damaged, line "},
        {{"p0", "p1"}, {"--output", "x.txt"}, "--output: the results file holds a displacement"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"merge"};
        for (const std::string& name : c.partials) {
            words.push_back(Path(name));
        }
        words.insert(words.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(Invoke(With(words, {"--csv", Path("m.csv")})), kExitRefused) << c.message;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_FALSE(std::filesystem::exists(Path("m.csv")));
    }
}

TEST_F(BatchTrapTest, AStoppedStudyWritesNothing) {
    std::atomic<bool> stop{true};
    EXPECT_EQ(Invoke({"trap", "--seed", "2", "--trials", "5000", "--csv", Path("i.csv")}, &stop),
              kExitInterrupted);
    EXPECT_NE(err_.str().find("interrupted"), std::string::npos);
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace ostrane::batch
