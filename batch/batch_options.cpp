#include "batch_options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "study/shard_plan.h"

namespace ostrane::batch {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign and decimal digits, within 32 bits.
bool IsWholeInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return false;
    }
    for (char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() &&
           value <= std::int64_t{std::numeric_limits<std::int32_t>::max()} + (text[0] == '-');
}

// An optional sign, digits with an optional point (at least one digit), an optional exponent.
bool IsWholeReal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        const std::size_t first = i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
        }
        if (i == first) {
            return false;
        }
    }
    return i == text.size();
}

std::string Quoted(std::string_view text) {
    return std::string("\"").append(text).append("\"");
}

TurnAlgorithm AlgorithmNamed(std::string_view name) {
    if (name == "random") {
        return TurnAlgorithm::RandomTurn;
    }
    if (name == "ahead") {
        return TurnAlgorithm::AheadBias;
    }
    if (name == "directional") {
        return TurnAlgorithm::DirectionalBias;
    }
    throw UsageError("--algorithm: unknown algorithm " + Quoted(name) +
                     " (expected random, ahead or directional)");
}

// A whole number from `least` to `most`, with an optional sign, or UsageError naming the option
// and the range.
std::int64_t WholeNumber(std::string_view option, std::string_view text, std::int64_t least,
                         std::int64_t most, std::string_view note = {}) {
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < least || value > most) {
        throw UsageError(std::string(option) + ": " + Quoted(text) +
                         " is not a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + std::string(note));
    }
    return value;
}

study::Shard ShardOf(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == text.npos) {
        throw UsageError("--shard: " + Quoted(text) + " is not K/N (shard K of N, from 0)");
    }
    study::Shard shard;
    shard.count = WholeNumber("--shard", text.substr(slash + 1), 1, study::kMostShards);
    shard.index = WholeNumber("--shard", text.substr(0, slash), 0, shard.count - 1);
    return shard;
}

// The items of a comma-separated list, none of them empty.
std::vector<std::string_view> Items(std::string_view list) {
    std::vector<std::string_view> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == list.npos ? list.npos : comma - start));
        if (comma == list.npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// The items of a list, each of which must be `valid`: "is not `what`" names the one that is not.
std::vector<std::string> CheckedList(std::string_view option, std::string_view list,
                                     bool (*valid)(std::string_view), const char* what) {
    std::vector<std::string> values;
    for (std::string_view item : Items(list)) {
        if (!valid(item)) {
            throw UsageError(std::string(option) + ": " + Quoted(item) + " is not " + what);
        }
        values.emplace_back(item);
    }
    return values;
}

// A real of a model's parameters: wholly a number, in double.
double RealOf(std::string_view option, std::string_view text, std::string_view note = {}) {
    double value = 0;
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!IsWholeReal(text) || error != std::errc() || end != digits.data() + digits.size()) {
        throw UsageError(std::string(option) + ": " + Quoted(text) + " is not a number" +
                         std::string(note));
    }
    return value;
}

// "fixed", "exponential", "gamma:SHAPE", "weibull:SHAPE" or "lognormal:SIGMA", within its domain.
study::StepLengths StepLengthsOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    const auto model = study::StepModelNamed(text.substr(0, colon));
    if (!model) {
        throw UsageError("--steps: unknown model " + Quoted(text.substr(0, colon)) +
                         " (expected fixed, exponential, gamma:SHAPE, weibull:SHAPE or "
                         "lognormal:SIGMA)");
    }
    study::StepLengths steps{*model, 0};
    if (study::HasShape(*model) != (colon != text.npos)) {
        throw UsageError("--steps: " + Quoted(text) +
                         (study::HasShape(*model)
                              ? " needs its parameter, as in " +
                                    std::string(study::StepModelName(*model)) + ":1.5"
                              : std::string(" takes no parameter")));
    }
    if (colon != text.npos) {
        steps.shape = RealOf("--steps", text.substr(colon + 1));
    }
    try {
        study::CheckStepLengths(steps);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--steps: ") + e.what());
    }
    return steps;
}

std::string PathOf(std::string_view option, std::string_view text) {
    if (text.empty()) {
        throw UsageError(std::string(option) + ": the path is empty");
    }
    return std::string(text);
}

// The option that gives a turning model's cell axis.
const char* ParameterOption(study::TurnModel model) {
    switch (model) {
        case study::TurnModel::VonMises:
            return "--kappas";
        case study::TurnModel::WrappedCauchy:
            return "--rhos";
        case study::TurnModel::WrappedNormal:
            return "--sigmas";
        case study::TurnModel::Uniform:
            break;
    }
    return "--turn-ranges";
}

