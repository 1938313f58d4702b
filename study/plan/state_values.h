// A behavioural state's steps and turns as values: each model by its name and its parameters by
// theirs, in any of the forms a states file takes (states_file.h), as the file and the R and
// Python packages give them. One piece of code checks them and makes the state's model for every
// front end; each front end reads its own numbers and says where a refused value stands.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/models/behavioural_states.h"

namespace ostrane::study {

// A state's values that cannot make its model. what() begins with the state's label ("state 2
// (exploratory): ..."); where() and key() say which value it is about, for a front end that
// shows where that value stands.
class StateValueError : public std::invalid_argument {
public:
    enum class Where {
        Whole,  // the steps or turns as a whole
        Name,   // the parameter named key(), by its name (an unknown or repeated one)
        Value,  // the value of the parameter key() ("model" for the model's name)
    };

    StateValueError(const std::string& message, Where where, std::string key)
        : std::invalid_argument(message), where_(where), key_(std::move(key)) {}

    Where where() const { return where_; }
    const std::string& key() const { return key_; }

private:
    Where where_;
    std::string key_;
};

// The parameters of a state's steps or turns as a front end holds them: their names as given, the
// model's name not among them, and a way to read a parameter's number, called only for those the
// model's form takes. `what` names the value for the front end's refusal of one that is no number
// ("state 1 (encamped): gamma steps' mean").
struct StateParameters {
    std::vector<std::string> names;
    std::function<double(const std::string& name, const std::string& what)> number;
};

// The steps of the state labelled `label` (StateLabel), from their model's name, where given, and
// its parameters: fixed by mean; exponential by mean or rate; gamma by mean and shape, mean and
// sd, or shape and scale; weibull by mean and shape, or shape and scale; lognormal by mean and
// sigma, or location and scale. Throws StateValueError for a missing or unknown model, a
// parameter the model does not take or one given twice, a set of parameters that is none of its
// forms, and a value out of its range.
StateSteps StateStepsOf(const std::string& label, const std::optional<std::string>& model,
                        const StateParameters& parameters);

// The turns of the state: uniform by range, vonmises by kappa, wrapped-cauchy by rho and
// wrapped-normal by sigma, set into `state`. Throws StateValueError as StateStepsOf does.
void SetStateTurns(const std::string& label, const std::optional<std::string>& model,
                   const StateParameters& parameters, BehaviouralState& state);

// A parameter's name and number, as the R and Python packages give them.
struct NamedNumber {
    std::string name;
    double value = 0;
};

// A state as the R and Python packages give it: its name (may be empty), and its steps' and turns'
// models, where given, with their parameters.
struct StateValues {
    std::string name;
    std::optional<std::string> stepModel;
    std::vector<NamedNumber> steps;
    std::optional<std::string> turnModel;
    std::vector<NamedNumber> turns;
};

// The model the R and Python packages' arguments give: `states` in the order of the matrix's rows,
// `transitions` row by row, and `initial`, empty for the chain's stationary distribution. Checked
// as a states file's model is (CheckStateModel); throws OptionError naming the argument as they
// spell it ("states: state 2 (exploratory): gamma steps take ...", "transitions: row 2 sums to
// 0.98, ...", "initial: ...").
StateModel StateModelOf(std::span<const StateValues> states,
                        std::vector<std::vector<double>> transitions, std::vector<double> initial);

}  // namespace ostrane::study
