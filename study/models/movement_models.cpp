/*
 * Maps the step and turn model enums to the names the command line uses and back, builds the
 * "model:shape" text, labels each turning parameter for tables and charts, and checks that a shape
 * or turning parameter lies in its model's domain. The two name functions are the single table of
 * spellings: the reverse lookups test each enumerator against them, so a name reads back to
 * exactly the model that writes it. The checks build their messages from the same text, so an
 * error shows the value as it is written.
 */
#include "study/models/movement_models.h"

#include "study/models/shortest_text.h"

#include <cmath>
#include <stdexcept>

namespace ostrane::study {

// The Fixed case breaks to the return after the switch, so a value matching no case also reads
// "fixed" rather than leaving the function without a return.
const char* StepModelName(StepModel model) {
    switch (model) {
        case StepModel::Exponential:
            return "exponential";
        case StepModel::Gamma:
            return "gamma";
        case StepModel::Weibull:
            return "weibull";
        case StepModel::Lognormal:
            return "lognormal";
        case StepModel::Fixed:
            break;
    }
    return "fixed";
}

// As with the step names, Uniform shares the return after the switch.
const char* TurnModelName(TurnModel model) {
    switch (model) {
        case TurnModel::VonMises:
            return "vonmises";
        case TurnModel::WrappedCauchy:
            return "wrapped-cauchy";
        case TurnModel::WrappedNormal:
            return "wrapped-normal";
        case TurnModel::Uniform:
            break;
    }
    return "uniform";
}

// Each enumerator is tried against its own name, so the match is exact and case-sensitive:
// "Gamma", " gamma" and "gamma:0.7" all give nullopt.
std::optional<StepModel> StepModelNamed(std::string_view name) {
    for (const StepModel model : {StepModel::Fixed, StepModel::Exponential, StepModel::Gamma,
                                  StepModel::Weibull, StepModel::Lognormal}) {
        if (name == StepModelName(model)) {
            return model;
        }
    }
    return std::nullopt;
}

// The same lookup for turns; the hyphenated names must be typed with their hyphens,
// "wrapped-cauchy".
std::optional<TurnModel> TurnModelNamed(std::string_view name) {
    for (const TurnModel model : {TurnModel::Uniform, TurnModel::VonMises, TurnModel::WrappedCauchy,
                                  TurnModel::WrappedNormal}) {
        if (name == TurnModelName(model)) {
            return model;
        }
    }
    return std::nullopt;
}

// Fixed and exponential steps have no shape, so their shape field is neither written into the text
// nor checked.
bool HasShape(StepModel model) {
    return model == StepModel::Gamma || model == StepModel::Weibull ||
           model == StepModel::Lognormal;
}

// Gamma with shape 0.7 gives "gamma:0.7", the shape in its shortest round-trip text; exponential
// gives "exponential" whatever its shape field holds.
std::string StepLengthsText(const StepLengths& steps) {
    std::string text = StepModelName(steps.model);
    if (HasShape(steps.model)) {
        text.append(":").append(ShortestText(steps.shape));
    }
    return text;
}

const char* TurnAxisLabel(TurnModel model) {
    switch (model) {
        case TurnModel::VonMises:
            return "kappa (von Mises concentration)";
        case TurnModel::WrappedCauchy:
            return "rho (wrapped Cauchy mean resultant length)";
        case TurnModel::WrappedNormal:
            return "sigma (wrapped normal, radians)";
        case TurnModel::Uniform:
            break;
    }
    return "turn range (% of a half turn)";
}

const char* TurnParameterName(TurnModel model) {
    switch (model) {
        case TurnModel::VonMises:
            return "kappa";
        case TurnModel::WrappedCauchy:
            return "rho";
        case TurnModel::WrappedNormal:
            return "sigma";
        case TurnModel::Uniform:
            break;
    }
    return "turn range";
}

void CheckStepLengths(const StepLengths& steps) {
    // Built before the switch so that each message opens with the model as the command line writes
    // it.
    const std::string text = StepLengthsText(steps);
    switch (steps.model) {
        case StepModel::Gamma:
        case StepModel::Weibull:
            // Below 0.01 the steps are almost all zero and one or two carry the whole path.
            if (!(steps.shape >= 0.01 && steps.shape <= 1e6)) {
                throw std::invalid_argument(text + ": the shape must be from 0.01 to 1000000");
            }
            return;
        case StepModel::Lognormal:
            // Unlike the gamma and Weibull shapes, a lognormal sigma of exactly 0 passes.
            if (!(steps.shape >= 0 && steps.shape <= 10)) {
                throw std::invalid_argument(text + ": sigma must be from 0 to 10");
            }
            return;
        // These models take no shape, so any value in the field, NaN included, passes.
        case StepModel::Fixed:
        case StepModel::Exponential:
            return;
    }
}

void CheckTurnParameter(TurnModel model, double parameter) {
    const std::string value = ShortestText(parameter);
    switch (model) {
        case TurnModel::VonMises:
            if (!(parameter >= 0 && parameter <= 1e6)) {
                throw std::invalid_argument("kappa " + value + " is outside 0 to 1000000");
            }
            return;
        case TurnModel::WrappedCauchy:
            // The upper end is open: rho 1 is rejected while 0.999 passes, as the header's domain
            // 0 <= rho < 1 has it.
            if (!(parameter >= 0 && parameter < 1)) {
                throw std::invalid_argument("rho " + value +
                                            " is outside 0 to 1 (0 or more, below 1)");
            }
            return;
        case TurnModel::WrappedNormal:
            if (!(parameter >= 0 && parameter <= 1e3)) {
                throw std::invalid_argument("sigma " + value + " is outside 0 to 1000 radians");
            }
            return;
        case TurnModel::Uniform:
            // The range must also be whole: 12.5 fails the floor test, and NaN already fails the
            // first comparison.
            if (!(parameter >= 0 && parameter <= 100 && parameter == std::floor(parameter))) {
                throw std::invalid_argument("turn range " + value +
                                            " is not a whole number from 0 to 100");
            }
            return;
    }
}

}  // namespace ostrane::study
