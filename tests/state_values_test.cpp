// Behavioural states as the R and Python packages give them: the same model as the states file
// that says the same, and every fault refused naming the argument, the state and the parameter.
#include "study/plan/state_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/plan/states_file.h"
#include "study/plan/study_options.h"

namespace ostrane::study {
namespace {

// Builds a state in member order: name, step model, step values, turning model and turning values;
// an empty name leaves the state unnamed.
StateValues State(std::string name, std::string steps, std::vector<NamedNumber> stepValues,
                  std::string turns, std::vector<NamedNumber> turnValues) {
    return {std::move(name), std::move(steps), std::move(stepValues), std::move(turns),
            std::move(turnValues)};
}

// A state's steps in every form the file takes, given as values and as the file: the same model.
TEST(StateValuesTest, GiveTheModelTheStatesFileGives) {
    // Each case pairs the first state's steps, written as the file's inline table, with the same
    // steps given as values; between them the cases cover every step model, the rate form of
    // exponential, and all three pairs that gamma accepts.
    const struct {
        const char* toml;  // the steps' inline table in the file
        StateValues state;
    } cases[] = {
        {"{ model = \"fixed\", mean = 40 }", State("", "fixed", {{"mean", 40}}, "", {})},
        {"{ model = \"exponential\", mean = 40 }",
         State("", "exponential", {{"mean", 40}}, "", {})},
        {"{ model = \"exponential\", rate = 0.025 }",
         State("", "exponential", {{"rate", 0.025}}, "", {})},
        {"{ model = \"gamma\", mean = 25.3, shape = 1.3 }",
         State("", "gamma", {{"mean", 25.3}, {"shape", 1.3}}, "", {})},
        {"{ model = \"gamma\", sd = 22.1, mean = 25.3 }",
         State("", "gamma", {{"sd", 22.1}, {"mean", 25.3}}, "", {})},
        {"{ model = \"gamma\", shape = 3.2, scale = 99.4 }",
         State("", "gamma", {{"shape", 3.2}, {"scale", 99.4}}, "", {})},
        {"{ model = \"weibull\", mean = 40, shape = 1.5 }",
         State("", "weibull", {{"mean", 40}, {"shape", 1.5}}, "", {})},
        {"{ model = \"weibull\", shape = 1.5, scale = 44 }",
         State("", "weibull", {{"shape", 1.5}, {"scale", 44}}, "", {})},
        {"{ model = \"lognormal\", mean = 40, sigma = 0.8 }",
         State("", "lognormal", {{"mean", 40}, {"sigma", 0.8}}, "", {})},
        {"{ model = \"lognormal\", location = 3.2, scale = 0.8 }",
         State("", "lognormal", {{"location", 3.2}, {"scale", 0.8}}, "", {})},
    };
    for (const auto& c : cases) {
        // Every file holds the same two-state model apart from the first state's steps: a fixed
        // chain and initial distribution, a first state named resting with wrapped-normal turns,
        // and an unnamed second state.
        const std::string file = std::string("transitions = [[0.9, 0.1], [0.2, 0.8]]\n") +
                                 "initial = [0.25, 0.75]\n"
                                 "[[state]]\nname = \"resting\"\nsteps = " +
                                 c.toml +
                                 "\nturns = { model = \"wrapped-normal\", sigma = 1.2 }\n"
                                 "[[state]]\nsteps = { model = \"fixed\", mean = 300 }\n"
                                 "turns = { model = \"uniform\", range = 20 }\n";
        // The case leaves the name and the turns empty, so they are filled in to match what the
        // file gives the first state.
        StateValues first = c.state;
        first.name = "resting";
        first.turnModel = "wrapped-normal";
        first.turns = {{"sigma", 1.2}};
        const StateValues states[] = {
            first, State("", "fixed", {{"mean", 300}}, "uniform", {{"range", 20}})};
        // The two routes must produce equal models, and the inline table is printed when they
        // differ.
        EXPECT_EQ(StateModelOf(states, {{0.9, 0.1}, {0.2, 0.8}}, {0.25, 0.75}),
                  ParseStatesFile(file, "fitted.toml"))
            << c.toml;
    }
}

// Returns the OptionError's message, or "accepted" when the states pass; any other exception
// escapes and fails the test. An empty initial leaves the distribution to the chain, which, as the
// closed-classes case shows, must then have a single stationary distribution.
std::string Refusal(std::vector<StateValues> states, std::vector<std::vector<double>> transitions,
                    std::vector<double> initial = {}) {
    try {
        StateModelOf(states, std::move(transitions), std::move(initial));
    } catch (const OptionError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(StateValuesTest, RefuseEachFaultNamingTheArgumentStateAndParameter) {
    // A valid first state, so that a faulty second one is reported as state 2 and each case
    // carries one fault.
    const StateValues resting =
        State("resting", "gamma", {{"mean", 25}, {"sd", 20}}, "vonmises", {{"kappa", 0.5}});
    // Places a faulty state after the valid one.
    const auto second = [&](StateValues state) { return std::vector<StateValues>{resting, state}; };
    // A named state is reported with its name in brackets after its number, as in state 2
    // (exploratory); unnamed states are reported by number alone.
    const auto named = [](StateValues state) {
        state.name = "exploratory";
        return state;
    };
    // A valid two-state chain whose rows each sum to 1.
    const std::vector<std::vector<double>> chain = {{0.9, 0.1}, {0.2, 0.8}};
    // Each message starts with the argument at fault (states, transitions or initial), counts
    // states and rows from 1, and names the model and key involved. For example, a second row of
    // 0.2 and 0.78 sums to 0.98 and is refused, since sums must lie within 0.000001 of 1. The
    // nine-state case uses a uniform nine-by-nine chain, so the count is the fault it shows.
    const struct {
        std::vector<StateValues> states;
        std::vector<std::vector<double>> transitions;
        std::vector<double> initial;
        const char* message;
    } cases[] = {
        {{}, {}, {}, "states: 0 states: a model has from 1 to 8 states"},
        {std::vector<StateValues>(9, resting),
         std::vector(9, std::vector(9, 1.0 / 9)),
         {},
         "states: 9 states: a model has from 1 to 8 states"},
        {{State("a\nb", "fixed", {{"mean", 1}}, "vonmises", {{"kappa", 1}}), resting},
         chain,
         {},
         "states: state 1: the name holds a control character (a tab, a line break or the like), "
         "which a table cannot show"},
        {second(named(State("", "gamma", {{"mean", 40}}, "vonmises", {{"kappa", 1}}))),
         chain,
         {},
         "states: state 2 (exploratory): gamma steps take mean and shape, mean and sd, or shape "
         "and scale"},
        {second(State("", "gama", {{"mean", 40}}, "vonmises", {{"kappa", 1}})),
         chain,
         {},
         "states: state 2: unknown step model 'gama' (fixed, exponential, gamma, weibull or "
         "lognormal)"},
        {second(State("", "weibull", {{"mean", 40}, {"sd", 3}}, "vonmises", {{"kappa", 1}})),
         chain,
         {},
         "states: state 2: weibull steps: unknown key 'sd' (the keys are model, mean, shape and "
         "scale)"},
        {second(State("", "fixed", {{"mean", 40}, {"mean", 41}}, "vonmises", {{"kappa", 1}})),
         chain,
         {},
         "states: state 2: fixed steps: 'mean' is given twice"},
        {second(State("", "gamma", {{"mean", -1}, {"sd", 3}}, "vonmises", {{"kappa", 1}})),
         chain,
         {},
         "states: state 2: mean step -1 m is outside 0 to 1000000 m"},
        {second(named(State("", "fixed", {{"mean", 40}}, "vonmises", {}))),
         chain,
         {},
         "states: state 2 (exploratory): vonmises turns: 'kappa' is missing"},
        {second(State("", "fixed", {{"mean", 40}}, "vonmises", {{"kappa", -1}})),
         chain,
         {},
         "states: state 2: kappa -1 is outside 0 to 1000000"},
        {second(State("", "fixed", {{"mean", 40}}, "von-mises", {{"kappa", 1}})),
         chain,
         {},
         "states: state 2: unknown turning model 'von-mises' (uniform, vonmises, wrapped-cauchy "
         "or wrapped-normal)"},
        {{resting, resting}, {{1}}, {}, "transitions: 1 rows for 2 states"},
        {{resting, resting},
         {{0.9, 0.1}, {0.2, 0.7, 0.1}},
         {},
         "transitions: row 2 has 3 entries for 2 states"},
        {{resting, resting},
         {{0.9, 0.1}, {0.2, 0.78}},
         {},
         "transitions: row 2 sums to 0.98, not 1 (within 0.000001)"},
        {{resting, resting},
         {{1.1, -0.1}, {0.2, 0.8}},
         {},
         "transitions: row 1: probability 1.1 is outside 0 to 1"},
        {{resting, resting},
         {{1, 0}, {0, 1}},
         {},
         "transitions: the chain has 2 closed classes of states (state 1 and state 2), which it "
         "never leaves once in them, so it has no single stationary distribution: give the "
         "initial distribution"},
        {{resting, resting}, chain, {1}, "initial: 1 entries for 2 states"},
        {{resting, resting},
         chain,
         {0.5, 0.6},
         "initial: the initial distribution sums to 1.1, not 1 (within 0.000001)"},
    };
    // Each message is compared whole, so changing its wording, its punctuation or the order of its
    // parts fails the case.
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(c.states, c.transitions, c.initial), c.message);
    }
}

}  // namespace
}  // namespace ostrane::study
