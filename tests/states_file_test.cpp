// The states file: what a person or a script writes reads as the model it means, and every fault
// is refused with its line and, for a value, its range.
#include "study/plan/states_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ostrane::study {
namespace {

// A fitted two-state model. Its lines: 1 transitions, 2 and 3 the rows, 6 and 11 the [[state]]
// headers, 8 and 13 the steps, 9 and 14 the turns.
constexpr const char* kTwoStates = R"(transitions = [
  [0.9, 0.1],
  [0.05, 0.95],
]

[[state]]
name = "encamped"
steps = { model = "gamma", mean = 25, sd = 20 }
turns = { model = "vonmises", kappa = 0.5 }

[[state]]
name = "exploratory"
steps = { model = "gamma", shape = 2.5, scale = 120 }
turns = { model = "wrapped-cauchy", rho = 0.7 }
)";

// TwoStates builds by hand the model that kTwoStates should parse into, so equality with
// ParseStatesFile's result checks every field the parser reads.
StateModel TwoStates() {
    StateModel model;
    // The encamped state is built from the same mean and sd that the file gives. The exploratory
    // state is stored as shape 2.5 and mean 300, because a gamma of shape 2.5 and scale 120 has
    // mean 2.5 × 120 = 300, so the parser must turn the file's shape and scale into this mean.
    model.states = {{"encamped", GammaStepsByMeanAndDeviation(25, 20), TurnModel::VonMises, 0.5},
                    {"exploratory", {{StepModel::Gamma, 2.5}, 300}, TurnModel::WrappedCauchy, 0.7}};
    model.transitions = {{0.9, 0.1}, {0.05, 0.95}};
    return model;
}

// Replaces only the first occurrence of from. If from is not found, the test fails with from in
// its message, and the text comes back unchanged so the remaining checks still run.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Returns the StatesFileError message, or "accepted" when parsing succeeds. A case that should
// fail but doesn't then shows as a mismatched message rather than a crash. Any other exception
// type escapes and fails the test. The name "fitted.toml" is the prefix every expected message
// starts with.
std::string Refusal(const std::string& text) {
    try {
        ParseStatesFile(text, "fitted.toml");
    } catch (const StatesFileError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(StatesFileTest, ReadsTheModelItMeans) {
    // The second spelling below differs from kTwoStates in form but should give the same model,
    // apart from empty names and the initial distribution it adds.
    EXPECT_EQ(ParseStatesFile(kTwoStates, "fitted.toml"), TwoStates());
    // A script's spelling: dotted keys, integers, no names, and the first leg's state given.
    const char* written = R"(transitions = [[0.9, 0.1], [0.05, 0.95]]
initial = [1, 0]
[[state]]
steps.model = "gamma"
steps.mean = 25
steps.sd = 20
turns.model = "vonmises"
turns.kappa = 0.5
[[state]]
steps.model = "gamma"
steps.shape = 2.5
steps.scale = 120
turns.model = "wrapped-cauchy"
turns.rho = 0.7
)";
    // A state with no name key reads as an empty name, and the integers 1 and 0 of initial read as
    // doubles.
    StateModel expected = TwoStates();
    expected.states[0].name.clear();
    expected.states[1].name.clear();
    expected.initial = {1, 0};
    EXPECT_EQ(ParseStatesFile(written, "written.toml"), expected);
}

// Every step and turning model, each as one state of its own.
TEST(StatesFileTest, ReadsEveryModel) {
    // Each case gives the steps and turns inline tables as TOML text, and the state expected from
    // them. A model with no second parameter, such as fixed or exponential, carries 0 there.
    const struct {
        const char* steps;
        const char* turns;
        BehaviouralState expected;
    } cases[] = {
        {R"({ model = "fixed", mean = 240 })",
         R"({ model = "uniform", range = 30 })",
         {"", {{StepModel::Fixed, 0}, 240}, TurnModel::Uniform, 30}},
        {R"({ model = "exponential", mean = 0.5 })",
         R"({ model = "uniform", range = 0 })",
         {"", {{StepModel::Exponential, 0}, 0.5}, TurnModel::Uniform, 0}},
        {R"({ model = "gamma", mean = 12.5, shape = 0.8 })",
         R"({ model = "vonmises", kappa = 0 })",
         {"", {{StepModel::Gamma, 0.8}, 12.5}, TurnModel::VonMises, 0}},
        {R"({ model = "weibull", mean = 3, shape = 1.7 })",
         R"({ model = "wrapped-cauchy", rho = 0.999 })",
         {"", {{StepModel::Weibull, 1.7}, 3}, TurnModel::WrappedCauchy, 0.999}},
        {R"({ model = "lognormal", mean = 7, sigma = 0.4 })",
         R"({ model = "wrapped-normal", sigma = 1.2 })",
         {"", {{StepModel::Lognormal, 0.4}, 7}, TurnModel::WrappedNormal, 1.2}},
        {R"({ model = "exponential", rate = 0.25 })",
         R"({ model = "uniform", range = 100 })",
         {"", ExponentialStepsByRate(0.25), TurnModel::Uniform, 100}},
        {R"({ model = "weibull", shape = 2, scale = 10 })",
         R"({ model = "vonmises", kappa = 3 })",
         {"", WeibullStepsByShapeAndScale(2, 10), TurnModel::VonMises, 3}},
        {R"({ model = "lognormal", location = 1, scale = 0.5 })",
         R"({ model = "vonmises", kappa = 3 })",
         {"", LognormalStepsByLocationAndScale(1, 0.5), TurnModel::VonMises, 3}},
    };
    // SCOPED_TRACE labels any failure with the steps text of its case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        // Each case is wrapped in a one-state file whose transition matrix is [[1]], the one row
        // of one entry that sums to 1.
        const std::string text = std::string("transitions = [[1]]\n[[state]]\nsteps = ") + c.steps +
                                 "\nturns = " + c.turns + "\n";
        // The expected model holds the one state, transitions {{1}} and an empty initial
        // distribution, since the file gives none.
        const StateModel expected{{c.expected}, {{1}}, {}};
        EXPECT_EQ(ParseStatesFile(text, "one.toml"), expected);
    }
}

