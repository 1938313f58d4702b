// A study's options, read and checked by the same rules and refused with the same messages
// whichever front end gives them: ostrane-batch its options' texts ("--speed", "0.5,1,2"), the R
// and Python packages their arguments' values (study_parameters.h), each message naming the
// parameter as the front end spells it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/models/movement_models.h"
#include "study/models/window_walk.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_parameters.h"

namespace ostrane::study {

// An option's text that the option does not take; what() names the option and the text.
class OptionError : public StudyRefused {
public:
    using StudyRefused::StudyRefused;
};

// The options that define a study, with the command line's defaults.
struct StudyOptions {
    // The values as texts, checked to be wholly numbers; each goes through the settings window's
    // own change handler, and one that the handler changes is out of range and refused. Lists give
    // every combination, and name each value once.
    std::vector<std::string> speeds{"2.0"};         // metres per second
    std::vector<std::string> turnIntervals{"120"};  // seconds
    std::vector<std::string> biases{"45"};          // degrees
    std::vector<TurnAlgorithm> algorithms{TurnAlgorithm::AheadBias};
    std::vector<std::string> soakHours{"12", "14", "16"};  // hours, taken exactly (SoakHoursOf)
    std::vector<std::int32_t> turnRanges{0, 10, 20, 30, 40};
    bool turnRangesGiven = false;
    // The movement models: step models are one more factor of the parameter sets; a turning model
    // other than uniform takes its parameters (--kappas, --rhos or --sigmas) as the cells' turn
    // axis in place of the turn ranges.
    std::vector<StepLengths> steps{StepLengths{}};
    TurnModel turns = TurnModel::Uniform;
    std::vector<double> turnParameters;
    std::optional<Parameter> turnParameterGiven;  // the parameter that gave them
    std::int64_t trials = 100;                    // tracks per cell, 2 to kMostTrials
    std::optional<std::uint64_t> seed;            // up to kMostSeed
    std::optional<int> threads;                   // every core when not given
    // Behavioural states (--states): every cell's walk, in place of its speed, step model and turn
    // axis. The file they came from, as named, and its POSIX cksum; no file where a binding gave
    // them as values.
    CellStates states;
    std::string statesFile;
    std::optional<std::uint32_t> statesChecksum;
    std::vector<Parameter> given;               // the parameters set, in the order given
    Spelling spelling = Spelling::CommandLine;  // how the messages name the parameters

    int Threads() const;
};

// Whether `name` ("--speed") is one of a study's options.
bool IsStudyOption(std::string_view name);

// Sets the option `name` from its text, as the command line gives it: a list's items are its
// comma-separated parts. Throws OptionError as SetStudyParameter does, and for a name that is not a
// study's option.
void SetStudyOption(StudyOptions& options, std::string_view name, std::string_view value);

// Sets the parameter from its items, each a number's decimal text or a name; a parameter of one
// value (--turns, --trials, --seed, --threads) has one item. Throws OptionError, naming the
// parameter as options.spelling does, for a value that is not wholly a number, a whole number out
// of its range, an unknown algorithm or model, or a model's parameter outside its domain.
void SetStudyParameter(StudyOptions& options, Parameter parameter,
                       std::span<const std::string> items);

// Sets the behavioural states that a binding gives as values, checked as a states file's are.
// Throws OptionError naming the parameter.
void SetStudyStates(StudyOptions& options, StateModel model);

// The options the parameters give, over the command line's defaults, set and checked as the
// command line sets and checks its own (CheckStudyOptions), each message in `spelling`; `states`,
// where given, a binding's behavioural states as values.
StudyOptions OptionsOf(std::span<const ParameterItems> given, Spelling spelling,
                       const StateModel* states = nullptr);

// A turning model comes with its own parameters, and only with them; behavioural states come with
// neither, nor with speeds or step models (each state has its own), nor with the random rule, whose
// headings take no turns. Throws OptionError.
void CheckStudyOptions(const StudyOptions& options);

// The study the options define with `seed`, each value through the settings window's own rules
// but the soak times, which are taken exactly. Its sizes are checked by arithmetic before the sets
// are built (CheckStudyLimits), and its legs once they are (CheckStudyLegs). Throws StudyRefused
// for a value the window would change, a value a list names twice, and a study beyond a limit.
StudyDefinition DefineStudy(const StudyOptions& options, std::uint64_t seed);

// The soak time of item `index` of the list `items` that `option` gives, exactly as its decimal
// text reads: the hours the study swims, whatever single precision would make of them. R and
// Python give a double as its shortest round-trip text (NumberText). Throws OptionError for a
// text that is not wholly a number, and StudyRefused for one of 0.01 hours or less, each shown as
// `spelling` shows a value.
SoakTime SoakHoursOf(std::string_view option, std::span<const std::string> items, std::size_t index,
                     Spelling spelling = Spelling::CommandLine);

// A seed from the system's entropy source, for a study given none: up to kMostSeed.
std::uint64_t DrawSeed();

// The number of cores, at least 1.
int EveryCore();

// A whole number from `least` to `most`, with an optional sign, or OptionError naming the option
// and the range, with `note` after it, the text shown as `spelling` shows a number.
std::int64_t WholeNumber(std::string_view option, std::string_view text, std::int64_t least,
                         std::int64_t most, std::string_view note = {},
                         Spelling spelling = Spelling::CommandLine);

// A real, wholly a number, in double, or OptionError naming the option, the text shown as
// `spelling` shows a number, with `note` after it.
double RealNumber(const std::string& option, std::string_view text, Spelling spelling,
                  std::string_view note = {});

// The text in double quotes, as the messages show a value.
std::string Quoted(std::string_view text);

// For item `i` of a list that is refused: when it and a neighbour read as the two halves of a
// decimal comma ("0,5"), a sentence on how lists are read, to follow the refusal (it begins with
// ". "); otherwise nothing.
std::string DecimalCommaNote(std::span<const std::string> items, std::size_t i);

}  // namespace ostrane::study
