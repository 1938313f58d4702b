/*
 * Turns a study's options, given as command-line text or as R or Python lists (the Spelling), into
 * a StudyDefinition. SetStudyOption splits a command-line value into items, and SetStudyParameter
 * checks their syntax, stores them in StudyOptions and records the parameter in `given`;
 * SetStudyStates does the same for a model given as values. CheckStudyOptions then checks the
 * parameters against one another. DefineStudy checks each value by entering it into the settings
 * window's handlers, refuses repeated values, checks the study's limits and builds the sets as the
 * product of the lists. OptionsOf runs these steps in order for a whole list of parameters.
 */
#include "study/plan/study_options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "simulation/box_access.h"
#include "simulation/float_checks.h"
#include "simulation/number_text.h"
#include "simulation/parameter_handlers.h"
#include "simulation/text_readers.h"
#include "study/plan/shard_plan.h"
#include "study/plan/states_file.h"

namespace ostrane::study {

namespace {

// ASCII digits only, whatever the locale.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign and decimal digits.
bool IsWholeDigits(std::string_view text) {
    // "+12" and "-0" pass; "", "+" and "1.0" do not.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
}

// An optional sign and decimal digits, within 32 bits.
bool IsWholeInteger(std::string_view text) {
    if (!IsWholeDigits(text)) {
        return false;
    }
    // Skips one character when a sign leads. The bound is INT32_MAX, plus one for a minus, so
    // "-2147483648" passes and "2147483648" fails; digits beyond 64 bits fail in from_chars.
    const std::string_view digits = text.substr(text[0] == '-' || text[0] == '+');
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() &&
           value <= std::int64_t{std::numeric_limits<std::int32_t>::max()} + (text[0] == '-');
}

// An optional sign, digits with an optional point (at least one digit), an optional exponent.
bool IsWholeReal(std::string_view text) {
    // ".5", "5." and "-1e3" pass; ".", "e5", "1e", "1e+", "inf" and hexadecimal text do not.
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
    // digits counts both sides of the point, so a point needs a digit on at least one side.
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
        // An exponent marker needs at least one digit after its optional sign.
        if (i == first) {
            return false;
        }
    }
    // Trailing text fails: "1.5x" is not a number.
    return i == text.size();
}

TurnAlgorithm AlgorithmNamed(std::string_view name, Spelling spelling) {
    // Names match exactly and are case-sensitive.
    if (name == "random") {
        return TurnAlgorithm::RandomTurn;
    }
    if (name == "ahead") {
        return TurnAlgorithm::AheadBias;
    }
    if (name == "directional") {
        return TurnAlgorithm::DirectionalBias;
    }
    throw OptionError(ParameterName(Parameter::Algorithm, spelling) + ": unknown algorithm " +
                      Quoted(name) + " (expected random, ahead or directional)");
}

// The items of a comma-separated list, none of them empty.
std::vector<std::string_view> Items(std::string_view list) {
    // n commas give n + 1 items, so "a," ends in an empty item and an empty value gives one empty
    // item; the later syntax checks then judge each item.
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
std::vector<std::string> CheckedList(const std::string& option, std::span<const std::string> items,
                                     bool (*valid)(std::string_view), const char* what,
                                     Spelling spelling) {
    // Checks syntax only, throwing at the first bad item in list order; DefineStudy checks value
    // ranges later.
    for (const std::string& item : items) {
        if (!valid(item)) {
            throw OptionError(option + ": " + Shown(item, spelling) + " is not " + what);
        }
    }
    return {items.begin(), items.end()};
}

// The command line's note on a decimal comma for item `i` (DecimalCommaNote); R and Python lists
// are never a text to split.
std::string CommaNote(std::span<const std::string> items, std::size_t i, Spelling spelling) {
    return spelling == Spelling::CommandLine ? DecimalCommaNote(items, i) : "";
}

// "fixed", "exponential", "gamma:SHAPE", "weibull:SHAPE" or "lognormal:SIGMA", within its domain.
StepLengths StepLengthsOf(std::string_view text, Spelling spelling) {
    // "gamma:2" gives gamma with shape 2. "gamma" fails because it needs its parameter, and
    // "fixed:1" fails because fixed takes none; substr(0, npos) is the whole text when there is no
    // colon.
    const std::string option = ParameterName(Parameter::Steps, spelling);
    const std::size_t colon = text.find(':');
    const auto model = StepModelNamed(text.substr(0, colon));
    if (!model) {
        throw OptionError(option + ": unknown model " + Quoted(text.substr(0, colon)) +
                          " (expected fixed, exponential, gamma:SHAPE, weibull:SHAPE or "
                          "lognormal:SIGMA)");
    }
    // Models without a shape keep shape 0.
    StepLengths steps{*model, 0};
    if (HasShape(*model) != (colon != text.npos)) {
        throw OptionError(option + ": " + Quoted(text) +
                          (HasShape(*model) ? " needs its parameter, as in " +
                                                  std::string(StepModelName(*model)) + ":1.5"
                                            : std::string(" takes no parameter")));
    }
    if (colon != text.npos) {
        // The text after the colon is one value cut from its item, so it is read with command-line
        // spelling and carries no comma note.
        steps.shape = RealNumber(option, text.substr(colon + 1), Spelling::CommandLine);
    }
    try {
        // The model's domain check throws std::invalid_argument, which is rethrown as an
        // OptionError that names the option.
        CheckStepLengths(steps);
    } catch (const std::invalid_argument& e) {
        throw OptionError(option + ": " + e.what());
    }
    return steps;
}

// The parameter that gives a turning model's cell axis.
Parameter AxisParameter(TurnModel model) {
    switch (model) {
        case TurnModel::VonMises:
            return Parameter::Kappas;
        case TurnModel::WrappedCauchy:
            return Parameter::Rhos;
        case TurnModel::WrappedNormal:
            return Parameter::Sigmas;
        case TurnModel::Uniform:
            break;
    }
    // Uniform turns, and any value the switch does not return for, take turn ranges.
    return Parameter::TurnRanges;
}

// The turning model's parameters of kappas, rhos or sigmas, each within its domain.
std::vector<double> TurnParametersOf(Parameter parameter, std::span<const std::string> items,
                                     Spelling spelling) {
    const std::string option = ParameterName(parameter, spelling);
    // Any parameter other than Kappas or Rhos is taken as wrapped normal; callers pass only the
    // three axis parameters.
    const TurnModel model = parameter == Parameter::Kappas ? TurnModel::VonMises
                            : parameter == Parameter::Rhos ? TurnModel::WrappedCauchy
                                                           : TurnModel::WrappedNormal;
    std::vector<double> parameters;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The note is built once per item and appended to both kinds of refusal.
        const std::string note = CommaNote(items, k, spelling);
        const double value = RealNumber(option, items[k], spelling, note);
        try {
            CheckTurnParameter(model, value);
        } catch (const std::invalid_argument& e) {
            throw OptionError(option + ": " + e.what() + note);
        }
        parameters.push_back(value);
    }
    return parameters;
}

std::vector<std::int32_t> TurnRangesOf(std::span<const std::string> items, Spelling spelling) {
    const std::string option = ParameterName(Parameter::TurnRanges, spelling);
    std::vector<std::int32_t> ranges;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // WholeNumber bounds the value to 0 to 100, so the cast to 32 bits keeps it unchanged.
        ranges.push_back(static_cast<std::int32_t>(
            WholeNumber(option, items[k], 0, 100, CommaNote(items, k, spelling), spelling)));
    }
    return ranges;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// One value of an option's list, and where it stands in the list.
struct ListItem {
    std::string option;
    std::span<const std::string> items;
    std::size_t index;
    Spelling spelling;