// A turning model comes with its own parameters, and only with them.
void CheckTurningModel(const BatchOptions& options) {
    const std::string model = study::TurnModelName(options.turns);
    const std::string wanted = ParameterOption(options.turns);
    if (options.turns == study::TurnModel::Uniform) {
        if (options.turnParameterOption) {
            throw UsageError(*options.turnParameterOption +
                             ": the cells' turn axis of another turning model; give --turns too "
                             "(uniform turns take --turn-ranges)");
        }
        return;
    }
    if (!options.turnParameterOption) {
        throw UsageError("--turns " + model + ": needs " + wanted + " for its cells");
    }
    if (*options.turnParameterOption != wanted) {
        throw UsageError(*options.turnParameterOption + ": --turns " + model + " takes " + wanted);
    }
    if (options.turnRangesGiven) {
        throw UsageError("--turn-ranges: --turns " + model + " takes " + wanted +
                         " in place of turn ranges");
    }
}

// What only makes sense together, or not at all.
void CheckCombination(const BatchOptions& options) {
    if (options.action == BatchOptions::Action::Merge) {
        if (options.partials.empty()) {
            throw UsageError("merge: no partial files given");
        }
        return;
    }
    if (options.shard.has_value() != options.partial.has_value()) {
        throw UsageError(options.shard ? "--shard: a shard needs --partial PATH for its results"
                                       : "--partial: only a shard (--shard K/N) writes one");
    }
    CheckTurningModel(options);
    if (options.shard) {
        if (!options.seed) {
            throw UsageError("--shard: a sharded study needs --seed, the same for every shard");
        }
        if (options.output || options.csv || options.plot) {
            throw UsageError(
                "--shard: a shard writes only its partial file; merge the partials "
                "for the results, the table and the chart");
        }
    }
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

}  // namespace

std::string DecimalCommaNote(std::span<const std::string> items, std::size_t i) {
    const auto halves = [&](std::size_t left) {
        const std::string_view whole = items[left];
        return IsDigits(whole.starts_with('-') ? whole.substr(1) : whole) &&
               IsDigits(items[left + 1]);
    };
    std::size_t left = i;
    if (i > 0 && halves(i - 1)) {
        left = i - 1;
    } else if (i + 1 >= items.size() || !halves(i)) {
        return "";
    }
    return ". Lists are comma-separated, and the decimal point is \".\": " +
           Quoted(items[left] + "," + items[left + 1]) + " is the two values " + items[left] +
           " and " + items[left + 1];
}

void CheckOutputs(const BatchOptions& options, const study::StudyDefinition& study) {
    const std::size_t sets = study.sets.size();
    const bool windowsWalk =
        study.turns == study::TurnModel::Uniform &&
        std::all_of(study.sets.begin(), study.sets.end(), [](const study::ParameterSet& set) {
            return set.steps.model == study::StepModel::Fixed;
        });
    if (sets <= 1 && windowsWalk) {
        return;
    }
    if (options.output) {
        throw UsageError(sets > 1 ? "--output: the results file holds one parameter set, and this "
                                    "study has " +
                                        std::to_string(sets) + "; use --csv"
                                  : std::string("--output: the results file holds the windowed "
                                                "program's walk (fixed steps, uniform turns); use "
                                                "--csv"));
    }
    if (!options.csv) {
        throw UsageError(sets > 1 ? "a study of " + std::to_string(sets) +
                                        " parameter sets needs --csv PATH for its table"
                                  : std::string("a study of movement models needs --csv PATH for "
                                                "its table"));
    }
}

