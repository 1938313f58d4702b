// The command line of ostrane-batch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/run_parameters.h"
#include "study/block_engine.h"
#include "study/movement_models.h"
#include "study/study_definition.h"

namespace ostrane::batch {

// A command line that cannot be run; what() names the option and the text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BatchOptions {
    enum class Action { Run, Merge, Help, Version };

    Action action = Action::Run;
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
    std::vector<study::StepLengths> steps{study::StepLengths{}};
    study::TurnModel turns = study::TurnModel::Uniform;
    std::vector<double> turnParameters;
    std::optional<std::string> turnParameterOption;  // the option that gave them
    std::int64_t trials = 100;                       // tracks per cell, 2 to study::kMostTrials
    std::optional<std::string> output;  // the results file; DmgOut.txt for a one-set study
    std::optional<std::string> csv;
    std::optional<std::string> plot;
    std::optional<std::uint64_t> seed;  // up to study::kMostSeed
    std::optional<int> threads;         // every core when not given
    std::optional<study::Shard> shard;
    std::optional<std::string> partial;
    std::vector<std::string> partials;  // merge: the partial files
    bool quiet = false;
    bool checkOnly = false;  // run every check of the study and its outputs, and swim nothing
};

// Throws UsageError for an unknown option, a missing value, a value that is not wholly a number,
// a whole number out of its range, or an unknown algorithm.
BatchOptions ParseArguments(std::span<const std::string_view> arguments);

// For item `i` of a list that is refused: when it and a neighbour read as the two halves of a
// decimal comma ("0,5"), a sentence on how lists are read, to follow the refusal (it begins with
// ". "); otherwise nothing.
std::string DecimalCommaNote(std::span<const std::string> items, std::size_t i);

// Refuses outputs that the study cannot have: the results file holds one parameter set of the
// windowed program's walk (fixed steps, uniform turns), and other studies need --csv. Throws
// UsageError. (Not part of ParseArguments: a value out of range, such as the 0 of a decimal comma
// in "--speed 0,5", is the first thing to report.)
void CheckOutputs(const BatchOptions& options, const study::StudyDefinition& study);

std::string HelpText();
std::string VersionText();

}  // namespace ostrane::batch
