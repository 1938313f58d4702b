// Walks that switch between behavioural states (resting, searching, travelling), as hidden Markov
// models of telemetry fit them: each state has its own step lengths and turning angles, and the
// state of the next leg follows from the state of this one by a transition probability matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "study/models/movement_models.h"

namespace ostrane::study {

inline constexpr std::size_t kMostStates = 8;
// The most a step's mean may be, in metres per leg.
inline constexpr double kMostMeanStep = 1e6;
// How far a row of probabilities may sum from 1: a matrix copied from a fitting package's print
// (seven significant digits) passes, a mistyped one does not. Rows are then divided by their sums.
inline constexpr double kProbabilitySumTolerance = 1e-6;

// A state's steps: the model, and its mean in metres per leg.
struct StateSteps {
    StepLengths lengths;
    double mean = 0;

    bool operator==(const StateSteps&) const = default;
};

struct BehaviouralState {
    std::string name;  // the user's label, "resting"; may be empty
    StateSteps steps;
    TurnModel turns = TurnModel::Uniform;
    double turnParameter = 0;  // kappa, rho, sigma or the turn range, as the model takes it

    bool operator==(const BehaviouralState&) const = default;
};

struct StateModel {
    std::vector<BehaviouralState> states;
    // transitions[i][j]: the probability that a leg in state i is followed by one in state j, as
    // given.
    std::vector<std::vector<double>> transitions;
    // The state of the first leg, as given; empty for the chain's stationary distribution.
    std::vector<double> initial;

    bool operator==(const StateModel&) const = default;
};

// Steps as the fitting packages report them. Gamma by their mean and standard deviation (shape
// (mean / sd)^2), or by shape and scale (mean shape x scale); Weibull by shape k and scale lambda
// (mean lambda Gamma(1 + 1/k)); lognormal by the location mu and scale sigma of the log (mean
// e^(mu + sigma^2 / 2)); exponential by its rate (mean 1 / rate), per metre. Each throws
// std::invalid_argument naming the values and their ranges, the mean step's among them.
StateSteps GammaStepsByMeanAndDeviation(double mean, double deviation);
StateSteps GammaStepsByShapeAndScale(double shape, double scale);
StateSteps WeibullStepsByShapeAndScale(double shape, double scale);
StateSteps LognormalStepsByLocationAndScale(double location, double scale);
StateSteps ExponentialStepsByRate(double rate);

// Each throws std::invalid_argument, naming the value and its range.
void CheckStateCount(std::size_t count);
// A name is any text but control characters (tabs, line breaks), which tables cannot show.
void CheckStateName(const std::string& name);
void CheckMeanStep(double mean);
void CheckStateSteps(const StateSteps& steps);
void CheckProbability(double probability);
// Every entry a probability, summing to 1 within kProbabilitySumTolerance; `what` names the
// distribution in the message ("row 2 of the transition matrix").
void CheckProbabilities(std::span<const double> probabilities, const std::string& what);

// "state 2 (searching)", or "state 2" for a state without a name; numbered from 1.
std::string StateLabel(const StateModel& model, std::size_t state);

// The whole model: 1 to kMostStates states, each state's steps and turning parameter in range, a
// square matrix of as many rows as states, each row and the initial distribution (if given) a
// distribution over the states, and a stationary distribution that is unique when none is given.
// Throws std::invalid_argument naming the state or row.
void CheckStateModel(const StateModel& model);

// A 64-bit digest of every value of the model (names too), for the streams of its tracks and to
// tell the partial files of one model from another's.
std::uint64_t StateModelHash(const StateModel& model);

// The transition matrix row by row (N x N entries), each row divided by its sum.
std::vector<long double> TransitionMatrix(const StateModel& model);

// The distribution of the first leg's state: the given one divided by its sum, or the stationary
// distribution of the matrix.
std::vector<long double> InitialDistribution(const StateModel& model);

// The stationary distribution of a stochastic matrix (row by row, `states` x `states`), by the
// state reduction of Grassmann, Taksar and Heyman, which only adds and multiplies positive terms
// and so keeps its relative accuracy for nearly absorbing states and nearly decomposable chains
// alike; periodic chains are no different. States outside the chain's one closed class have
// probability 0. Throws std::invalid_argument when the chain has more than one closed class of
// states, so that its stationary distribution is not unique.
std::vector<long double> StationaryDistribution(std::span<const long double> matrix,
                                                std::size_t states);

}  // namespace ostrane::study
