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
    // own change handler, which brings it into range. Lists give every combination.
    std::vector<std::string> speeds{"2.0"};         // metres per second
    std::vector<std::string> turnIntervals{"120"};  // seconds
    std::vector<std::string> biases{"45"};          // degrees
    std::vector<TurnAlgorithm> algorithms{TurnAlgorithm::AheadBias};
    std::vector<std::string> soakHours{"12", "14", "16"};  // hours
    std::vector<std::int32_t> turnRanges{0, 10, 20, 30, 40};
    std::string trials = "100";         // tracks per cell
    std::optional<std::string> output;  // the results file; DmgOut.txt for a one-set study
    std::optional<std::string> csv;
    std::optional<std::string> plot;
    std::optional<std::uint64_t> seed;
    std::optional<int> threads;  // every core when not given
    std::optional<study::Shard> shard;
    std::optional<std::string> partial;
    std::vector<std::string> partials;  // merge: the partial files
    bool quiet = false;
};

// Throws UsageError for an unknown option, a missing value, a value that is not wholly a number,
// or an unknown algorithm.
BatchOptions ParseArguments(std::span<const std::string_view> arguments);

// Refuses outputs that a study of `sets` parameter sets cannot have: the results file holds one
// set, and several need --csv. Throws UsageError.
void CheckOutputs(const BatchOptions& options, std::size_t sets);

std::string HelpText();
std::string VersionText();

}  // namespace ostrane::batch