// A number is the double nearest its decimal, as the command line takes its own; TOML's integers
// and the underscores between its digits included.
TEST(StatesFileTest, TakesEachNumberExactlyAsTyped) {
    // EXPECT_EQ compares the doubles bit for bit, so "0.3" and "0.30000000000000004" must give two
    // different values, and "1_000.000_1" must read as 1000.0001 with its underscores dropped.
    const struct {
        const char* typed;
        double value;
    } cases[] = {
        {"0.1", 0.1},
        {"0.30000000000000004", 0.30000000000000004},
        {"0.3", 0.3},
        {"123.456e-2", 1.23456},
        {"7", 7},
        {"2.5E2", 250},
        {"1_000.000_1", 1000.0001},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"999999.99999999994", 999999.99999999994},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The typed text is the mean of a fixed-step state. A fixed model stores its mean as
        // given, so the value read back is the parsed number itself, with no conversion after it.
        const std::string text = std::string(
                                     "transitions = [[1]]\n[[state]]\nsteps = { model = "
                                     "\"fixed\", mean = ") +
                                 c.typed + " }\nturns = { model = \"uniform\", range = 0 }\n";
        EXPECT_EQ(ParseStatesFile(text, "one.toml").states[0].steps.mean, c.value);
    }
}

// Each fault, made by changing one piece of the two-state file.
TEST(StatesFileTest, RefusesEachFaultAtItsLine) {
    const struct {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        // The file's shape.
        {"name = \"encamped\"", "name = \"encamped\"\ncolour = \"red\"",
         "fitted.toml:8: state 1: unknown key 'colour' (the keys are name, steps and turns)"},
        {"transitions = [", "seed = 4\ntransitions = [",
         "fitted.toml:1: unknown key 'seed' (the keys are transitions, initial and state)"},
        {"name = \"encamped\"", "name = 3",
         "fitted.toml:7: state 1's name must be a string (it is "
         "an integer)"},
        {"name = \"encamped\"", "name = \"en\\tcamped\"",
         "fitted.toml:7: state 1: the name holds a control character (a tab, a line break or the "
         "like), which a table cannot show"},
        // Steps.
        {"steps = { model = \"gamma\", mean = 25, sd = 20 }\n", "",
         "fitted.toml:6: state 1 (encamped): 'steps' is missing"},
        {"steps = { model = \"gamma\", mean = 25, sd = 20 }", "steps = \"gamma\"",
         "fitted.toml:8: state 1 (encamped): steps must be a table (it is a string)"},
        {"model = \"gamma\", mean = 25", "mean = 25",
         "fitted.toml:8: state 1 (encamped): steps: 'model' is missing"},
        {"model = \"gamma\", mean = 25", "model = \"gama\", mean = 25",
         "fitted.toml:8: state 1 (encamped): unknown step model 'gama' (fixed, exponential, gamma, "
         "weibull or lognormal)"},
        {"mean = 25, sd = 20", "mean = 25, shape = 2, sd = 20",
         "fitted.toml:8: state 1 (encamped): gamma steps take mean and shape, mean and sd, or "
         "shape and scale"},
        {"mean = 25, sd = 20", "mean = \"25\", sd = 20",
         "fitted.toml:8: state 1 (encamped): gamma steps' mean must be a number (it is a string)"},
        {"mean = 25, sd = 20", "mean = 25, sd = 260",
         "fitted.toml:8: state 1 (encamped): gamma steps of mean 25 m and sd 260 m have the shape "
         "(mean / sd)^2 0.009245562130177515, outside 0.01 to 1000000 (the sd must be from a "
         "thousandth of the mean to 10 times the mean)"},
        {"mean = 25, sd = 20", "mean = -1, sd = 20",
         "fitted.toml:8: state 1 (encamped): mean step -1 m is outside 0 to 1000000 m"},
        {"shape = 2.5, scale = 120", "shape = 2.5, scale = 1e6",
         "fitted.toml:13: state 2 (exploratory): gamma steps of shape 2.5 and scale 1e+06 m have "
         "the mean step 2500000 m, above 1000000 m"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }", "{ model = \"fixed\", mean = inf }",
         "fitted.toml:13: state 2 (exploratory): mean step inf m is outside 0 to 1000000 m"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }",
         "{ model = \"exponential\", mean = nan }",
         "fitted.toml:13: state 2 (exploratory): mean step nan m is outside 0 to 1000000 m"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }",
         "{ model = \"weibull\", mean = 40, sd = 3 }",
         "fitted.toml:13: state 2 (exploratory): weibull steps: unknown key 'sd' (the keys are "
         "model, mean, shape and scale)"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }", "{ model = \"weibull\", mean = 40 }",
         "fitted.toml:13: state 2 (exploratory): weibull steps take mean and shape, or shape and "
         "scale"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }",
         "{ model = \"exponential\", mean = 4, rate = 0.25 }",
         "fitted.toml:13: state 2 (exploratory): exponential steps take mean, or rate"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }", "{ model = \"exponential\", rate = 0 }",
         "fitted.toml:13: state 2 (exploratory): exponential steps of rate 0 per m: the rate must "
         "be finite and at least 0.000001 (a mean step 1 / rate of at most 1000000 m)"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }",
         "{ model = \"lognormal\", location = 14, scale = 0.5 }",
         "fitted.toml:13: state 2 (exploratory): lognormal steps of location 14 and scale 0.5 have "
         "the mean step 1362729.184252855 m, above 1000000 m"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }",
         "{ model = \"weibull\", mean = 40, shape = 0 }",
         "fitted.toml:13: state 2 (exploratory): weibull:0: the shape must be from 0.01 to "
         "1000000"},
        {"{ model = \"gamma\", shape = 2.5, scale = 120 }",
         "{ model = \"lognormal\", mean = 40, sigma = 11 }",
         "fitted.toml:13: state 2 (exploratory): lognormal:11: sigma must be from 0 to 10"},
        // Turns.
        {"turns = { model = \"vonmises\", kappa = 0.5 }\n", "",
         "fitted.toml:6: state 1 (encamped): 'turns' is missing"},
        {"model = \"vonmises\"", "model = \"von-mises\"",
         "fitted.toml:9: state 1 (encamped): unknown turning model 'von-mises' (uniform, vonmises, "
         "wrapped-cauchy or wrapped-normal)"},
        {"kappa = 0.5", "concentration = 0.5",
         "fitted.toml:9: state 1 (encamped): vonmises turns: unknown key 'concentration' (the "
         "keys are model and kappa)"},
        {"kappa = 0.5", "kappa = -0.5",
         "fitted.toml:9: state 1 (encamped): kappa -0.5 is outside 0 to 1000000"},
        {"kappa = 0.5", "kappa = true",
         "fitted.toml:9: state 1 (encamped): vonmises turns' kappa must be a number (it is a "
         "boolean)"},
        {"rho = 0.7", "rho = 1",
         "fitted.toml:14: state 2 (exploratory): rho 1 is outside 0 to 1 (0 or more, below 1)"},
        {"{ model = \"wrapped-cauchy\", rho = 0.7 }", "{ model = \"uniform\", range = 12.5 }",
         "fitted.toml:14: state 2 (exploratory): turn range 12.5 is not a whole number from 0 to "
         "100"},
        {"{ model = \"wrapped-cauchy\", rho = 0.7 }",
         "{ model = \"wrapped-normal\", sigma = 1001 }",
         "fitted.toml:14: state 2 (exploratory): sigma 1001 is outside 0 to 1000 radians"},
        // The chain.
        {"  [0.05, 0.95],\n", "", "fitted.toml:1: the transition matrix has 1 rows for 2 states"},
        {"[0.05, 0.95]", "[0.05, 0.9, 0.05]",
         "fitted.toml:3: row 2 of the transition matrix has 3 entries for 2 states"},
        {"[0.05, 0.95]", "[0.05, 0.93]",
         "fitted.toml:3: row 2 of the transition matrix sums to 0.98, not 1 (within 0.000001)"},
        {"[0.05, 0.95]", "[-0.05, 1.05]",
         "fitted.toml:3: row 2 of the transition matrix: probability -0.05 is outside 0 to 1"},
        {"[0.05, 0.95]", "[0.05, \"0.95\"]",
         "fitted.toml:3: an entry of row 2 of the transition matrix must be a number (it is a "
         "string)"},
        {"[0.05, 0.95]", "0.05",
         "fitted.toml:3: row 2 of the transition matrix must be an array "
         "(it is a number)"},
        {"[0.9, 0.1],\n  [0.05, 0.95]", "[1, 0],\n  [0, 1]",
         "fitted.toml:1: the chain has 2 closed classes of states (state 1 and state 2), which it "
         "never leaves once in them, so it has no single stationary distribution: give the "
         "initial distribution"},
        {"]\n\n[[state]]", "]\ninitial = [0.5, 0.6]\n\n[[state]]",
         "fitted.toml:5: the initial distribution sums to 1.1, not 1 (within 0.000001)"},
        {"]\n\n[[state]]", "]\ninitial = [1]\n\n[[state]]",
         "fitted.toml:5: the initial distribution has 1 entries for 2 states"},
    };
    // The expected message must match exactly, and "accepted" fails any case that parses.
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(Replaced(kTwoStates, c.from, c.to)), c.message);
    }
}