    const std::string& Text() const { return items[index]; }

    // Throws StudyRefused, not OptionError, with the comma note for this item.
    [[noreturn]] void Refuse(const std::string& why) const {
        throw StudyRefused(option + ": " + Shown(Text(), spelling) + " is out of range: " + why +
                           CommaNote(items, index, spelling));
    }
};

// The settings window's boxes and handlers, stand-alone: each value is entered into its box, and
// the field its handler stores is the value used. A value that the handler changes lies outside
// the window's range and is refused, so a study runs exactly the values typed.
class WindowRules {
public:
    // handlers_ is built over p_ and boxes_, which are declared before it and so constructed
    // first. FormCreate runs before any value is entered.
    WindowRules() : handlers_(p_, boxes_) { handlers_.FormCreate(); }

    float Real(const ListItem& item, Box box, float RunParameters::*field, const char* range) {
        float typed = 0;
        try {
            // The typed value is read as a float before the handler sees it; a value too large for
            // single precision is refused here with the float's maximum.
            typed = StoreSingle(TextToReal(item.Text()));
        } catch (const FloatingPointError& e) {
            item.Refuse(std::string(e.what()) + " (single precision holds up to " +
                        RealToText(std::numeric_limits<float>::max()) + ")");
        }
        Enter(box, item.Text());
        // If the handler leaves the field at anything other than the typed value, the value lies
        // outside the window's range and is refused with `range`.
        if (p_.*field != typed) {
            item.Refuse(range);
        }
        return typed;
    }

