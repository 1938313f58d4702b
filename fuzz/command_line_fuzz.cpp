// ostrane-batch's command line on any words: it is refused with UsageError, or parsed into options
// that hold together; a study it defines is refused with StudyRefused or holds exactly the values
// typed (the soak hours exactly), in cells that swim from one leg to the most a track swims.
// Nothing else escapes.
//
// Input: the words of the command line, one a line.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_options.h"
#include "fuzz_check.h"
#include "simulation/text_readers.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_options.h"

namespace {

using namespace ostrane;
using ostrane::fuzz::Check;

void CheckOptions(const batch::BatchOptions& o, std::string_view text) {
    Check(!o.speeds.empty() && !o.turnIntervals.empty() && !o.biases.empty() &&
              !o.algorithms.empty() && !o.soakHours.empty() && !o.turnRanges.empty(),
          "every list holds a value", text);
    for (const std::int32_t range : o.turnRanges) {
        Check(range >= 0 && range <= 100, "turn ranges lie in 0 to 100", text);
    }
    if (o.shard) {
        Check(o.shard->index >= 0 && o.shard->index < o.shard->count && o.partial && o.seed,
              "a shard lies within its count and has a partial file and a seed", text);
    }
    Check(
        o.trials >= 2 && o.trials <= study::kMostTrials && (!o.seed || *o.seed <= study::kMostSeed),
        "trials and seed lie in their ranges", text);
    if (o.threads) {
        Check(*o.threads >= 1, "at least one thread", text);
    }
    if (o.action == batch::BatchOptions::Action::Merge) {
        Check(!o.partials.empty(), "a merge has partial files", text);
    }
}

// Every set holds the speed, turn interval and bias typed for it, and the study the soak hours and
// trials typed: nothing is brought into range.
void CheckTyped(const batch::BatchOptions& o, const study::StudyDefinition& study,
                std::string_view text) {
    const std::size_t steps = o.steps.size();
    const std::size_t biases = o.biases.size();
    const std::size_t turns = o.turnIntervals.size();
    const std::size_t speeds = o.speeds.size();
    Check(study.sets.size() == o.algorithms.size() * speeds * turns * biases * steps,
          "a set for every combination", text);
    for (std::size_t k = 0; k < study.sets.size(); ++k) {
        const study::ParameterSet& set = study.sets[k];
        const std::size_t j = k / steps;
        Check(
            set.compass == TextToInt(o.biases[j % biases]) &&
                set.turnInt == TextToInt(o.turnIntervals[j / biases % turns]) &&
                set.speed == static_cast<float>(TextToReal(o.speeds[j / biases / turns % speeds])),
            "every set holds the values typed", text);
    }
    Check(study.soakHours.size() == o.soakHours.size() && study.trials == o.trials,
          "the soak hours and trials typed", text);
    for (std::size_t i = 0; i < study.soakHours.size(); ++i) {
        Check(study.soakHours[i] == study::SoakTime::OfText(o.soakHours[i]),
              "the soak hours typed, exactly", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; std::getline(in, word);) {
        words.push_back(word);
    }
    const std::vector<std::string_view> arguments(words.begin(), words.end());
    batch::BatchOptions options;
    try {
        options = batch::ParseArguments(arguments);
    } catch (const batch::UsageError&) {
        return 0;
    } catch (...) {
        ostrane::fuzz::Broken("the parser threw something other than UsageError", text);
    }
    if (options.action == batch::BatchOptions::Action::Help ||
        options.action == batch::BatchOptions::Action::Version) {
        return 0;  // --help and --version end the command line where they stand
    }
    CheckOptions(options, text);
    if (options.action != batch::BatchOptions::Action::Run ||
        options.speeds.size() * options.turnIntervals.size() * options.biases.size() *
                options.algorithms.size() * options.soakHours.size() >
            4096) {
        return 0;
    }
    try {
        const study::StudyDefinition study = study::DefineStudy(options, 1);
        CheckTyped(options, study, text);
        for (std::size_t i = 0; i < study.CellCount(); ++i) {
            const RunParameters p = study::CellParameters(study, i);
            const study::SoakLegs legs =
                study::LegsAndSwimCount(study::CellSoak(study, i), p.TurnInt);
            Check(!legs.beyond && legs.legs >= 1 && legs.swimCount <= study::kMostLegs,
                  "every cell swims from one leg to the most a track swims", text);
            Check(p.Speed >= 0.0099999998f && p.TurnInt >= 2 && p.TurnInt <= 28800 &&
                      p.Compass <= 359 && p.NofTrials >= 2,
                  "the window's rules hold for every value", text);
        }
    } catch (const study::StudyRefused&) {
    } catch (...) {
        ostrane::fuzz::Broken("defining the study threw something other than StudyRefused", text);
    }
    return 0;
}
