// Studies of behavioural states through ostrane-batch: the states file, the refusals beside it,
// the CSV's states columns, shards, and one state as the walk without states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "study/plan/states_file.h"

namespace ostrane::batch {
namespace {

// As a fitting package prints a two-state model, with a nearly absorbing first state.
constexpr const char* kTwoStates = R"(# fitted, two states
transitions = [[0.985, 0.015], [0.2, 0.8]]

[[state]]
name = "resting, mostly"
steps = { model = "gamma", mean = 4.2, sd = 3.9 }
turns = { model = "vonmises", kappa = 0.3 }

[[state]]
name = "travelling"
steps = { model = "weibull", shape = 1.8, scale = 210 }
turns = { model = "wrapped-cauchy", rho = 0.85 }
)";

class BatchStatesTest : public BatchFixture {
protected:
    // Writes `text` as a file of the test's directory and gives its path.
    std::string File(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    std::vector<std::string> Study(const std::string& states) const {
        return {"--states",     states, "--seed",      "31",
                "--trials",     "3000", "--algorithm", "ahead,directional",
                "--soak-hours", "1,6",  "--threads",   "2"};
    }
};

// The CSV names the file by its name and cksum, leaves the speed, turn range and models' parameters
// empty, gives each state's share, and its RMS meets the switching walk's theory.
TEST_F(BatchStatesTest, TheCsvNamesTheFileAndMeetsTheTheory) {
    const std::string states = File("fitted, two.toml", kTwoStates);
    ASSERT_EQ(Invoke(With(Study(states), {"--csv", Path("s.csv")})), kExitDone) << err_.str();
    const std::vector<std::string> lines = Split(ReadAll(Path("s.csv")), '\n');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].ends_with(
        ",steps,step_shape,turns,turn_parameter,states_file,states_cksum,state_1_share,"
        "state_2_share\r"))
        << lines[0];
    const std::string checksum = std::to_string(study::PosixChecksum(kTwoStates));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The file's name holds a comma, so the field is quoted.
        const std::string quoted = "\"" + states + "\"";
        const std::size_t at = lines[i].find(quoted);
        ASSERT_NE(at, std::string::npos) << lines[i];
        std::string row = lines[i];
        row.replace(at, quoted.size(), "FILE");
        const std::vector<std::string> fields = Split(row, ',');
        ASSERT_EQ(fields.size(), 23u) << lines[i];
        EXPECT_EQ(fields[1], "") << "no speed";
        EXPECT_EQ(fields[5], "") << "no turn range";
        EXPECT_EQ(fields[15] + fields[16] + fields[17] + fields[18], "statesstates");
        EXPECT_EQ(fields[19], "FILE");
        EXPECT_EQ(fields[20], checksum);
        const double first = std::atof(fields[21].c_str());
        const double second = std::atof(fields[22].c_str());
        EXPECT_NEAR(first + second, 1, 1e-14);
        // The first leg's state is stationary, so every leg's is: 0.2 / 0.215 resting.
        EXPECT_NEAR(first, 0.2 / 0.215, 1e-14);
        const double rms = std::atof(fields[12].c_str());
        const double theory = std::atof(fields[13].c_str());
        const double error = std::atof(fields[14].c_str());
        EXPECT_NEAR(rms, theory, 4 * error) << lines[i];
    }
    EXPECT_NE(out_.str().find("States of " + states + " (cksum " + checksum +
                              "): state 1 (resting, mostly), state 2 (travelling)\n"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("Set 2 of 2: directional, states, turn interval 120 s, bias 45 deg"),
              std::string::npos)
        << out_.str();
}