    std::int32_t Integer(const ListItem& item, Box box, std::int32_t RunParameters::*field,
                         const char* range) {
        // Text beyond 32 bits is refused before it reaches the box.
        if (!IsWholeInteger(item.Text())) {
            item.Refuse(range);  // whole, but beyond 32 bits
        }
        Enter(box, item.Text());
        if (p_.*field != TextToInt(item.Text())) {
            item.Refuse(range);
        }
        // Equals TextToInt of the text, as the check above proved.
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

    // Declaration order matters: handlers_ refers to p_ and boxes_.
    RunParameters p_;
    StandaloneBoxes boxes_;
    ParameterHandlers handlers_;
};

// A list names each value once: twice, one cell or set would be swum twice under one name. `less`
// orders the values; equal ones are the same value, however they are spelled.
template <typename T, typename Less = std::less<T>>
void RefuseRepeats(const std::string& option, std::span<const std::string> texts,
                   std::span<const T> values, Spelling spelling, bool isNumber, Less less = {}) {
    // Sorts indices by value, stably, so equal values sit next to each other in list order.
    // Because the run is sorted, !less(first, again) means the two are equal, and the later item
    // is the one reported. For example, "2,2.0" gives "2.0 is the same value as 2".
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(values[a], values[b]); });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::size_t first = order[k - 1];
        const std::size_t again = order[k];
        if (!less(values[first], values[again])) {
            throw OptionError(
                option + ": " + Shown(texts[again], spelling, isNumber) +
                (texts[again] == texts[first]
                     ? " is given twice"
                     : " is the same value as " + Shown(texts[first], spelling, isNumber)) +
                "; a list names each value once");
        }
    }
}

// The parameter sets of the lists: their product, which must fit the limits before it is built.
std::uint64_t SetCount(const StudyOptions& options) {
    // Each step's product of two values below 2^64 fits in 128 bits, and clamping to UINT64_MAX
    // keeps it from wrapping. Any empty list gives 0.
    unsigned __int128 sets = 1;
    for (const std::size_t factor :
         {options.algorithms.size(), options.speeds.size(), options.turnIntervals.size(),
          options.biases.size(), options.steps.size()}) {
        sets = std::min<unsigned __int128>(sets * factor, UINT64_MAX);
    }
    return static_cast<std::uint64_t>(sets);
}

template <typename T, typename Read>
std::vector<T> EachOf(Parameter parameter, Spelling spelling, const std::vector<std::string>& items,
                      Read read) {
    std::vector<T> values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each value gets its index in the list, so a refusal can add the comma note for the items
        // beside it.
        values.push_back(read(ListItem{ParameterName(parameter, spelling), items, i, spelling}));
    }
    return values;
}

// A parameter that takes one value, as its only item.
const std::string& OnlyItem(const std::string& option, std::span<const std::string> items) {
    // A command-line value of such a parameter is never split, so the count here comes from R or
    // Python lists.
    if (items.size() != 1) {
        throw OptionError(option + ": takes one value, and " + std::to_string(items.size()) +
                          " were given");
    }
    return items[0];
}

