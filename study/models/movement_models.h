// The field's movement models: how long each leg is, and how a track turns between legs. Fixed
// steps and uniform turns are the walk of the windowed program; the others are the distributions
// that movement ecologists fit to telemetry (moveHMM, momentuHMM and amt report these parameters).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrane::study {

// Step lengths, each with the mean step speed x turn interval, so that the speed keeps its
// meaning (the mean speed) and DMG its nominal path.
enum class StepModel { Fixed, Exponential, Gamma, Weibull, Lognormal };

struct StepLengths {
    StepModel model = StepModel::Fixed;
    double shape = 0;  // gamma and Weibull: the shape k > 0; lognormal: sigma >= 0 of the log

    bool operator==(const StepLengths&) const = default;
};

// Turning angles: for the ahead bias the turn from the previous heading, for the directional bias
// the deviation from the bias direction; the random rule has none.
enum class TurnModel {
    Uniform,        // whole hundredths of a half turn below the turn range
    VonMises,       // concentration kappa >= 0
    WrappedCauchy,  // mean resultant length 0 <= rho < 1
    WrappedNormal,  // sigma >= 0 radians, of the normal before it is wrapped
};

// "fixed", "exponential", "gamma", "weibull", "lognormal".
const char* StepModelName(StepModel model);
// "uniform", "vonmises", "wrapped-cauchy", "wrapped-normal".
const char* TurnModelName(TurnModel model);
std::optional<StepModel> StepModelNamed(std::string_view name);
std::optional<TurnModel> TurnModelNamed(std::string_view name);

// Whether the model has a shape ("gamma:SHAPE"): gamma, Weibull and lognormal.
bool HasShape(StepModel model);

// "gamma:0.7", "fixed": the model as the command line writes it.
std::string StepLengthsText(const StepLengths& steps);

// The name of the model's cell axis: "turn range", "kappa", "rho" or "sigma".
const char* TurnParameterName(TurnModel model);

// The cell axis as a chart labels it, with its unit: "turn range (% of a half turn)".
const char* TurnAxisLabel(TurnModel model);

// Throw std::invalid_argument, naming the value and the domain, for a shape or a turn parameter
// outside its model's domain.
void CheckStepLengths(const StepLengths& steps);
void CheckTurnParameter(TurnModel model, double parameter);

}  // namespace ostrane::study