// Where the text is not TOML, toml++ says why (in words of its own version) and where.
TEST(StatesFileTest, RefusesTextThatIsNotTomlAtItsLine) {
    // Only the prefix is fixed: file, line and "not a TOML file: ". The rest is toml++'s own
    // wording, so it is checked only for being present.
    const struct {
        const char* from;
        const char* to;
        const char* start;
    } cases[] = {
        {"transitions = [", "transitions = [[", "fitted.toml:6: not a TOML file: "},
        {"kappa = 0.5", "kappa = 0,5", "fitted.toml:9: not a TOML file: "},
        {"name = \"encamped\"", "name = \"encamped", "fitted.toml:7: not a TOML file: "},
    };
    for (const auto& c : cases) {
        const std::string message = Refusal(Replaced(kTwoStates, c.from, c.to));
        // Compares the start of the message with the expected prefix, and prints the whole message
        // on failure.
        EXPECT_EQ(message.substr(0, std::string(c.start).size()), c.start) << message;
        // Requires some text after the prefix, so a refusal that gives no reason fails.
        EXPECT_GT(message.size(), std::string(c.start).size()) << message;
    }
}

// Names in double quotes and comments may hold any text. The TOML reader itself never sees a
// character outside ASCII (its own check of such characters misbehaves): a name's become escapes,
// which it reads back as the same characters, and where an escape cannot stand they are refused.
TEST(StatesFileTest, TakesTextOutsideAsciiInNamesAndComments) {
    // Each case replaces the name line of the first state and gives the name expected. In the last
    // case, a literal string in single quotes takes no escapes, so the name keeps the backslash
    // and the letters after it as typed.
    const struct {
        const char* to;
        const char* name;
    } accepted[] = {
        {"name = \"d\xC3\xA9placement\" # \xC3\xA0 l'\xC3\xA9"
         "cart",
         "d\xC3\xA9placement"},
        {"name = \"\xF0\x9F\x90\x9F \\\" \xE3\x80\x80\"", "\xF0\x9F\x90\x9F \" \xE3\x80\x80"},
        {"name = \"\"\"\xC2\xA7 \\\"\"\" \"\"\"\"", "\xC2\xA7 \"\"\" \""},
        // A backslash that ends a line of a multi-line string takes the whitespace after it.
        {"name = \"\"\"\\\n  \xC2\xA7\"\"\"", "\xC2\xA7"},
        {"name = '\\u00E9' # \xC3\xA9", "\\u00E9"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.to);
        // Only the first state's name is compared. The rest of the file is unchanged, and its
        // other values are covered elsewhere.
        EXPECT_EQ(ParseStatesFile(Replaced(kTwoStates, "name = \"encamped\"", c.to), "fitted.toml")
                      .states[0]
                      .name,
                  c.name);
    }
    // A byte order mark, as some editors write.
    EXPECT_EQ(ParseStatesFile(std::string("\xEF\xBB\xBF") + kTwoStates, "fitted.toml"),
              TwoStates());
    // Message tail for a character outside ASCII that stands outside any string or comment.
    const std::string outside =
        "not a TOML file: a character outside ASCII outside a string or "
        "comment";
    // Message tail for a character outside ASCII inside a single-quoted string, whether on one
    // line or several.
    const std::string literal =
        "a character outside ASCII in a literal string ('...'), which "
        "cannot hold its escape: write the string in double quotes";
    const struct {
        std::string text;
        std::string message;
    } refused[] = {
        {"\xCC\x8D", "fitted.toml:1: " + outside},
        {"\xCC\xAA", "fitted.toml:1: " + outside},
        {Replaced(kTwoStates, "[[state]]\nname", "[[state]]\n\xC2\xA0name"),
         "fitted.toml:7: " + outside},
        {Replaced(kTwoStates, "0.9, 0.1",
                  "0.9,\xE3\x80\x80"
                  "0.1"),
         "fitted.toml:2: " + outside},
        {Replaced(kTwoStates, "name = \"encamped\"",
                  "name = 'gr\xC3\xB6\xC3\x9F"
                  "e'"),
         "fitted.toml:7: " + literal},
        {Replaced(kTwoStates, "name = \"encamped\"", "name = '''\n\xC2\xA7'''"),
         "fitted.toml:8: " + literal},
        {Replaced(kTwoStates, "name = \"encamped\"", "name = \"caf\\\xC3\xA9\""),
         "fitted.toml:7: not a TOML file: a backslash before a character outside ASCII"},
        {Replaced(kTwoStates, "name = \"encamped\"", "name = \"caf\xC3\x28\""),
         "fitted.toml:7: not a TOML file: its text is not UTF-8"},
        {Replaced(kTwoStates, "name = \"encamped\"", "name = \"\xED\xA0\x80\""),
         "fitted.toml:7: not a TOML file: its text is not UTF-8"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Refusal(c.text), c.message);
    }
}