// One state is the walk of its models: the same tracks, DMG, RMS and theory as the same study
// given by speed, steps and turns.
TEST_F(BatchStatesTest, OneStateIsTheWalkWithoutStates) {
    struct Case {
        const char* state;
        std::vector<std::string> models;
    };
    const Case cases[] = {
        {R"(steps = { model = "fixed", mean = 240 }
turns = { model = "uniform", range = 20 })",
         {"--turn-ranges", "20"}},
        {R"(steps = { model = "gamma", mean = 240, shape = 2.5 }
turns = { model = "vonmises", kappa = 1.5 })",
         {"--steps", "gamma:2.5", "--turns", "vonmises", "--kappas", "1.5"}},
    };
    const std::vector<std::string> common{
        "--seed",       "8",   "--trials",    "600",
        "--soak-hours", "1,3", "--algorithm", "ahead,directional"};
    for (const Case& c : cases) {
        const std::string states =
            File("one.toml", std::string("transitions = [[1]]\n[[state]]\n") + c.state + "\n");
        ASSERT_EQ(Invoke(With(common, {"--states", states, "--csv", Path("states.csv")})),
                  kExitDone)
            << err_.str();
        ASSERT_EQ(Invoke(With(With(common, c.models), {"--speed", "2", "--csv", Path("walk.csv")})),
                  kExitDone)
            << err_.str();
        const std::vector<std::string> withStates = Split(ReadAll(Path("states.csv")), '\n');
        const std::vector<std::string> without = Split(ReadAll(Path("walk.csv")), '\n');
        ASSERT_EQ(withStates.size(), without.size());
        for (std::size_t i = 1; i < without.size(); ++i) {
            const std::vector<std::string> a = Split(withStates[i], ',');
            const std::vector<std::string> b = Split(without[i], ',');
            // Legs, swim count, DMG with its SE, RMS, its theory and SE.
            for (std::size_t field = 8; field <= 14; ++field) {
                EXPECT_EQ(a[field], b[field]) << c.state << "\n"
                                              << withStates[i] << "\n"
                                              << without[i];
            }
            EXPECT_EQ(a[21], "1\r");
        }
    }
}

// Shards carry the model and merge to the bytes of one process, as one thread swims them too;
// partials of another model are not merged with them.
TEST_F(BatchStatesTest, ShardsMergeToTheBytesOfOneProcess) {
    const std::string states = File("two.toml", kTwoStates);
    ASSERT_EQ(Invoke(With(Study(states), {"--csv", Path("whole.csv"), "--plot", Path("w.svg")})),
              kExitDone)
        << err_.str();
    std::vector<std::string> merge{"merge"};
    for (const char* shard : {"2/3", "0/3", "1/3"}) {
        const std::string path = Path(std::string("p") + shard[0]);
        ASSERT_EQ(Invoke(With(Study(states), {"--shard", shard, "--partial", path})), kExitDone)
            << err_.str();
        merge.push_back(path);
    }
    ASSERT_EQ(Invoke(With(merge, {"--csv", Path("merged.csv"), "--plot", Path("m.svg")})),
              kExitDone)
        << err_.str();
    EXPECT_EQ(ReadAll(Path("merged.csv")), ReadAll(Path("whole.csv")));
    EXPECT_EQ(ReadAll(Path("m.svg")), ReadAll(Path("w.svg")));
    std::vector<std::string> oneThread = Study(states);
    oneThread.back() = "1";
    ASSERT_EQ(Invoke(With(oneThread, {"--csv", Path("one.csv")})), kExitDone) << err_.str();
    EXPECT_EQ(ReadAll(Path("one.csv")), ReadAll(Path("whole.csv")));

    std::string other = kTwoStates;
    other.replace(other.find("0.985, 0.015"), 12, "0.975, 0.025");
    const std::string otherStates = File("other.toml", other);
    ASSERT_EQ(Invoke(With(Study(otherStates), {"--shard", "1/3", "--partial", Path("q1")})),
              kExitDone)
        << err_.str();
    EXPECT_NE(Invoke({"merge", Path("p0"), Path("q1"), Path("p2"), "--csv", Path("x.csv")}),
              kExitDone);
    EXPECT_NE(err_.str().find("behavioural states"), std::string::npos) << err_.str();
}

