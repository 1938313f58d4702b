#include "study/plan/study_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include "simulation/box_access.h"
#include "simulation/float_checks.h"
#include "simulation/number_text.h"
#include "simulation/parameter_handlers.h"
#include "simulation/text_readers.h"
#include "study/models/shortest_text.h"
#include "study/plan/shard_plan.h"

namespace ostrane::study {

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
    throw OptionError("--algorithm: unknown algorithm " + Quoted(name) +
                      " (expected random, ahead or directional)");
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
            throw OptionError(std::string(option) + ": " + Quoted(item) + " is not " + what);
        }
        values.emplace_back(item);
    }
    return values;
}

// "fixed", "exponential", "gamma:SHAPE", "weibull:SHAPE" or "lognormal:SIGMA", within its domain.
StepLengths StepLengthsOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    const auto model = StepModelNamed(text.substr(0, colon));
    if (!model) {
        throw OptionError("--steps: unknown model " + Quoted(text.substr(0, colon)) +
                          " (expected fixed, exponential, gamma:SHAPE, weibull:SHAPE or "
                          "lognormal:SIGMA)");
    }
    StepLengths steps{*model, 0};
    if (HasShape(*model) != (colon != text.npos)) {
        throw OptionError("--steps: " + Quoted(text) +
                          (HasShape(*model) ? " needs its parameter, as in " +
                                                  std::string(StepModelName(*model)) + ":1.5"
                                            : std::string(" takes no parameter")));
    }
    if (colon != text.npos) {
        steps.shape = RealNumber("--steps", text.substr(colon + 1));
    }
    try {
        CheckStepLengths(steps);
    } catch (const std::invalid_argument& e) {
        throw OptionError(std::string("--steps: ") + e.what());
    }
    return steps;
}

// The option that gives a turning model's cell axis.
const char* ParameterOption(TurnModel model) {
    switch (model) {
        case TurnModel::VonMises:
            return "--kappas";
        case TurnModel::WrappedCauchy:
            return "--rhos";
        case TurnModel::WrappedNormal:
            return "--sigmas";
        case TurnModel::Uniform:
            break;
    }
    return "--turn-ranges";
}

// The turning model's parameters of --kappas, --rhos or --sigmas, each within its domain.
std::vector<double> TurnParametersOf(std::string_view option, std::string_view list) {
    const std::vector<std::string_view> parts = Items(list);
    const std::vector<std::string> items(parts.begin(), parts.end());
    const TurnModel model = option == "--kappas" ? TurnModel::VonMises
                            : option == "--rhos" ? TurnModel::WrappedCauchy
                                                 : TurnModel::WrappedNormal;
    std::vector<double> parameters;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const double parameter = RealNumber(option, items[k], DecimalCommaNote(items, k));
        try {
            CheckTurnParameter(model, parameter);
        } catch (const std::invalid_argument& e) {
            throw OptionError(std::string(option) + ": " + e.what() + DecimalCommaNote(items, k));
        }
        parameters.push_back(parameter);
    }
    return parameters;
}