// Whether the command line's text for the parameter is a comma-separated list.
bool IsList(Parameter parameter) {
    // These five take one value, so their text is kept whole; a states file's path that holds a
    // comma stays one item.
    switch (parameter) {
        case Parameter::Turns:
        case Parameter::Trials:
        case Parameter::Seed:
        case Parameter::Threads:
        case Parameter::States:
            return false;
        default:
            return true;
    }
}

}  // namespace

double RealNumber(const std::string& option, std::string_view text, Spelling spelling,
                  std::string_view note) {
    double value = 0;
    // from_chars takes no leading '+', so the sign is stripped for parsing, while IsWholeReal
    // checks the original text. Both must pass, which refuses the "inf" and "nan" that from_chars
    // would accept; an overflowing "1e400" fails as out of range.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!IsWholeReal(text) || error != std::errc() || end != digits.data() + digits.size()) {
        throw OptionError(option + ": " + Shown(text, spelling) + " is not a number" +
                          std::string(note));
    }
    return value;
}

std::string Quoted(std::string_view text) {
    return std::string("\"").append(text).append("\"");
}

std::int64_t WholeNumber(std::string_view option, std::string_view text, std::int64_t least,
                         std::int64_t most, std::string_view note, Spelling spelling) {
    // "+7" gives 7. "7.0" fails because parsing stops before ".0", and a value outside least to
    // most fails with the bounds in its message.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < least || value > most) {
        // R and Python give whole numbers only: theirs is out of range.
        const std::string expected =
            spelling == Spelling::CommandLine ? " is not a whole number from " : " is outside ";
        throw OptionError(std::string(option) + ": " + Shown(text, spelling) + expected +
                          std::to_string(least) + " to " + std::to_string(most) +
                          std::string(note));
    }
    return value;
}

std::string DecimalCommaNote(std::span<const std::string> items, std::size_t i) {
    // halves(left) holds when items[left] is digits, with an optional minus, and items[left + 1]
    // is digits. The pair ending at i is tried before the pair starting at i, so for items "1","5"
    // both i = 0 and i = 1 name "1,5".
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
    // With no thread count given, every core is used.
    return threads.value_or(EveryCore());
}

bool IsStudyOption(std::string_view name) {
    const auto parameter = ParameterNamed(name, Spelling::CommandLine);
    // A trap study's parameters are not this study's options.
    return parameter && !IsTrapParameter(*parameter);
}

void SetStudyOption(StudyOptions& options, std::string_view name, std::string_view value) {
    const auto parameter = ParameterNamed(name, Spelling::CommandLine);
    if (!parameter || IsTrapParameter(*parameter)) {
        throw OptionError("unknown option " + Quoted(name) + " (see --help)");
    }
    std::vector<std::string> items;
    if (IsList(*parameter)) {
        for (std::string_view item : Items(value)) {
            items.emplace_back(item);
        }
    } else {
        items.emplace_back(value);
    }
    SetStudyParameter(options, *parameter, items);
}

