// The command line of ostrane-batch.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/engine/block_engine.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_options.h"
#include "study/plan/trap_options.h"

namespace ostrane::batch {

// A command line that cannot be run; what() names the option and the text.
using UsageError = study::OptionError;

// The study's options, and what the command line does with the study.
struct BatchOptions : study::StudyOptions {
    enum class Action { Run, Trap, Merge, Help, Version };

    Action action = Action::Run;
    study::TrapOptions trap;            // a trap study's own options
    std::optional<std::string> output;  // the results file; DmgOut.txt for a one-set study
    std::optional<std::string> csv;
    std::optional<std::string> plot;
    std::optional<study::Shard> shard;
    std::optional<std::string> partial;
    std::vector<std::string> partials;  // merge: the partial files
    bool quiet = false;
    bool checkOnly = false;  // run every check of the study and its outputs, and swim nothing
};

// Throws UsageError for an unknown option, a missing value, a value that is not wholly a number,
// a whole number out of its range, or an unknown algorithm.
BatchOptions ParseArguments(std::span<const std::string_view> arguments);

// Refuses outputs that the study cannot have: the results file holds one parameter set of the
// windowed program's walk (fixed steps, uniform turns), and other studies need --csv. Throws
// UsageError. (Not part of ParseArguments: a value out of range, such as the 0 of a decimal comma
// in "--speed 0,5", is the first thing to report.)
void CheckOutputs(const BatchOptions& options, const study::StudyDefinition& study);

std::string HelpText();
std::string VersionText();

}  // namespace ostrane::batch
