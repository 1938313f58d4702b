// A study's options as the command line names them ("--speed", "0.5,1,2"), read and checked by the
// same rules and refused with the same messages whichever front end gives them: ostrane-batch, or
// the R and Python packages.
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
    // every combination.
    std::vector<std::string> speeds{"2.0"};         // metres per second
    std::vector<std::string> turnIntervals{"120"};  // seconds
    std::vector<std::string> biases{"45"};          // degrees
    std::vector<TurnAlgorithm> algorithms{TurnAlgorithm::AheadBias};
    std::vector<std::string> soakHours{"12", "14", "16"};  // hours
    std::vector<std::int32_t> turnRanges{0, 10, 20, 30, 40};
    bool turnRangesGiven = false;
    // The movement models: step models are one more factor of the parameter sets; a turning model
    // other than uniform takes its parameters (--kappas, --rhos or --sigmas) as the cells' turn
    // axis in place of the turn ranges.
    std::vector<StepLengths> steps{StepLengths{}};
    TurnModel turns = TurnModel::Uniform;
    std::vector<double> turnParameters;
    std::optional<std::string> turnParameterOption;  // the option that gave them
    std::int64_t trials = 100;                       // tracks per cell, 2 to kMostTrials
    std::optional<std::uint64_t> seed;               // up to kMostSeed
    std::optional<int> threads;                      // every core when not given

    int Threads() const;
};

// Whether `name` ("--speed") is one of a study's options.
bool IsStudyOption(std::string_view name);

// Sets the option `name` from its text, as the command line gives it. Throws OptionError for a
// value that is not wholly a number, a whole number out of its range, an unknown algorithm or
// model, a model's parameter outside its domain, or a name that is not a study's option.
void SetStudyOption(StudyOptions& options, std::string_view name, std::string_view value);

// A turning model comes with its own parameters, and only with them. Throws OptionError.
void CheckStudyOptions(const StudyOptions& options);

// The study the options define with `seed`, each value through the settings window's own rules.
// Throws StudyRefused for a value they would change, and for a cell that swims no whole leg.
StudyDefinition DefineStudy(const StudyOptions& options, std::uint64_t seed);

// A seed from the system's entropy source, for a study given none: up to kMostSeed.
std::uint64_t DrawSeed();

// The number of cores, at least 1.
int EveryCore();

// A whole number from `least` to `most`, with an optional sign, or OptionError naming the option
// and the range, with `note` after it.
std::int64_t WholeNumber(std::string_view option, std::string_view text, std::int64_t least,
                         std::int64_t most, std::string_view note = {});

// A real, wholly a number, in double, or OptionError naming the option, with `note` after it.
double RealNumber(std::string_view option, std::string_view text, std::string_view note = {});

// The text in double quotes, as the messages show a value.
std::string Quoted(std::string_view text);

// For item `i` of a list that is refused: when it and a neighbour read as the two halves of a
// decimal comma ("0,5"), a sentence on how lists are read, to follow the refusal (it begins with
// ". "); otherwise nothing.
std::string DecimalCommaNote(std::span<const std::string> items, std::size_t i);

}  // namespace ostrane::study
