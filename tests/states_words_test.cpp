// A model of behavioural states as a partial file's words: every value back exactly, and words that
// are not a model refused.
#include "study/plan/states_words.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ostrane::study {
namespace {

// Fitted holds values that are hard to write back exactly. These include 0.1 + 0.2, which is not
// 0.3, as well as 1e-300, 1e6 and thirds. The names hold a comma, spaces and bytes outside ASCII,
// and the file path holds spaces and a comma. The checksum has every bit set.
StatesOfStudy Fitted() {
    StatesOfStudy states;
    states.model.states = {
        {"resting, mostly", {{StepModel::Gamma, 0.1 + 0.2}, 4.2}, TurnModel::VonMises, 0.3},
        {"", {{StepModel::Fixed, 0}, 1e-300}, TurnModel::Uniform, 35},
        {"trav\xC3\xA9l ling", {{StepModel::Lognormal, 2.5}, 1e6}, TurnModel::WrappedCauchy, 0.99}};
    states.model.transitions = {{0.985, 0.015, 0}, {0.2, 0.7, 0.1}, {1.0 / 3, 1.0 / 3, 1.0 / 3}};
    states.file = "fits/seal 2024, v2.toml";
    states.checksum = 4294967295u;
    return states;
}

TEST(StatesWordsTest, GiveBackEveryValueExactly) {
    StatesOfStudy given = Fitted();
    // A round trip through StatesWords and ReadStatesWords must give an equal StatesOfStudy. It is
    // tried again below with an initial distribution, no file and no checksum.
    EXPECT_EQ(ReadStatesWords(StatesWords(given)), given);
    given.model.initial = {0.25, 0.75, 0};
    given.file.clear();
    given.checksum.reset();
    EXPECT_EQ(ReadStatesWords(StatesWords(given)), given);
    // With no file and no checksum, the first two words are "-", followed by the state count 3 and
    // the first step model.
    EXPECT_TRUE(StatesWords(given).starts_with("- - 3 gamma "));
}

TEST(StatesWordsTest, RefuseWordsThatAreNoModel) {
    const std::string words = StatesWords(Fitted());
    // From the fourth case on, each text differs by one word from the accepted text at the end.
    // Examples are a decimal "1.0" where a hex float is read, and an unknown model. The last two
    // parse, but 0x1p-1 is 0.5, a row that does not sum to 1, and the mean step is negative.
    const std::string cases[] = {
        "",
        words.substr(0, words.size() - 3),
        words + " -",
        "12 - 1 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -",
        "- 6162 1 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -",
        "- - 9 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -",
        "- - 1 pareto 0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -",
        "- - 1 fixed 1.0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -",
        "- - 1 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 616 0x1p+0 -",
        "- - 1 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 zz 0x1p+0 -",
        // Read, but no model: a row that does not sum to 1, a negative mean step.
        "- - 1 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p-1 -",
        "- - 1 fixed -0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -",
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(ReadStatesWords(text), std::invalid_argument) << text;
    }
    EXPECT_NO_THROW(ReadStatesWords("- - 1 fixed 0x1p+0 0x0p+0 uniform 0x0p+0 - 0x1p+0 -"));
}

}  // namespace
}  // namespace ostrane::study
