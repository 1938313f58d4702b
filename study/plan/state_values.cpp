/*
 * Turns a state's step and turning models, given by name with named parameters, into checked
 * models, and builds a whole state model from per-state values plus transition and initial arrays.
 * StateStepsOf collects every form of the named model from kStepForms, refuses keys that none of
 * them takes, then builds from the form whose names are exactly the ones given. SetStateTurns does
 * the same with the single parameter of each turning model. Model checks that throw
 * std::invalid_argument are rethrown as StateValueError naming the key, so a front end can place
 * them. StateModelOf, the packages' path, rethrows those and its own refusals as OptionError
 * prefixed by the argument's name.
 */
#include "study/plan/state_values.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "study/plan/study_options.h"

namespace ostrane::study {

namespace {

std::string SingleQuoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// "a, b and c".
std::string Listed(const std::vector<const char*>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) {
            // The last two names are joined with " and ", the rest with ", ", so {"model", "mean",
            // "rate"} gives "model, mean and rate"; a single name gives itself, and no names give
            // an empty string.
            text += k + 1 == names.size() ? " and " : ", ";
        }
        text += names[k];
    }
    return text;
}

// A way to give a model's steps: by one or two of its parameters, and the steps they make.
struct StepForm {
    StepModel model;
    const char* first;
    const char* second;  // none for a form of one parameter
    // Builds and checks the steps from the numbers of first and second; a form of one parameter is
    // passed 0 as the second.
    StateSteps (*make)(double first, double second);
};

// Steps by their mean (checked on its own) and the model's own shape.
template <StepModel Model>
StateSteps ByMeanAndShape(double mean, double shape) {
    // For the one-parameter fixed and exponential forms, shape is that 0.
    const StateSteps steps{{Model, shape}, mean};
    // Only the model and shape are checked here, because StateStepsOf runs CheckMeanStep on a mean
    // before it calls make.
    CheckStepLengths(steps.lengths);
    return steps;
}

// In the order a message lists them.
constexpr StepForm kStepForms[] = {
    {StepModel::Fixed, "mean", nullptr, &ByMeanAndShape<StepModel::Fixed>},
    {StepModel::Exponential, "mean", nullptr, &ByMeanAndShape<StepModel::Exponential>},
    {StepModel::Exponential, "rate", nullptr,
     [](double rate, double) { return ExponentialStepsByRate(rate); }},
    {StepModel::Gamma, "mean", "shape", &ByMeanAndShape<StepModel::Gamma>},
    {StepModel::Gamma, "mean", "sd", &GammaStepsByMeanAndDeviation},
    {StepModel::Gamma, "shape", "scale", &GammaStepsByShapeAndScale},
    {StepModel::Weibull, "mean", "shape", &ByMeanAndShape<StepModel::Weibull>},
    {StepModel::Weibull, "shape", "scale", &WeibullStepsByShapeAndScale},
    {StepModel::Lognormal, "mean", "sigma", &ByMeanAndShape<StepModel::Lognormal>},
    {StepModel::Lognormal, "location", "scale", &LognormalStepsByLocationAndScale},
};

// True when `name` is among the given names, whether once or more.
bool Given(const StateParameters& parameters, std::string_view name) {
    return std::find(parameters.names.begin(), parameters.names.end(), name) !=
           parameters.names.end();
}

// Refuses a parameter not among `keys` (the model's name first) and one given twice, by its name.
void OnlyKeys(const StateParameters& parameters, const std::vector<const char*>& keys,
              const std::string& what) {
    // Unknown names are checked before repeats, so an unknown name given twice is reported as
    // unknown.
    for (std::size_t i = 0; i < parameters.names.size(); ++i) {
        const std::string& name = parameters.names[i];
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return name == key; })) {
            throw StateValueError(what + ": unknown key " + SingleQuoted(name) + " (the keys are " +
                                      Listed(keys) + ")",
                                  StateValueError::Where::Name, name);
        }
        // A repeat is found by searching only the names before it, so in {mean, shape, mean} the
        // refusal comes at the second "mean".
        if (std::find(parameters.names.begin(), parameters.names.begin() + i, name) !=
            parameters.names.begin() + i) {
            throw StateValueError(what + ": " + SingleQuoted(name) + " is given twice",
                                  StateValueError::Where::Name, name);
        }
    }
}