// Each case lacks or misshapes a part of the file. A refusal with no line to point at, such as an
// empty file or a missing transitions key, names only the file.
TEST(StatesFileTest, RefusesFilesWithoutTheirParts) {
    const std::string state =
        "[[state]]\nsteps = { model = \"fixed\", mean = 1 }\nturns = { model = \"uniform\", "
        "range = 0 }\n";
    std::string nine = "transitions = [[1]]\n";
    for (int k = 0; k < 9; ++k) {
        nine += state;
    }
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "fitted.toml: no [[state]] tables: a model has from 1 to 8 states"},
        {"transitions = [[1]]\nstate = 3\n",
         "fitted.toml:2: state must be an array (it is an integer)"},
        {"transitions = [[1]]\nstate = [1, 2]\n",
         "fitted.toml:2: the states must be [[state]] tables"},
        {state,
         "fitted.toml: no transitions: the file needs the transition matrix, one row for "
         "each state"},
        {"transitions = 1\n" + state,
         "fitted.toml:1: transitions must be an array (it is an "
         "integer)"},
        {nine, "fitted.toml:26: 9 states: a model has from 1 to 8 states"},
    };
    // Each text is checked exactly, and "accepted" fails any that parses.
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(c.text), c.message);
    }
}

// What `cksum` prints for them (GNU coreutils); 256 bytes take two bytes of length.
TEST(StatesFileTest, ChecksumIsPosixCksum) {
    // The empty string gives 2^32 - 1. With no bytes and a zero length nothing is added, and the
    // final complement of zero sets every bit.
    EXPECT_EQ(PosixChecksum(""), 4294967295u);
    EXPECT_EQ(PosixChecksum("123456789"), 930766865u);
    EXPECT_EQ(PosixChecksum(std::string(256, 'a')), 3916537103u);
}

