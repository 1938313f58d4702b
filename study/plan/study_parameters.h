// A study's parameters as its front ends give them. The command line gives each as an option and
// the text typed ("--speed 0.5,1"); R and Python give each as an argument and their values as
// numbers and names (speed = c(0.5, 1)). Both reach the same checks, which name a parameter as the
// front end spells it ("--turn-interval", "turn_interval"), and the study takes every number as
// the exact decimal its front end holds: the text typed, or a double's shortest round-trip text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/models/behavioural_states.h"

namespace ostrane::study {

enum class Parameter {
    Algorithm,
    Speed,
    TurnInterval,
    Bias,
    SoakHours,
    TurnRanges,
    Steps,
    Turns,
    Kappas,
    Rhos,
    Sigmas,
    Trials,
    Seed,
    Threads,
    States,
    // A trap study's own (trap_options.h).
    TrapRadius,
    AttractionRadius,
    StartDistances,
    Density,
};

// Whether the parameter is a trap study's own.
bool IsTrapParameter(Parameter parameter);

// How a front end names the parameters and shows their values in its messages.
enum class Spelling {
    CommandLine,  // "--turn-interval"; a value as typed, in quotes; a list as comma-separated text
    Arguments,    // "turn_interval", as R and Python name their arguments; a number as it is
};

// "--turn-interval" or "turn_interval".
std::string ParameterName(Parameter parameter, Spelling spelling);

// The parameter that `name` names in `spelling`, if any.
std::optional<Parameter> ParameterNamed(std::string_view name, Spelling spelling);

// A value as a message shows it: the command line quotes what was typed; R and Python show a
// number as it is and quote a name.
std::string Shown(std::string_view text, Spelling spelling, bool isNumber = true);

// A number as the study takes it: the shortest decimal text that reads back to the double, in
// plain decimals from 0.0001 to below 1e16 ("1000000", not "1e+06"; "0.0005"), and in exponent
// form beyond.
std::string NumberText(double value);

// One parameter's values as the checks take them: names, or numbers as their decimal texts.
struct ParameterItems {
    Parameter parameter;
    std::vector<std::string> items;
};

// The parameters a binding gives, by the names of its arguments, each list as it is: never split,
// never joined.
class GivenArguments {
public:
    // Throws std::invalid_argument for a name that is no parameter: a binding's own fault. A
    // number is its shortest round-trip text; one without a fraction, given to a parameter of
    // whole numbers, its digits.
    void Numbers(std::string_view name, std::span<const double> values);
    void Wholes(std::string_view name, std::span<const std::int64_t> values);
    // Whole numbers as decimal digits, for those a binding holds beyond 64 bits.
    void Digits(std::string_view name, std::span<const std::string> values);
    void Names(std::string_view name, std::span<const std::string> values);
    // Behavioural states as values (a binding's lists), in place of a states file's name.
    void States(StateModel model);

    std::span<const ParameterItems> Items() const { return given_; }
    const StateModel* GivenStates() const { return states_ ? &*states_ : nullptr; }

private:
    std::vector<std::string>& Add(std::string_view name);

    std::vector<ParameterItems> given_;
    std::optional<StateModel> states_;
};

}  // namespace ostrane::study
