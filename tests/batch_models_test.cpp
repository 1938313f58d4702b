// Studies of the movement models through ostrane-batch: the options, the table, the CSV, the
// partial files and merge, and the windowed program's walk left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "batch_fixture.h"

namespace ostrane::batch {
namespace {

// Runs ostrane-batch on studies of step and turning models through the fixture's Invoke and checks
// what it writes. The first two tests run the kModels study whole and as three shards that are
// merged. They compare the CSV rows, the chart and the printed table, and the merge must give the
// same bytes as one process. The parameterised refusals and the results-file test show that bad or
// mismatched model options exit with kExitRefused and print nothing. The last test checks that
// saying fixed steps or uniform turns leaves the windowed program's results file byte for byte as
// it is without them.
const std::vector<std::string> kModels{
    "--seed",       "11",       "--trials",        "2000",  "--algorithm", "ahead,directional",
    "--soak-hours", "1,3",      "--turn-interval", "90",    "--steps",     "gamma:0.7,exponential",
    "--turns",      "vonmises", "--kappas",        "0,2.5", "--threads",   "2"};

// Adds nothing to BatchFixture; each test gets its own temporary directory and fresh output
// streams.
class BatchModelsTest : public BatchFixture {};

// Every cell names its models, and its RMS meets the theory of its models.
TEST_F(BatchModelsTest, TheCsvCarriesTheModelsAndMeetsTheirTheory) {
    ASSERT_EQ(Invoke(With(kModels, {"--csv", Path("models.csv")})), kExitDone) << err_.str();
    // The CSV's lines end in CRLF, so splitting at '\n' leaves a trailing '\r' on each line, which
    // the suffix checks below expect.
    const std::vector<std::string> lines = Split(ReadAll(Path("models.csv")), '\n');
    // 2 algorithms x 2 step models, each 2 soak times x 2 kappas.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_TRUE(lines[1].ends_with(",gamma,0.7,vonmises,0\r")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(",gamma,0.7,vonmises,2.5\r")) << lines[2];
    EXPECT_TRUE(lines[5].ends_with(",exponential,,vonmises,0\r")) << lines[5];
    // Starts at 1 to skip the header; each of the 16 data rows is checked alone.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = Split(lines[i], ',');
        ASSERT_EQ(row.size(), 19u) << lines[i];
        EXPECT_EQ(row[5], "") << "no turn range beside a continuous turning model";
        // Columns 12 to 14 hold the measured RMS, the theory's value and the error estimate; a
        // tolerance of four errors keeps a seeded 2000-trial run from failing by chance.
        const double rms = std::atof(row[12].c_str());
        const double theory = std::atof(row[13].c_str());
        const double error = std::atof(row[14].c_str());
        EXPECT_NEAR(rms, theory, 4 * error) << lines[i];
    }
    // The table on standard output numbers the sets as algorithm by step model, 4 in all, and its
    // header puts kappa beside the soak time.
    EXPECT_NE(out_.str().find("Set 1 of 4: ahead, speed 2 m/s, turn interval 90 s, steps "
                              "gamma:0.7\nSoakHrs  kappa      SwimCount"),
              std::string::npos)
        << out_.str();
}

// A study of the models shards and merges to the bytes of one process.
TEST_F(BatchModelsTest, ShardsMergeToTheBytesOfOneProcess) {
    // The single-process run writes the reference CSV and chart that the merged shards must equal
    // byte for byte.
    const std::vector<std::string> outputs{"--csv", Path("whole.csv"), "--plot", Path("whole.svg")};
    ASSERT_EQ(Invoke(With(kModels, outputs)), kExitDone) << err_.str();
    std::vector<std::string> merge{"merge"};
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        // shard[0] is the shard's index digit, so the partial files are named p0, p1 and p2.
        const std::string path = Path(std::string("p") + shard[0]);
        ASSERT_EQ(Invoke(With(kModels, {"--shard", shard, "--partial", path})), kExitDone)
            << err_.str();
        merge.push_back(path);
    }
    // The merge takes the partial files in shard order and writes the same kinds of output as the
    // whole run.
    ASSERT_EQ(Invoke(With(merge, {"--csv", Path("merged.csv"), "--plot", Path("merged.svg")})),
              kExitDone)
        << err_.str();
    EXPECT_EQ(ReadAll(Path("merged.csv")), ReadAll(Path("whole.csv")));
    EXPECT_EQ(ReadAll(Path("merged.svg")), ReadAll(Path("whole.svg")));
    // The chart's axis names the von Mises concentration, so the turning model reaches the plot as
    // well as the CSV.
    EXPECT_NE(ReadAll(Path("whole.svg")).find("kappa (von Mises concentration)"),
              std::string::npos);
}