TEST(StatesFileTest, ReadsTheFileOrSaysWhyNot) {
    // The folder name carries the process id, so two test runs at once do not share files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrane-states-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "fitted.toml";
    // The temporary stream is flushed and closed at the end of this statement, before
    // ReadStatesFile opens the file.
    std::ofstream(file) << kTwoStates;
    const StatesFile read = ReadStatesFile(file);
    EXPECT_EQ(read.model, TwoStates());
    // The checksum must equal PosixChecksum of the exact text written, so it is taken over the
    // file's bytes.
    EXPECT_EQ(read.checksum, PosixChecksum(kTwoStates));
    // Works like Refusal, but reads from a path, so the refusals of opening and sizing can be
    // checked.
    const auto refusal = [](const std::filesystem::path& path) -> std::string {
        try {
            ReadStatesFile(path);
        } catch (const StatesFileError& e) {
            return e.what();
        }
        return "accepted";
    };
    EXPECT_EQ(refusal(folder / "absent.toml"),
              (folder / "absent.toml").string() + ": cannot open it: No such file or directory");
    EXPECT_EQ(refusal(folder), folder.string() + ": a folder, not a states file");
    // A file of nothing but '#' is one TOML comment line, so its refusal can come from its size
    // alone, one byte above kLargestStatesFile.
    std::ofstream(folder / "large.toml") << std::string(kLargestStatesFile + 1, '#');
    EXPECT_EQ(refusal(folder / "large.toml"),
              (folder / "large.toml").string() + ": larger than 1 MiB, which no states file is");
    // Removes the folder and everything in it, since the EXPECT checks above do not stop the test
    // early.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ostrane::study