std::vector<std::int32_t> TurnRangesOf(std::string_view option, std::string_view list) {
    const std::vector<std::string_view> parts = Items(list);
    const std::vector<std::string> items(parts.begin(), parts.end());
    std::vector<std::int32_t> ranges;
    for (std::size_t k = 0; k < items.size(); ++k) {
        ranges.push_back(static_cast<std::int32_t>(
            WholeNumber(option, items[k], 0, 100, DecimalCommaNote(items, k))));
    }
    return ranges;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// One value of an option's list, and where it stands in the list.
struct ListItem {
    const char* option;
    std::span<const std::string> items;
    std::size_t index;

    const std::string& Text() const { return items[index]; }

    [[noreturn]] void Refuse(const std::string& why) const {
        throw StudyRefused(std::string(option) + ": \"" + Text() + "\" is out of range: " + why +
                           DecimalCommaNote(items, index));
    }
};

// The settings window's boxes and handlers, stand-alone: each value is entered into its box, and
// the field its handler stores is the value used. A value that the handler changes lies outside
// the window's range and is refused, so a study runs exactly the values typed.
class WindowRules {
public:
    WindowRules() : handlers_(p_, boxes_) { handlers_.FormCreate(); }

    float Real(const ListItem& item, Box box, float RunParameters::*field, const char* range) {
        float typed = 0;
        try {
            typed = StoreSingle(TextToReal(item.Text()));
        } catch (const FloatingPointError& e) {
            item.Refuse(std::string(e.what()) + " (single precision holds up to " +
                        RealToText(std::numeric_limits<float>::max()) + ")");
        }
        Enter(box, item.Text());
        if (p_.*field != typed) {
            item.Refuse(range);
        }
        return typed;
    }

    std::int32_t Integer(const ListItem& item, Box box, std::int32_t RunParameters::*field,
                         const char* range) {
        Enter(box, item.Text());
        if (p_.*field != TextToInt(item.Text())) {
            item.Refuse(range);
        }
        return p_.*field;
    }

private:
    // The value is read before the handler runs; past its store, a handler fails only in its
    // read-outs, which derive from the window's other boxes and not from the study's cells. The
    // cells plan their own arithmetic.
    void Enter(Box box, const std::string& text) {
        try {
            boxes_.Enter(box, text);
        } catch (const FloatingPointError&) {
        }
    }

    RunParameters p_;
    StandaloneBoxes boxes_;
    ParameterHandlers handlers_;
};

// Every cell must swim at least one leg: soak hours x 3600 / turn interval of 1 or more.
void CheckWholeLegs(const StudyDefinition& study) {
    for (const ParameterSet& set : study.sets) {
        for (const float hours : study.soakHours) {
            if (static_cast<long double>(hours) * 3600 / set.turnInt < 1) {
                throw StudyRefused("soak hours " + ShortestText(hours) + " with turn interval " +
                                   IntToText(set.turnInt) + " s give no whole leg (" +
                                   RealToText(static_cast<long double>(hours) * 3600) +
                                   " s of soak)");
            }
        }
    }
}

template <typename T, typename Read>
std::vector<T> EachOf(const char* option, const std::vector<std::string>& items, Read read) {
    std::vector<T> values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        values.push_back(read(ListItem{option, items, i}));
    }
    return values;
}

}  // namespace

std::string Quoted(std::string_view text) {
    return std::string("\"").append(text).append("\"");
}

std::int64_t WholeNumber(std::string_view option, std::string_view text, std::int64_t least,
                         std::int64_t most, std::string_view note) {
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < least || value > most) {
        throw OptionError(std::string(option) + ": " + Quoted(text) +
                          " is not a whole number from " + std::to_string(least) + " to " +
                          std::to_string(most) + std::string(note));
    }
    return value;
}

double RealNumber(std::string_view option, std::string_view text, std::string_view note) {
    double value = 0;
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!IsWholeReal(text) || error != std::errc() || end != digits.data() + digits.size()) {
        throw OptionError(std::string(option) + ": " + Quoted(text) + " is not a number" +
                          std::string(note));
    }
    return value;
}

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

int StudyOptions::Threads() const {
    return threads.value_or(EveryCore());
}

bool IsStudyOption(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "--speed",       "--turn-interval", "--bias",  "--algorithm", "--soak-hours",
        "--turn-ranges", "--steps",         "--turns", "--kappas",    "--rhos",
        "--sigmas",      "--trials",        "--seed",  "--threads",
    };
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