void SetStudyParameter(StudyOptions& options, Parameter parameter,
                       std::span<const std::string> items) {
    const Spelling spelling = options.spelling;
    const std::string name = ParameterName(parameter, spelling);
    // Every call is recorded, repeats too; CheckStatesOptions counts them and checks what was
    // given. List parameters replace any earlier value of the same parameter.
    options.given.push_back(parameter);
    switch (parameter) {
        case Parameter::Speed:
            // Speeds, turn intervals, biases and soak hours are kept as text here; their ranges
            // are checked in DefineStudy through the window's rules.
            options.speeds = CheckedList(name, items, IsWholeReal, "a number", spelling);
            break;
        case Parameter::TurnInterval:
            options.turnIntervals =
                CheckedList(name, items, IsWholeDigits, "a whole number", spelling);
            break;
        case Parameter::Bias:
            options.biases = CheckedList(name, items, IsWholeDigits, "a whole number", spelling);
            break;
        case Parameter::Algorithm:
            options.algorithms.clear();
            for (const std::string& item : items) {
                options.algorithms.push_back(AlgorithmNamed(item, spelling));
            }
            RefuseRepeats<TurnAlgorithm>(name, items, options.algorithms, spelling, false);
            break;
        case Parameter::SoakHours:
            options.soakHours = CheckedList(name, items, IsWholeReal, "a number", spelling);
            break;
        case Parameter::TurnRanges:
            options.turnRanges = TurnRangesOf(items, spelling);
            // Recorded so that CheckStudyOptions can refuse turn ranges under another turning
            // model.
            options.turnRangesGiven = true;
            RefuseRepeats<std::int32_t>(name, items, options.turnRanges, spelling, true);
            break;
        case Parameter::Steps:
            options.steps.clear();
            for (const std::string& item : items) {
                options.steps.push_back(StepLengthsOf(item, spelling));
            }
            // Step models are compared by model and then shape, so "gamma:2,gamma:2.0" is refused
            // as one value.
            RefuseRepeats<StepLengths>(name, items, options.steps, spelling, false,
                                       [](const StepLengths& a, const StepLengths& b) {
                                           return std::tie(a.model, a.shape) <
                                                  std::tie(b.model, b.shape);
                                       });
            break;
        case Parameter::Turns: {
            const std::string& text = OnlyItem(name, items);
            const auto model = TurnModelNamed(text);
            if (!model) {
                throw OptionError(
                    name + ": unknown model " + Quoted(text) +
                    " (expected uniform, vonmises, wrapped-cauchy or wrapped-normal)");
            }
            options.turns = *model;
            break;
        }
        case Parameter::Kappas:
        case Parameter::Rhos:
        case Parameter::Sigmas:
            // Kappas followed by rhos is refused; the same parameter given again replaces its
            // values.
            if (options.turnParameterGiven && *options.turnParameterGiven != parameter) {
                throw OptionError(name + ": a study has one turning model, and " +
                                  ParameterName(*options.turnParameterGiven, spelling) +
                                  " was given already");
            }
            options.turnParameterGiven = parameter;
            options.turnParameters = TurnParametersOf(parameter, items, spelling);
            RefuseRepeats<double>(name, items, options.turnParameters, spelling, true);
            break;
        case Parameter::Trials:
            options.trials = WholeNumber(name, OnlyItem(name, items), 2, kMostTrials, {}, spelling);
            break;
        case Parameter::Seed:
            options.seed = WholeNumber(name, OnlyItem(name, items), 0, kMostSeed, {}, spelling);
            break;
        case Parameter::Threads:
            options.threads =
                static_cast<int>(WholeNumber(name, OnlyItem(name, items), 1, 4096, {}, spelling));
            break;
        case Parameter::States: {
            const std::string& path = OnlyItem(name, items);
            // An empty path is refused before any reading is attempted.
            if (path.empty()) {
                throw OptionError(name + ": the name of a states file, not an empty text");
            }
            StatesFile file;
            try {
                // The file's error, which names its line, is rethrown with the option's name in
                // front.
                file = ReadStatesFile(path);
            } catch (const StatesFileError& e) {
                throw OptionError(name + ": " + e.what());
            }
            // The model is held as shared and const, so the study and its cells can share it
            // without copying.
            options.states = std::make_shared<const StateModel>(std::move(file.model));
            options.statesFile = path;
            options.statesChecksum = file.checksum;
            break;
        }
        case Parameter::TrapRadius:
        case Parameter::AttractionRadius:
        case Parameter::StartDistances:
        case Parameter::Density:
            throw OptionError(name + ": a trap study's parameter, not a study's");
    }
}

// The model is checked before anything is stored, so a refused model leaves options unchanged.
// File and checksum are cleared because the states were given as values, and the two always come
// together.
void SetStudyStates(StudyOptions& options, StateModel model) {
    const std::string name = ParameterName(Parameter::States, options.spelling);
    try {
        CheckStateModel(model);
    } catch (const std::invalid_argument& e) {
        throw OptionError(name + ": " + e.what());
    }
    options.given.push_back(Parameter::States);
    options.states = std::make_shared<const StateModel>(std::move(model));
    options.statesFile.clear();
    options.statesChecksum.reset();
}

