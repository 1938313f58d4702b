/*
 * Maps each parameter to its two spellings, the command line's option and the bindings' argument
 * name, and writes a binding's values as item texts, so both front ends hand the same kind of
 * texts to the same checks. GivenArguments keeps each parameter a binding sets as one entry of
 * item texts, in the order set, plus behavioural states given as values. Numbers writes a
 * whole-number parameter's finite whole doubles as plain digits and every other double through
 * NumberText.
 */
#include "study/plan/study_parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace ostrane::study {

namespace {

// One row per parameter: its option for the command line and its argument name for the R and
// Python bindings.
struct Names {
    Parameter parameter;
    const char* option;
    const char* argument;
};

constexpr Names kNames[] = {
    {Parameter::Algorithm, "--algorithm", "algorithm"},
    {Parameter::Speed, "--speed", "speed"},
    {Parameter::TurnInterval, "--turn-interval", "turn_interval"},
    {Parameter::Bias, "--bias", "bias"},
    {Parameter::SoakHours, "--soak-hours", "soak_hours"},
    {Parameter::TurnRanges, "--turn-ranges", "turn_ranges"},
    {Parameter::Steps, "--steps", "steps"},
    {Parameter::Turns, "--turns", "turns"},
    {Parameter::Kappas, "--kappas", "kappas"},
    {Parameter::Rhos, "--rhos", "rhos"},
    {Parameter::Sigmas, "--sigmas", "sigmas"},
    {Parameter::Trials, "--trials", "trials"},
    {Parameter::Seed, "--seed", "seed"},
    {Parameter::Threads, "--threads", "threads"},
    {Parameter::States, "--states", "states"},
    {Parameter::TrapRadius, "--trap-radius", "trap_radius"},
    {Parameter::AttractionRadius, "--attraction-radius", "attraction_radius"},
    {Parameter::StartDistances, "--start-distances", "start_distances"},
    {Parameter::Density, "--density", "density"},
};

// Whether the parameter's values are whole numbers.
bool TakesWholeNumbers(Parameter parameter) {
    // The parameters whose items Numbers writes as plain digits when a double holds a whole value.
    switch (parameter) {
        case Parameter::TurnInterval:
        case Parameter::Bias:
        case Parameter::TurnRanges:
        case Parameter::Trials:
        case Parameter::Seed:
        case Parameter::Threads:
            return true;
        default:
            return false;
    }
}

// A whole double's digits, however large: 1e20 is "100000000000000000000".
std::string WholeText(double value) {
    // Fixed notation with no decimals needs at most 309 digits and a sign for any finite double,
    // so 400 characters always suffice.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
    return std::string(text, result.ptr);
}

}  // namespace

bool IsTrapParameter(Parameter parameter) {
    return parameter == Parameter::TrapRadius || parameter == Parameter::AttractionRadius ||
           parameter == Parameter::StartDistances || parameter == Parameter::Density;
}

std::string ParameterName(Parameter parameter, Spelling spelling) {
    const auto names = std::find_if(std::begin(kNames), std::end(kNames),
                                    [&](const Names& n) { return n.parameter == parameter; });
    return spelling == Spelling::CommandLine ? names->option : names->argument;
}

// Compares `name` only with the column `spelling` picks, so "--speed" under Spelling::Arguments
// gives nothing.
std::optional<Parameter> ParameterNamed(std::string_view name, Spelling spelling) {
    for (const Names& names : kNames) {
        if (name == (spelling == Spelling::CommandLine ? names.option : names.argument)) {
            return names.parameter;
        }
    }
    return std::nullopt;
}

// Bindings see a number bare, as they would write it (0.5); names, and every value on the command
// line, are quoted ("0.5").
std::string Shown(std::string_view text, Spelling spelling, bool isNumber) {
    if (spelling == Spelling::Arguments && isNumber) {
        return std::string(text);
    }
    return std::string("\"").append(text).append("\"");
}

// Shortest round-trip text, fixed for zero and magnitudes from 1e-4 to below 1e16: 0.5 gives
// "0.5", 1e-5 gives "1e-05", 1e16 gives "1e+16".
std::string NumberText(double value) {
    char text[64];
    const double size = std::fabs(value);
    const auto result =
        value == 0 || (size >= 1e-4 && size < 1e16)
            ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
            : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Throws for an unknown argument name before appending anything; a parameter set twice gets two
// entries. The reference returned lasts only until given_ grows again.
std::vector<std::string>& GivenArguments::Add(std::string_view name) {
    const auto parameter = ParameterNamed(name, Spelling::Arguments);
    if (!parameter) {
        throw std::invalid_argument("no parameter is named " + std::string(name));
    }
    given_.push_back({*parameter, {}});
    return given_.back().items;
}

void GivenArguments::Numbers(std::string_view name, std::span<const double> values) {
    std::vector<std::string>& items = Add(name);
    // given_.back() is the entry that Add has just appended.
    const bool whole = TakesWholeNumbers(given_.back().parameter);
    for (const double value : values) {
        // For trials, 1e20 gives "100000000000000000000" rather than "1e+20", and 2.5 gives "2.5";
        // for speed, 2.0 gives "2".
        items.push_back(whole && std::isfinite(value) && std::trunc(value) == value
                            ? WholeText(value)
                            : NumberText(value));
    }
}

void GivenArguments::Wholes(std::string_view name, std::span<const std::int64_t> values) {
    std::vector<std::string>& items = Add(name);
    std::transform(values.begin(), values.end(), std::back_inserter(items),
                   [](std::int64_t value) { return std::to_string(value); });
}

// The texts are copied as given; nothing is checked until the options are set from them.
void GivenArguments::Digits(std::string_view name, std::span<const std::string> values) {
    Add(name).assign(values.begin(), values.end());
}

void GivenArguments::Names(std::string_view name, std::span<const std::string> values) {
    Add(name).assign(values.begin(), values.end());
}

// A later call replaces the states an earlier one gave.
void GivenArguments::States(StateModel model) {
    states_ = std::move(model);
}

}  // namespace ostrane::study