// Runs a model's check of the value of `key`, refusing what it refuses as that value's fault.
template <typename Check>
void Checked(const std::string& key, const std::string& label, Check check) {
    // Only std::invalid_argument is rewrapped; any other exception passes through unchanged.
    try {
        check();
    } catch (const std::invalid_argument& e) {
        throw StateValueError(label + ": " + e.what(), StateValueError::Where::Value, key);
    }
}

const std::string& ModelOf(const std::optional<std::string>& model, const std::string& what) {
    if (!model) {
        // A missing model is a fault of the whole steps or turns, so no key is named.
        throw StateValueError(what + ": 'model' is missing", StateValueError::Where::Whole, {});
    }
    return *model;
}

}  // namespace

StateSteps StateStepsOf(const std::string& label, const std::optional<std::string>& modelName,
                        const StateParameters& parameters) {
    const std::string& modelText = ModelOf(modelName, label + ": steps");
    const std::optional<StepModel> model = StepModelNamed(modelText);
    if (!model) {
        // An unknown name is laid on the value of the key "model".
        throw StateValueError(label + ": unknown step model " + SingleQuoted(modelText) +
                                  " (fixed, exponential, gamma, weibull or lognormal)",
                              StateValueError::Where::Value, "model");
    }
    const std::string what = label + ": " + modelText + " steps";
    // Gathers the model's forms in table order, and the union of their names after "model" without
    // repeats: for gamma the keys become model, mean, shape, sd and scale.
    std::vector<const StepForm*> forms;
    std::vector<const char*> keys = {"model"};
    for (const StepForm& form : kStepForms) {
        if (form.model != *model) {
            continue;
        }
        forms.push_back(&form);
        for (const char* key : {form.first, form.second}) {
            if (key && std::find_if(keys.begin(), keys.end(), [&](const char* known) {
                           return std::string_view(known) == key;
                       }) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
    // "model" is among the keys only for the message, since names never hold it.
    OnlyKeys(parameters, keys, what);
    // No two forms of one model share both names, so at most one form fits. A form fits only when
    // all its names are given and nothing else is; with repeats already refused, the count check
    // rules out extra keys, so mean, shape and sd together fit no gamma form.
    for (const StepForm* form : forms) {
        if (!Given(parameters, form->first) || (form->second && !Given(parameters, form->second)) ||
            parameters.names.size() != (form->second ? 2u : 1u)) {
            continue;
        }
        // Numbers are read only for the chosen form, so a front end's refusal of a value that is
        // not a number comes only for a value that form uses.
        const double a = parameters.number(form->first, what + "' " + form->first);
        const double b =
            form->second ? parameters.number(form->second, what + "' " + form->second) : 0;
        // Checking the mean on its own lays a bad mean on "mean" even in a two-parameter form.
        if (std::string_view(form->first) == "mean") {
            Checked(form->first, label, [&] { CheckMeanStep(a); });
        }
        StateSteps result;
        // Any other refusal from make is laid on the second parameter where the form has one,
        // otherwise on the first.
        Checked(form->second ? form->second : form->first, label,
                [&] { result = form->make(a, b); });
        return result;
    }
    std::string ways;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        // Builds the list of ways: for gamma "mean and shape, mean and sd, or shape and scale",
        // for exponential "mean, or rate", and for fixed just "mean".
        ways += k == 0 ? "" : k + 1 == forms.size() ? ", or " : ", ";
        ways += forms[k]->second ? std::string(forms[k]->first) + " and " + forms[k]->second
                                 : forms[k]->first;
    }
    throw StateValueError(what + " take " + ways, StateValueError::Where::Whole, {});
}

void SetStateTurns(const std::string& label, const std::optional<std::string>& modelName,
                   const StateParameters& parameters, BehaviouralState& state) {
    const std::string& modelText = ModelOf(modelName, label + ": turns");
    const std::optional<TurnModel> model = TurnModelNamed(modelText);
    if (!model) {
        throw StateValueError(label + ": unknown turning model " + SingleQuoted(modelText) +
                                  " (uniform, vonmises, wrapped-cauchy or wrapped-normal)",
                              StateValueError::Where::Value, "model");
    }
    // Each turning model takes exactly one parameter; any model other than the first three takes
    // sigma.
    const char* key = *model == TurnModel::Uniform         ? "range"
                      : *model == TurnModel::VonMises      ? "kappa"
                      : *model == TurnModel::WrappedCauchy ? "rho"
                                                           : "sigma";
    const std::string what = label + ": " + modelText + " turns";
    OnlyKeys(parameters, {"model", key}, what);
    // A missing parameter is a fault of the whole turns, since there is no value to point at.
    if (!Given(parameters, key)) {
        throw StateValueError(what + ": " + SingleQuoted(key) + " is missing",
                              StateValueError::Where::Whole, {});
    }
    // turns is set first because CheckTurnParameter reads the model from the state along with the
    // number.
    state.turns = *model;
    state.turnParameter = parameters.number(key, what + "' " + key);
    Checked(key, label, [&] { CheckTurnParameter(state.turns, state.turnParameter); });
}

StateModel StateModelOf(std::span<const StateValues> states,
                        std::vector<std::vector<double>> transitions, std::vector<double> initial) {
    // The states argument's name as the packages spell it, used as the prefix of every per-state
    // refusal.
    const std::string name = ParameterName(Parameter::States, Spelling::Arguments);
    const auto refused = [&](const std::string& argument, const std::string& message) {
        return OptionError(argument + ": " + message);
    };
    StateModel model;
    try {
        // The count is checked before any state is built.
        CheckStateCount(states.size());
    } catch (const std::invalid_argument& e) {
        throw refused(name, e.what());
    }
    for (const StateValues& given : states) {
        BehaviouralState& state = model.states.emplace_back();
        // A 1-based number taken after emplace_back, so the first state is "state 1".
        const std::string number = "state " + std::to_string(model.states.size());
        try {
            CheckStateName(given.name);
        } catch (const std::invalid_argument& e) {
            throw refused(name, number + ": " + e.what());
        }
        state.name = given.name;
        // Adapts a package's NamedNumber list to StateParameters. number finds the first entry
        // with that name and refers to `values`, so the result is used only while `given` lives,
        // inside the calls below. It is only asked for names that were given.
        const auto parameters = [](const std::vector<NamedNumber>& values) {
            StateParameters held;
            for (const NamedNumber& value : values) {
                held.names.push_back(value.name);
            }
            held.number = [&values](const std::string& key, const std::string&) {
                return std::find_if(values.begin(), values.end(),
                                    [&](const NamedNumber& value) { return value.name == key; })
                    ->value;
            };
            return held;
        };
        // Taken after the name is stored, so the label can include it.
        const std::string label = StateLabel(model, model.states.size() - 1);
        try {
            state.steps = StateStepsOf(label, given.stepModel, parameters(given.steps));
            SetStateTurns(label, given.turnModel, parameters(given.turns), state);
        } catch (const StateValueError& e) {
            // The state's label, already at the start of e.what(), follows the "states: " prefix.
            throw refused(name, e.what());
        }
    }
    const std::size_t n = model.states.size();
    const std::string size = std::to_string(n);
    // Rows are counted before their lengths, so a short matrix is reported as such rather than as
    // a bad row.
    if (transitions.size() != n) {
        throw refused("transitions",
                      std::to_string(transitions.size()) + " rows for " + size + " states");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string row = "row " + std::to_string(i + 1);
        if (transitions[i].size() != n) {
            throw refused("transitions", row + " has " + std::to_string(transitions[i].size()) +
                                             " entries for " + size + " states");
        }
        try {
            // Each row goes to CheckProbabilities with "row k" as its name, for a message such as
            // a row's sum.
            CheckProbabilities(transitions[i], row);
        } catch (const std::invalid_argument& e) {
            throw refused("transitions", e.what());
        }
    }
    model.transitions = std::move(transitions);
    // When initial is empty, model.initial keeps its default.
    if (!initial.empty()) {
        if (initial.size() != n) {
            throw refused("initial",
                          std::to_string(initial.size()) + " entries for " + size + " states");
        }
        try {
            CheckProbabilities(initial, "the initial distribution");
        } catch (const std::invalid_argument& e) {
            throw refused("initial", e.what());
        }
        model.initial = std::move(initial);
    }
    // What is left to refuse is a chain without a single stationary distribution.
    try {
        CheckStateModel(model);
    } catch (const std::invalid_argument& e) {
        throw refused("transitions", e.what());
    }
    return model;
}

}  // namespace ostrane::study