// A trap study of states names them in its CSV, each state's share that of the legs up to the
// row's soak time, and its shards carry the model and merge to the bytes of one process.
TEST_F(BatchStatesTest, TrapStudiesTakeStatesAndTheirShardsMerge) {
    const std::string states = File("two.toml", kTwoStates);
    const std::vector<std::string> trap{"trap", "--states",      states, "--seed",
                                        "9",    "--trials",      "400",  "--soak-hours",
                                        "1,6",  "--trap-radius", "20"};
    ASSERT_EQ(Invoke(With(trap, {"--csv", Path("whole.csv")})), kExitDone) << err_.str();
    const std::vector<std::string> lines = Split(ReadAll(Path("whole.csv")), '\n');
    ASSERT_GT(lines.size(), 2u);
    EXPECT_TRUE(
        lines[0].ends_with(",area_diffusion,states_file,states_cksum,state_1_share,"
                           "state_2_share\r"))
        << lines[0];
    const std::string checksum = std::to_string(study::PosixChecksum(kTwoStates));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("," + states + "," + checksum + ","), std::string::npos)
            << lines[i];
    }
    std::vector<std::string> merge{"merge"};
    for (const char* shard : {"1/2", "0/2"}) {
        const std::string path = Path(std::string("t") + shard[0]);
        ASSERT_EQ(Invoke(With(trap, {"--shard", shard, "--partial", path})), kExitDone)
            << err_.str();
        merge.push_back(path);
    }
    // The merge takes the model from the partial files, whatever the file holds by then.
    File("two.toml", "not a states file");
    ASSERT_EQ(Invoke(With(merge, {"--csv", Path("merged.csv")})), kExitDone) << err_.str();
    EXPECT_EQ(ReadAll(Path("merged.csv")), ReadAll(Path("whole.csv")));
}

struct Refusal {
    std::vector<std::string> words;
    const char* message;
};

class RefusedStatesTest : public BatchStatesTest, public testing::WithParamInterface<Refusal> {};

// Each is refused before anything runs, with the option and why.
TEST_P(RefusedStatesTest, IsRefusedBeforeAnythingRuns) {
    const std::string states = File("two.toml", kTwoStates);
    File("bad.toml", "transitions = [[0.5, 0.4], [0.5, 0.5]]\n[[state]]\n[[state]]\n");
    std::vector<std::string> words = GetParam().words;
    for (std::string& word : words) {
        word = word == "FILE" ? states : word == "BAD" ? Path("bad.toml") : word;
    }
    EXPECT_EQ(Invoke(With(words, {"--csv", Path("t.csv")})), kExitRefused);
    EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"bad.toml", "two.toml"}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedStatesTest,
    testing::Values(Refusal{{"--states", "FILE", "--speed", "1"},
                            "--speed: each behavioural state of --states has its own steps"},
                    Refusal{{"--steps", "gamma:2", "--states", "FILE"},
                            "--steps: each behavioural state of --states has its own steps"},
                    Refusal{{"--states", "FILE", "--turn-ranges", "10"},
                            "--turn-ranges: each behavioural state of --states has its own turns"},
                    Refusal{{"--states", "FILE", "--turns", "vonmises", "--kappas", "2"},
                            "--turns: each behavioural state of --states has its own turns"},
                    Refusal{{"--states", "FILE", "--algorithm", "ahead,random"},
                            "--algorithm: the random rule takes no turns"},
                    Refusal{{"--states", "absent.toml"}, "--states: absent.toml: cannot open it"},
                    Refusal{{"--states", ""}, "--states: the name of a states file"},
                    Refusal{{"--states", "BAD"}, "bad.toml:2: state 1: 'steps' is missing"}));

// --check says what the study would swim and swims nothing; without --csv a study of states is
// refused, as the results file holds the windowed program's walk.
TEST_F(BatchStatesTest, CheckSwimsNothingAndTheTableNeedsTheCsv) {
    const std::string states = File("two.toml", kTwoStates);
    ASSERT_EQ(Invoke(With(Study(states), {"--check", "--csv", Path("s.csv")})), kExitDone)
        << err_.str();
    EXPECT_NE(out_.str().find("Checked: 2 parameter sets, 4 cells of 3000 trials, 1260000 legs"),
              std::string::npos)
        << out_.str();
    EXPECT_EQ(Names(), std::vector<std::string>{"two.toml"});
    EXPECT_EQ(Invoke({"--states", states}), kExitRefused);
    EXPECT_NE(err_.str().find("a study of behavioural states needs --csv PATH"), std::string::npos)
        << err_.str();
}

}  // namespace
}  // namespace ostrane::batch