BatchOptions ParseArguments(std::span<const std::string_view> arguments) {
    BatchOptions options;
    std::size_t first = 0;
    if (!arguments.empty() && arguments[0] == "merge") {
        options.action = BatchOptions::Action::Merge;
        first = 1;
    }
    const bool merge = options.action == BatchOptions::Action::Merge;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        if (merge && !name.starts_with("--")) {
            options.partials.emplace_back(name);
            continue;
        }
        std::optional<std::string_view> inlineValue;
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto value = [&]() -> std::string_view {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 == arguments.size() || arguments[i + 1].starts_with("--")) {
                throw UsageError(std::string(name) + ": missing value");
            }
            return arguments[++i];
        };
        const auto flag = [&] {
            if (inlineValue) {
                throw UsageError(std::string(name) + " takes no value");
            }
        };
        const bool studyOption =
            name == "--speed" || name == "--turn-interval" || name == "--bias" ||
            name == "--algorithm" || name == "--soak-hours" || name == "--turn-ranges" ||
            name == "--steps" || name == "--turns" || name == "--kappas" || name == "--rhos" ||
            name == "--sigmas" || name == "--trials" || name == "--seed" || name == "--threads" ||
            name == "--shard" || name == "--partial";
        if (merge && studyOption) {
            throw UsageError(std::string(name) + ": merge takes the study from its partial files");
        }
        if (name == "--speed") {
            options.speeds = CheckedList(name, value(), IsWholeReal, "a number");
        } else if (name == "--turn-interval") {
            options.turnIntervals = CheckedList(name, value(), IsWholeInteger, "a whole number");
        } else if (name == "--bias") {
            options.biases = CheckedList(name, value(), IsWholeInteger, "a whole number");
        } else if (name == "--algorithm") {
            options.algorithms.clear();
            for (std::string_view item : Items(value())) {
                options.algorithms.push_back(AlgorithmNamed(item));
            }
        } else if (name == "--soak-hours") {
            options.soakHours = CheckedList(name, value(), IsWholeReal, "a number");
        } else if (name == "--turn-ranges") {
            const std::vector<std::string_view> parts = Items(value());
            const std::vector<std::string> items(parts.begin(), parts.end());
            options.turnRanges.clear();
            for (std::size_t k = 0; k < items.size(); ++k) {
                options.turnRanges.push_back(static_cast<std::int32_t>(
                    WholeNumber(name, items[k], 0, 100, DecimalCommaNote(items, k))));
            }
            options.turnRangesGiven = true;
        } else if (name == "--steps") {
            options.steps.clear();
            for (std::string_view item : Items(value())) {
                options.steps.push_back(StepLengthsOf(item));
            }
        } else if (name == "--turns") {
            const std::string_view text = value();
            const auto model = study::TurnModelNamed(text);
            if (!model) {
                throw UsageError("--turns: unknown model " + Quoted(text) +
                                 " (expected uniform, vonmises, wrapped-cauchy or "
                                 "wrapped-normal)");
            }
            options.turns = *model;
        } else if (name == "--kappas" || name == "--rhos" || name == "--sigmas") {
            if (options.turnParameterOption && *options.turnParameterOption != name) {
                throw UsageError(std::string(name) + ": a study has one turning model, and " +
                                 *options.turnParameterOption + " was given already");
            }
            options.turnParameterOption = std::string(name);
            const std::vector<std::string_view> parts = Items(value());
            const std::vector<std::string> items(parts.begin(), parts.end());
            const study::TurnModel model = name == "--kappas" ? study::TurnModel::VonMises
                                           : name == "--rhos" ? study::TurnModel::WrappedCauchy
                                                              : study::TurnModel::WrappedNormal;
            options.turnParameters.clear();
            for (std::size_t k = 0; k < items.size(); ++k) {
                const double parameter = RealOf(name, items[k], DecimalCommaNote(items, k));
                try {
                    study::CheckTurnParameter(model, parameter);
                } catch (const std::invalid_argument& e) {
                    throw UsageError(std::string(name) + ": " + e.what() +
                                     DecimalCommaNote(items, k));
                }
                options.turnParameters.push_back(parameter);
            }
        } else if (name == "--trials") {
            options.trials = WholeNumber(name, value(), 2, study::kMostTrials);
        } else if (name == "--output") {
            options.output = PathOf(name, value());
        } else if (name == "--csv") {
            options.csv = PathOf(name, value());
        } else if (name == "--plot") {
            options.plot = PathOf(name, value());
        } else if (name == "--partial") {
            options.partial = PathOf(name, value());
        } else if (name == "--seed") {
            options.seed = WholeNumber(name, value(), 0, study::kMostSeed);
        } else if (name == "--threads") {
            options.threads = static_cast<int>(WholeNumber(name, value(), 1, 4096));
        } else if (name == "--shard") {
            options.shard = ShardOf(value());
        } else if (name == "--quiet") {
            flag();
            options.quiet = true;
        } else if (name == "--check") {
            flag();
            options.checkOnly = true;
        } else if (name == "--help") {
            flag();
            options.action = BatchOptions::Action::Help;
            return options;
        } else if (name == "--version") {
            flag();
            options.action = BatchOptions::Action::Version;
            return options;
        } else {
            throw UsageError("unknown option " + Quoted(arguments[i]) + " (see --help)");
        }
    }
    CheckCombination(options);
    return options;
}