// Parameters apply in order, so a later one replaces an earlier one. States given here come last,
// so when a states parameter is also given, States appears twice in `given` and CheckStudyOptions
// refuses it.
StudyOptions OptionsOf(std::span<const ParameterItems> given, Spelling spelling,
                       const StateModel* states) {
    StudyOptions options;
    options.spelling = spelling;
    for (const ParameterItems& parameter : given) {
        SetStudyParameter(options, parameter.parameter, parameter.items);
    }
    if (states != nullptr) {
        SetStudyStates(options, *states);
    }
    CheckStudyOptions(options);
    return options;
}

namespace {

// Behavioural states give each cell's walk: a study of them takes no speed, step model or turn
// axis, and only the rules that turn.
void CheckStatesOptions(const StudyOptions& options) {
    const auto named = [&](Parameter parameter) {
        return ParameterName(parameter, options.spelling);
    };
    const std::string states = named(Parameter::States);
    // Counts the entries in `given`, so a states file together with states given as values is
    // refused.
    if (std::count(options.given.begin(), options.given.end(), Parameter::States) > 1) {
        throw OptionError(states + ": a study takes one model of behavioural states");
    }
    // Giving any of these is refused, even with a value equal to its default.
    for (const Parameter parameter : options.given) {
        switch (parameter) {
            case Parameter::Speed:
            case Parameter::Steps:
                throw OptionError(named(parameter) + ": each behavioural state of " + states +
                                  " has its own steps (its mean in metres per leg)");
            case Parameter::Turns:
            case Parameter::TurnRanges:
            case Parameter::Kappas:
            case Parameter::Rhos:
            case Parameter::Sigmas:
                throw OptionError(named(parameter) + ": each behavioural state of " + states +
                                  " has its own turns");
            default:
                break;
        }
    }
    if (std::find(options.algorithms.begin(), options.algorithms.end(),
                  TurnAlgorithm::RandomTurn) != options.algorithms.end()) {
        // With behavioural states, each state supplies its own turns, and the random rule never
        // uses them.
        throw OptionError(named(Parameter::Algorithm) +
                          ": the random rule takes no turns, so behavioural states (" + states +
                          ") need the ahead or the directional rule");
    }
}

}  // namespace

void CheckStudyOptions(const StudyOptions& options) {
    if (options.states != nullptr) {
        // Under behavioural states only the states' checks apply; the turning model's checks below
        // do not.
        return CheckStatesOptions(options);
    }
    const auto named = [&](Parameter parameter) {
        return ParameterName(parameter, options.spelling);
    };
    const std::string model = named(Parameter::Turns) + " " + TurnModelName(options.turns);
    const std::string wanted = named(AxisParameter(options.turns));
    // Uniform turns accept no kappas, rhos or sigmas; their presence means the turning model was
    // not given.
    if (options.turns == TurnModel::Uniform) {
        if (options.turnParameterGiven) {
            throw OptionError(named(*options.turnParameterGiven) +
                              ": the cells' turn axis of another turning model; give " +
                              named(Parameter::Turns) + " too (uniform turns take " +
                              named(Parameter::TurnRanges) + ")");
        }
        return;
    }
    // A non-uniform model needs its own axis parameter, not another model's and not turn ranges.
    if (!options.turnParameterGiven) {
        throw OptionError(model + ": needs " + wanted + " for its cells");
    }
    if (*options.turnParameterGiven != AxisParameter(options.turns)) {
        throw OptionError(named(*options.turnParameterGiven) + ": " + model + " takes " + wanted);
    }
    if (options.turnRangesGiven) {
        throw OptionError(named(Parameter::TurnRanges) + ": " + model + " takes " + wanted +
                          " in place of turn ranges");
    }
}