void SetStudyOption(StudyOptions& options, std::string_view name, std::string_view value) {
    if (name == "--speed") {
        options.speeds = CheckedList(name, value, IsWholeReal, "a number");
    } else if (name == "--turn-interval") {
        options.turnIntervals = CheckedList(name, value, IsWholeInteger, "a whole number");
    } else if (name == "--bias") {
        options.biases = CheckedList(name, value, IsWholeInteger, "a whole number");
    } else if (name == "--algorithm") {
        options.algorithms.clear();
        for (std::string_view item : Items(value)) {
            options.algorithms.push_back(AlgorithmNamed(item));
        }
    } else if (name == "--soak-hours") {
        options.soakHours = CheckedList(name, value, IsWholeReal, "a number");
    } else if (name == "--turn-ranges") {
        options.turnRanges = TurnRangesOf(name, value);
        options.turnRangesGiven = true;
    } else if (name == "--steps") {
        options.steps.clear();
        for (std::string_view item : Items(value)) {
            options.steps.push_back(StepLengthsOf(item));
        }
    } else if (name == "--turns") {
        const auto model = TurnModelNamed(value);
        if (!model) {
            throw OptionError("--turns: unknown model " + Quoted(value) +
                              " (expected uniform, vonmises, wrapped-cauchy or wrapped-normal)");
        }
        options.turns = *model;
    } else if (name == "--kappas" || name == "--rhos" || name == "--sigmas") {
        if (options.turnParameterOption && *options.turnParameterOption != name) {
            throw OptionError(std::string(name) + ": a study has one turning model, and " +
                              *options.turnParameterOption + " was given already");
        }
        options.turnParameterOption = std::string(name);
        options.turnParameters = TurnParametersOf(name, value);
    } else if (name == "--trials") {
        options.trials = WholeNumber(name, value, 2, kMostTrials);
    } else if (name == "--seed") {
        options.seed = WholeNumber(name, value, 0, kMostSeed);
    } else if (name == "--threads") {
        options.threads = static_cast<int>(WholeNumber(name, value, 1, 4096));
    } else {
        throw OptionError("unknown option " + Quoted(name) + " (see --help)");
    }
}

void CheckStudyOptions(const StudyOptions& options) {
    const std::string model = TurnModelName(options.turns);
    const std::string wanted = ParameterOption(options.turns);
    if (options.turns == TurnModel::Uniform) {
        if (options.turnParameterOption) {
            throw OptionError(*options.turnParameterOption +
                              ": the cells' turn axis of another turning model; give --turns too "
                              "(uniform turns take --turn-ranges)");
        }
        return;
    }
    if (!options.turnParameterOption) {
        throw OptionError("--turns " + model + ": needs " + wanted + " for its cells");
    }
    if (*options.turnParameterOption != wanted) {
        throw OptionError(*options.turnParameterOption + ": --turns " + model + " takes " + wanted);
    }
    if (options.turnRangesGiven) {
        throw OptionError("--turn-ranges: --turns " + model + " takes " + wanted +
                          " in place of turn ranges");
    }
}

StudyDefinition DefineStudy(const StudyOptions& options, std::uint64_t seed) {
    WindowRules rules;
    const auto speeds = EachOf<float>("--speed", options.speeds, [&](const ListItem& item) {
        return rules.Real(item, Box::SpeedEdit, &RunParameters::Speed,
                          "a speed is 0.01 m/s or more");
    });
    const auto turnIntervals =
        EachOf<std::int32_t>("--turn-interval", options.turnIntervals, [&](const ListItem& item) {
            return rules.Integer(item, Box::TurnIntEdit, &RunParameters::TurnInt,
                                 "a turn interval is 2 to 28800 s");
        });
    const auto biases = EachOf<std::int32_t>("--bias", options.biases, [&](const ListItem& item) {
        return rules.Integer(item, Box::CompassEdit, &RunParameters::Compass,
                             "a bias is at most 359 degrees");
    });
    StudyDefinition study;
    study.trials = options.trials;
    study.soakHours = EachOf<float>("--soak-hours", options.soakHours, [&](const ListItem& item) {
        return rules.Real(item, Box::SoakHrsEdit, &RunParameters::SoakHrs,
                          "a soak time is more than 0.01 hours");
    });
    study.turns = options.turns;
    if (options.turns == TurnModel::Uniform) {
        study.turnRanges = options.turnRanges;
    } else {
        study.turnParameters = options.turnParameters;
    }
    study.seed = seed;
    for (const TurnAlgorithm algo : options.algorithms) {
        for (const float speed : speeds) {
            for (const std::int32_t turnInt : turnIntervals) {
                for (const std::int32_t compass : biases) {
                    for (const StepLengths& steps : options.steps) {
                        study.sets.push_back({algo, speed, turnInt, compass, steps});
                    }
                }
            }
        }
    }
    CheckWholeLegs(study);
    return study;
}

std::uint64_t DrawSeed() {
    std::random_device device;
    return ((std::uint64_t{device()} << 32) | device()) & kMostSeed;
}

int EveryCore() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace ostrane::study