std::string HelpText() {
    return "Usage: ostrane-batch [options]\n"
           "       ostrane-batch merge PARTIAL... [--output PATH] [--csv PATH] [--plot PATH]\n"
           "\n"
           "Runs a study of the random-walk simulation without windows: every combination of\n"
           "the algorithms, speeds, turn intervals and biases given (the parameter sets), each\n"
           "swept over soak hours by turn ranges (the cells), as the Run button of the windowed\n"
           "program sweeps one set. Prints a table of the cells; writes the table as CSV and a\n"
           "chart where asked, and the results file of a study of one set where asked or where\n"
           "no other output is.\n"
           "\n"
           "DMG, a cell's result, is the mean net displacement of its tracks (the straight\n"
           "line from start to end) over the distance swum, soak hours x 3600 x speed: 1 for\n"
           "tracks that never turn, near 0 for tracks that end where they began.\n"
           "\n"
           "Headings, and so the bias direction, are measured in degrees from the +y axis\n"
           "towards the +x axis: 0 is +y, 90 is +x, 180 is -y and 270 is -x, as a compass\n"
           "bearing with +y as north.\n"
           "\n"
           "Lists are comma-separated, as in --speed 0.5,1,2; the decimal point is \".\". A\n"
           "value out of its range is refused, with the range; the values in range are those\n"
           "the settings window would store.\n"
           "\n"
           "The study:\n"
           "  --speed M_PER_S,...     swimming speeds in metres per second (default 2.0; 0.01\n"
           "                          or more)\n"
           "  --turn-interval S,...   seconds between turns (default 120; 2 to 28800)\n"
           "  --bias DEG,...          bias directions in whole degrees, used by the\n"
           "                          directional rule (default 45; up to 359)\n"
           "  --algorithm NAME,...    random, ahead or directional (default ahead)\n"
           "  --soak-hours H,...      soak times in hours, each more than 0.01 (default\n"
           "                          12,14,16)\n"
           "  --turn-ranges P,...     turn ranges in percent of a half turn, 0 to 100\n"
           "                          (default 0,10,20,30,40)\n"
           "  --trials N              tracks per cell (default 100; 2 to 9007199254740991)\n"
           "  --seed N                make the study reproducible from N (0 to\n"
           "                          9007199254740991), whatever the number of threads\n"
           "                          (default: a seed is drawn and printed)\n"
           "\n"
           "Movement models (the default is the windowed program's walk):\n"
           "  --steps MODEL,...       step lengths, each model one more factor of the sets:\n"
           "                          fixed (default), exponential, gamma:SHAPE,\n"
           "                          weibull:SHAPE or lognormal:SIGMA; every model's mean\n"
           "                          step is speed x turn interval\n"
           "  --turns MODEL           turning angles: uniform (default; the turn ranges),\n"
           "                          vonmises, wrapped-cauchy or wrapped-normal, whose\n"
           "                          parameters below take the turn ranges' place as the\n"
           "                          cells' turn axis; for the ahead bias the turn from the\n"
           "                          last heading, for the directional bias the deviation\n"
           "                          from the bias; the random rule has none\n"
           "  --kappas K,...          von Mises concentrations, 0 or more\n"
           "  --rhos R,...            wrapped Cauchy mean resultant lengths, 0 to below 1\n"
           "  --sigmas S,...          wrapped normal sigmas in radians, 0 or more\n"
           "\n"
           "Outputs:\n"
           "  --output PATH           the results file, one line per cell, for a study of one\n"
           "                          parameter set (default DmgOut.txt in the current\n"
           "                          directory, when neither --csv nor --plot is given)\n"
           "  --csv PATH              the table as CSV, one row per cell; needed for a study\n"
           "                          of several parameter sets\n"
           "  --plot PATH             a chart, as SVG: per parameter set the RMS net\n"
           "                          displacement against turn range beside its theory, and\n"
           "                          DMG\n"
           "\n"
           "Running:\n"
           "  --threads N             threads to swim on (default: every core)\n"
           "  --shard K/N --partial PATH\n"
           "                          swim only shard K (from 0) of N and write its partial\n"
           "                          file; needs --seed. \"merge\" combines the partial files\n"
           "                          of all N shards into the outputs of the whole study\n"
           "  --check                 check the study and its outputs as a run would, say\n"
           "                          what it would swim, and swim nothing\n"
           "  --quiet                 no progress line\n"
           "  --help                  show this text\n"
           "  --version               show the version\n"
           "\n"
           "Reals in the results file and the CSV use \".\" as the decimal separator. Every\n"
           "output is checked before the study runs and appears whole or not at all; a link\n"
           "is followed, a device or FIFO written through. Ctrl-C ends a study.\n"
           "Exit status: 0 done (or checked), 1 the study failed, 2 the command line or the\n"
           "study was refused, 130 interrupted.\n";
}

std::string VersionText() {
    return std::string("ostrane-batch ") + OSTRANE_VERSION + "\n";
}

}  // namespace ostrane::batch