SoakTime SoakHoursOf(std::string_view option, std::span<const std::string> items, std::size_t index,
                     Spelling spelling) {
    const ListItem item{std::string(option), items, index, spelling};
    // The syntax is checked first, so text that is not a number gets the comma note rather than a
    // range refusal.
    if (!IsWholeReal(item.Text())) {
        throw OptionError(item.option + ": " + Shown(item.Text(), spelling) + " is not a number" +
                          CommaNote(items, index, spelling));
    }
    static const SoakTime least = *SoakTime::OfText("0.01");
    const std::optional<SoakTime> soak = SoakTime::OfText(item.Text());
    // The bound is strict: "0.01" itself is refused, and "0.02" is accepted.
    if (!soak || *soak <= least) {
        item.Refuse("a soak time is more than 0.01 hours");
    }
    return *soak;
}

StudyDefinition DefineStudy(const StudyOptions& options, std::uint64_t seed) {
    WindowRules rules;
    const Spelling spelling = options.spelling;
    // Each list is converted through the window's rules before repeats are checked, so repeats are
    // found among the stored floats. For example, "0.1,0.10000000001" gives one float and is
    // refused as one value.
    const auto speeds =
        EachOf<float>(Parameter::Speed, spelling, options.speeds, [&](const ListItem& item) {
            return rules.Real(item, Box::SpeedEdit, &RunParameters::Speed,
                              "a speed is 0.01 m/s or more");
        });
    RefuseRepeats<float>(ParameterName(Parameter::Speed, spelling), options.speeds, speeds,
                         spelling, true);
    const auto turnIntervals = EachOf<std::int32_t>(
        Parameter::TurnInterval, spelling, options.turnIntervals, [&](const ListItem& item) {
            return rules.Integer(item, Box::TurnIntEdit, &RunParameters::TurnInt,
                                 "a turn interval is 2 to 28800 s");
        });
    RefuseRepeats<std::int32_t>(ParameterName(Parameter::TurnInterval, spelling),
                                options.turnIntervals, turnIntervals, spelling, true);
    const auto biases =
        EachOf<std::int32_t>(Parameter::Bias, spelling, options.biases, [&](const ListItem& item) {
            return rules.Integer(item, Box::CompassEdit, &RunParameters::Compass,
                                 "a bias is at most 359 degrees");
        });
    RefuseRepeats<std::int32_t>(ParameterName(Parameter::Bias, spelling), options.biases, biases,
                                spelling, true);
    StudyDefinition study;
    study.trials = options.trials;
    const std::string soakOption = ParameterName(Parameter::SoakHours, spelling);
    for (std::size_t i = 0; i < options.soakHours.size(); ++i) {
        study.soakHours.push_back(SoakHoursOf(soakOption, options.soakHours, i, spelling));
    }
    RefuseRepeats<SoakTime>(soakOption, options.soakHours, study.soakHours, spelling, true);
    study.turns = options.turns;
    if (options.states != nullptr) {
        study.states = options.states;
        study.statesFile = options.statesFile;
        study.statesChecksum = options.statesChecksum;
        // One turn range of 0, so each set has one cell per soak hour under the states.
        study.turnRanges = {0};
    } else if (options.turns == TurnModel::Uniform) {
        study.turnRanges = options.turnRanges;
    } else {
        study.turnParameters = options.turnParameters;
    }
    study.seed = seed;
    // The limits are checked with SetCount's clamped product before the nested loops, so an
    // oversized product is refused before any set is built.
    CheckStudyLimits(StudySize{study.soakHours.size(), study.TurnAxisSize(), SetCount(options),
                               study.turns == TurnModel::Uniform},
                     1);
    // Algorithm is outermost and steps innermost, the order StudyDefinition::sets records.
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
    // Runs once every set is built.
    CheckStudyLegs(study, spelling);
    return study;
}

std::uint64_t DrawSeed() {
    std::random_device device;
    // Two draws are joined into 64 bits, and the mask keeps the result within 0 to kMostSeed.
    return ((std::uint64_t{device()} << 32) | device()) & kMostSeed;
}

int EveryCore() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown; one thread is used then.
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace ostrane::study