// One refused command line and a piece of the message it must print.
struct Refusal {
    std::vector<std::string> words;
    // Matched as a substring of the error stream, so the program may add a prefix or more text.
    const char* message;
};

class RefusedModelsTest : public BatchFixture, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedModelsTest, IsRefusedBeforeAnythingRuns) {
    // --csv is added to every case, so a refusal cannot come from a missing output.
    EXPECT_EQ(Invoke(With(GetParam().words, {"--csv", Path("t.csv")})), kExitRefused);
    EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
    // The directory starts empty, and t.csv must not be made when the options are refused.
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Covers unknown models, missing, extra or out-of-range model parameters, and turn-axis options
// that do not fit the chosen turning model or repeat one already given.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedModelsTest,
    testing::Values(
        Refusal{{"--steps", "gamma"}, "--steps: \"gamma\" needs its parameter, as in gamma:1.5"},
        Refusal{{"--steps", "exponential:2"}, "\"exponential:2\" takes no parameter"},
        Refusal{{"--steps", "gamma:0"}, "gamma:0: the shape must be from 0.01 to 1000000"},
        Refusal{{"--steps", "weibull:x"}, "--steps: \"x\" is not a number"},
        Refusal{{"--steps", "lognormal:11"}, "lognormal:11: sigma must be from 0 to 10"},
        Refusal{{"--steps", "pareto:2"}, "--steps: unknown model \"pareto\""},
        Refusal{{"--turns", "cardioid"}, "--turns: unknown model \"cardioid\""},
        Refusal{{"--turns", "vonmises"}, "--turns vonmises: needs --kappas for its cells"},
        Refusal{{"--kappas", "2"}, "--kappas: the cells' turn axis of another turning model"},
        Refusal{{"--turns", "vonmises", "--rhos", "0.5"},
                "--rhos: --turns vonmises takes --kappas"},
        Refusal{{"--turns", "wrapped-cauchy", "--rhos", "0.5,1"},
                "--rhos: rho 1 is outside 0 to 1 (0 or more, below 1)"},
        Refusal{{"--turns", "vonmises", "--kappas", "-1"}, "kappa -1 is outside 0 to 1000000"},
        Refusal{{"--turns", "wrapped-normal", "--sigmas", "0,-5"},
                "sigma -5 is outside 0 to 1000 radians"},
        Refusal{{"--turns", "vonmises", "--kappas", "1", "--turn-ranges", "10"},
                "--turn-ranges: --turns vonmises takes --kappas in place of turn ranges"},
        Refusal{{"--kappas", "1", "--rhos", "0.2"},
                "--rhos: a study has one turning model, and --kappas was given already"}));

// The results file holds the windowed program's walk: a study of one set of other models needs
// the table.
TEST_F(BatchModelsTest, TheResultsFileHoldsOnlyTheWindowsWalk) {
    // --output is refused once a model other than the windowed walk is named, even when no other
    // output is given.
    EXPECT_EQ(Invoke({"--steps", "exponential", "--output", Path("d.txt")}), kExitRefused);
    EXPECT_NE(err_.str().find("--output: the results file holds the windowed program's walk"),
              std::string::npos)
        << err_.str();
    // Without --csv, a study of a non-default turning model has nowhere to put its cells.
    EXPECT_EQ(Invoke({"--turns", "wrapped-cauchy", "--rhos", "0.3"}), kExitRefused);
    EXPECT_NE(err_.str().find("a study of movement models needs --csv PATH"), std::string::npos)
        << err_.str();
}

// Fixed steps and uniform turns, said or not, are the windowed program's walk, whose bytes these
// are under every rule; the models take nothing from it.
TEST_F(BatchModelsTest, TheWindowsWalkKeepsItsBytes) {
    struct Case {
        const char* algorithm;
        std::string expected;
    };
    // Exact bytes from seed 5 and 40 trials: the rows run over three soak times and five turn
    // ranges, with the algorithm's index in the first column.
    const Case cases[] = {
        {"random",
         "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n"
         "0,360,12,0,0.0469986011975203\r\n"
         "0,360,12,10,0.0445711092814011\r\n"
         "0,360,12,20,0.0440721704926105\r\n"
         "0,360,12,30,0.0485926063090769\r\n"
         "0,360,12,40,0.0422074273024335\r\n"
         "0,420,14,0,0.0405363362022232\r\n"
         "0,420,14,10,0.0477016552538153\r\n"
         "0,420,14,20,0.0393756113939087\r\n"
         "0,420,14,30,0.0438621904027616\r\n"
         "0,420,14,40,0.0420459904941859\r\n"
         "0,480,16,0,0.0359962121493982\r\n"
         "0,480,16,10,0.0351683740450098\r\n"
         "0,480,16,20,0.0399657296051697\r\n"
         "0,480,16,30,0.0442398121911243\r\n"
         "0,480,16,40,0.0394358375326336\r\n"},
        {"ahead",
         "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n"
         "1,360,12,0,1\r\n"
         "1,360,12,10,0.525275671225851\r\n"
         "1,360,12,20,0.279163935369545\r\n"
         "1,360,12,30,0.172795258065928\r\n"
         "1,360,12,40,0.141956538267376\r\n"
         "1,420,14,0,1\r\n"
         "1,420,14,10,0.459857798820516\r\n"
         "1,420,14,20,0.26338877652232\r\n"
         "1,420,14,30,0.163409815162532\r\n"
         "1,420,14,40,0.118478905590691\r\n"
         "1,480,16,0,1\r\n"
         "1,480,16,10,0.4637584543548\r\n"
         "1,480,16,20,0.248227498755501\r\n"
         "1,480,16,30,0.160172703775897\r\n"
         "1,480,16,40,0.116628708028163\r\n"},
        {"directional",
         "Algo,SwimCount,SoakHrs,TurnRange,DMG\r\n"
         "2,360,12,0,0.999999999999999\r\n"
         "2,360,12,10,0.98595335491272\r\n"
         "2,360,12,20,0.940128047627355\r\n"
         "2,360,12,30,0.866688510732627\r\n"
         "2,360,12,40,0.763503531323325\r\n"
         "2,420,14,0,0.999999999999999\r\n"
         "2,420,14,10,0.98596653498564\r\n"
         "2,420,14,20,0.940156300944583\r\n"
         "2,420,14,30,0.865695789187864\r\n"
         "2,420,14,40,0.767093447939715\r\n"
         "2,480,16,0,0.999999999999999\r\n"
         "2,480,16,10,0.986110605705231\r\n"
         "2,480,16,20,0.941154311882953\r\n"
         "2,480,16,30,0.864638817933334\r\n"
         "2,480,16,40,0.768791095514673\r\n"},
    };
    for (const Case& c : cases) {
        // An empty list, --steps fixed and --turns uniform must all give the expected bytes for
        // the algorithm.
        for (const std::vector<std::string>& models :
             {std::vector<std::string>{}, std::vector<std::string>{"--steps", "fixed"},
              std::vector<std::string>{"--turns", "uniform"}}) {
            ASSERT_EQ(Invoke(With({"--seed", "5", "--trials", "40", "--algorithm", c.algorithm,
                                   "--output", Path("d.txt")},
                                  models)),
                      kExitDone)
                << err_.str();
            // The same file is written by each of the nine runs, so each comparison reads only the
            // run just made.
            EXPECT_EQ(ReadAll(Path("d.txt")), c.expected) << c.algorithm;
        }
    }
}

}  // namespace
}  // namespace ostrane::batch
