/*
 * Validates behavioural-state models, builds their step-length settings from several
 * parameterisations, hashes them, and derives their transition matrix and initial distribution.
 * The Check functions throw std::invalid_argument, prefixing messages with the state, row or
 * distribution concerned. CheckStateModel checks the states first, then the matrix's shape and
 * rows, then the initial distribution; when the initial distribution is empty, the chain must have
 * a single stationary distribution instead. StationaryDistribution finds the closed classes
 * through a reachability closure and, when there is exactly one, solves for its distribution by
 * state reduction in long double.
 */
#include "study/models/behavioural_states.h"

#include "study/models/shortest_text.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ostrane::study {

namespace {

std::string Text(double value) {
    return ShortestText(value);
}

// Accumulates in long double, which both the probability-sum check and normalisation use.
long double Sum(std::span<const double> values) {
    long double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    return sum;
}

std::vector<long double> Normalised(std::span<const double> values) {
    const long double sum = Sum(values);
    std::vector<long double> normalised;
    for (const double v : values) {
        // Removes the small drift, within the sum tolerance, that the checks allow; callers pass
        // checked rows, whose sum is near 1.
        normalised.push_back(v / sum);
    }
    return normalised;
}

// reach[i * n + j]: whether the chain can go from state i to state j in any number of legs.
std::vector<bool> Reachability(std::span<const long double> matrix, std::size_t n) {
    std::vector<bool> reach(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each state reaches itself in zero legs, which makes a state without any way out a closed
        // class of its own.
        reach[i * n + i] = true;
        for (std::size_t j = 0; j < n; ++j) {
            reach[i * n + j] = reach[i * n + j] || matrix[i * n + j] > 0;
        }
    }
    // Warshall's closure: after pass k, reach covers every path whose intermediate states all lie
    // in 0 to k.
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                reach[i * n + j] = reach[i * n + j] || (reach[i * n + k] && reach[k * n + j]);
            }
        }
    }
    return reach;
}

// The chain's closed classes: sets of states that reach each other and nothing else.
std::vector<std::vector<std::size_t>> ClosedClasses(std::span<const long double> matrix,
                                                    std::size_t n) {
    const std::vector<bool> reach = Reachability(matrix, n);
    std::vector<std::vector<std::size_t>> classes;
    std::vector<bool> placed(n);
    // A state's reachable set is a closed class exactly when every member reaches back. Transient
    // states fail this test and stay unplaced. A class is found from its lowest member, and
    // marking its members placed keeps it from being listed again.
    for (std::size_t i = 0; i < n; ++i) {
        if (placed[i]) {
            continue;
        }
        bool closed = true;
        std::vector<std::size_t> members;
        for (std::size_t j = 0; j < n; ++j) {
            if (reach[i * n + j]) {
                closed = closed && reach[j * n + i];
                members.push_back(j);
            }
        }
        if (closed) {
            for (const std::size_t j : members) {
                placed[j] = true;
            }
            classes.push_back(members);
        }
    }
    return classes;
}

std::string StateList(const std::vector<std::size_t>& states) {
    std::string text;
    for (std::size_t k = 0; k < states.size(); ++k) {
        if (k > 0) {
            // One-based with a final "and": states {0, 2, 3} give "1, 3 and 4".
            text += k + 1 == states.size() ? " and " : ", ";
        }
        text += std::to_string(states[k] + 1);
    }
    return text;
}

void CheckScale(double scale) {
    // Written as a negated test so that NaN is refused too; the scale must be above 0 and at most
    // kMostMeanStep.
    if (!(scale > 0 && scale <= kMostMeanStep)) {
        throw std::invalid_argument("step scale " + Text(scale) +
                                    " m is outside 0 to 1000000 m (above 0)");
    }
}

// The mean step a model's own parameters give, refused above the most a mean step may be.
double CheckedMean(long double mean, const std::string& steps) {
    // The negated test refuses NaN and infinity, for example a lognormal mean whose exponential
    // overflowed.
    if (!(mean <= kMostMeanStep)) {
        throw std::invalid_argument(steps + " have the mean step " +
                                    Text(static_cast<double>(mean)) + " m, above 1000000 m");
    }
    return static_cast<double>(mean);
}

}  // namespace

StateSteps GammaStepsByMeanAndDeviation(double mean, double deviation) {
    if (!(mean > 0 && mean <= kMostMeanStep)) {
        throw std::invalid_argument("mean step " + Text(mean) +
                                    " m is outside 0 to 1000000 m (above 0)");
    }
    if (!(deviation > 0 && deviation <= kMostMeanStep)) {
        throw std::invalid_argument("step sd " + Text(deviation) +
                                    " m is outside 0 to 1000000 m (above 0)");
    }
    // The gamma shape is (mean / sd)^2: mean 100 m and sd 50 m give ratio 2 and shape 4, and the
    // mean is stored as given.
    const double ratio = mean / deviation;
    StateSteps steps{{StepModel::Gamma, ratio * ratio}, mean};
    if (!(steps.lengths.shape >= 0.01 && steps.lengths.shape <= 1e6)) {
        throw std::invalid_argument("gamma steps of mean " + Text(mean) + " m and sd " +
                                    Text(deviation) + " m have the shape (mean / sd)^2 " +
                                    Text(steps.lengths.shape) +
                                    ", outside 0.01 to 1000000 (the sd must be from a thousandth "
                                    "of the mean to 10 times the mean)");
    }
    return steps;
}

StateSteps GammaStepsByShapeAndScale(double shape, double scale) {
    CheckStepLengths({StepModel::Gamma, shape});
    CheckScale(scale);
    const std::string steps =
        "gamma steps of shape " + Text(shape) + " and scale " + Text(scale) + " m";
    // The gamma mean is shape times scale, taken in long double: shape 4 and scale 25 m give 100
    // m.
    return {{StepModel::Gamma, shape}, CheckedMean(static_cast<long double>(shape) * scale, steps)};
}

StateSteps WeibullStepsByShapeAndScale(double shape, double scale) {
    CheckStepLengths({StepModel::Weibull, shape});
    CheckScale(scale);
    const std::string steps =
        "weibull steps of shape " + Text(shape) + " and scale " + Text(scale) + " m";
    const long double k = shape;
    // The Weibull mean is scale Gamma(1 + 1/k): shape 1 gives the scale itself.
    return {{StepModel::Weibull, shape}, CheckedMean(scale * std::tgamma(1 + 1 / k), steps)};
}

StateSteps LognormalStepsByLocationAndScale(double location, double scale) {
    CheckStepLengths({StepModel::Lognormal, scale});
    const std::string steps =
        "lognormal steps of location " + Text(location) + " and scale " + Text(scale);
    if (!std::isfinite(location)) {
        throw std::invalid_argument(steps + ": the location must be a finite number");
    }
    const long double sigma = scale;
    return {{StepModel::Lognormal, scale},
            CheckedMean(std::exp(location + sigma * sigma / 2), steps)};
}

StateSteps ExponentialStepsByRate(double rate) {
    if (!(rate >= 1e-6 && std::isfinite(rate))) {
        throw std::invalid_argument("exponential steps of rate " + Text(rate) +
                                    " per m: the rate must be finite and at least 0.000001 (a "
                                    "mean step 1 / rate of at most 1000000 m)");
    }
    // The mean is 1 / rate: the lowest rate, 0.000001, gives 1000000 m; the shape is stored as 0.
    return {{StepModel::Exponential, 0}, static_cast<double>(1 / static_cast<long double>(rate))};
}

void CheckStateCount(std::size_t count) {
    if (count < 1 || count > kMostStates) {
        throw std::invalid_argument(std::to_string(count) +
                                    " states: a model has from 1 to 8 states");
    }
}

void CheckStateName(const std::string& name) {
    for (const char c : name) {
        // Refuses bytes 0x00 to 0x1F and 0x7F; bytes from 0x80 up, as in UTF-8 text, pass.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            throw std::invalid_argument(
                "the name holds a control character (a tab, a line break or the like), which a "
                "table cannot show");
        }
    }
}

void CheckMeanStep(double mean) {
    // Unlike CheckScale, this accepts a mean of 0.
    if (!(mean >= 0 && mean <= kMostMeanStep)) {
        throw std::invalid_argument("mean step " + Text(mean) + " m is outside 0 to 1000000 m");
    }
}

void CheckStateSteps(const StateSteps& steps) {
    CheckStepLengths(steps.lengths);
    CheckMeanStep(steps.mean);
}

void CheckProbability(double probability) {
    if (!(probability >= 0 && probability <= 1)) {
        throw std::invalid_argument("probability " + Text(probability) + " is outside 0 to 1");
    }
}

void CheckProbabilities(std::span<const double> probabilities, const std::string& what) {
    for (const double p : probabilities) {
        try {
            CheckProbability(p);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(what + ": " + e.what());
        }
    }
    const long double sum = Sum(probabilities);
    // NaN fails the negated test, so a row holding NaN never passes as summing to 1.
    if (!(std::fabs(sum - 1) <= kProbabilitySumTolerance)) {
        // Nine digits show any sum the tolerance refuses, and none of the binary's tail.
        char text[32];
        std::snprintf(text, sizeof text, "%.9Lg", sum);
        throw std::invalid_argument(what + " sums to " + text + ", not 1 (within 0.000001)");
    }
}

std::string StateLabel(const StateModel& model, std::size_t state) {
    std::string label = "state " + std::to_string(state + 1);
    // A state out of range, or one without a name, is labelled by its one-based number alone.
    if (state < model.states.size() && !model.states[state].name.empty()) {
        label += " (" + model.states[state].name + ")";
    }
    return label;
}

void CheckStateModel(const StateModel& model) {
    const std::size_t n = model.states.size();
    CheckStateCount(n);
    for (std::size_t i = 0; i < n; ++i) {
        const BehaviouralState& state = model.states[i];
        try {
            CheckStateName(state.name);
        } catch (const std::invalid_argument& e) {
            // Not the label, which would show the name.
            throw std::invalid_argument("state " + std::to_string(i + 1) + ": " + e.what());
        }
        try {
            CheckStateSteps(state.steps);
            CheckTurnParameter(state.turns, state.turnParameter);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(StateLabel(model, i) + ": " + e.what());
        }
    }
    if (model.transitions.size() != n) {
        throw std::invalid_argument("the transition matrix has " +
                                    std::to_string(model.transitions.size()) + " rows for " +
                                    std::to_string(n) + " states");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string row = "row " + std::to_string(i + 1) + " of the transition matrix";
        if (model.transitions[i].size() != n) {
            throw std::invalid_argument(row + " has " +
                                        std::to_string(model.transitions[i].size()) +
                                        " entries for " + std::to_string(n) + " states");
        }
        CheckProbabilities(model.transitions[i], row);
    }
    if (model.initial.empty()) {
        // Called only for the exception it throws when the chain has more than one closed class;
        // the result is discarded.
        StationaryDistribution(TransitionMatrix(model), n);
        return;
    }
    if (model.initial.size() != n) {
        throw std::invalid_argument("the initial distribution has " +
                                    std::to_string(model.initial.size()) + " entries for " +
                                    std::to_string(n) + " states");
    }
    CheckProbabilities(model.initial, "the initial distribution");
}

std::uint64_t StateModelHash(const StateModel& model) {
    // add feeds each value's eight bytes, lowest first, through FNV-1a's xor and multiply.
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over each value's bytes
    const auto add = [&](std::uint64_t value) {
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFF)) * 0x100000001b3ull;
        }
    };
    // Hashes the exact bits, so 0.0 and -0.0 give different hashes.
    const auto addReal = [&](double value) { add(std::bit_cast<std::uint64_t>(value)); };
    // Every count is hashed before its items, so the same values split differently among names,
    // rows or states give a different byte sequence.
    add(model.states.size());
    for (const BehaviouralState& state : model.states) {
        add(state.name.size());
        for (const char c : state.name) {
            add(static_cast<unsigned char>(c));
        }
        add(static_cast<std::uint64_t>(state.steps.lengths.model));
        addReal(state.steps.lengths.shape);
        addReal(state.steps.mean);
        add(static_cast<std::uint64_t>(state.turns));
        addReal(state.turnParameter);
    }
    for (const std::vector<double>& row : model.transitions) {
        add(row.size());
        for (const double p : row) {
            addReal(p);
        }
    }
    add(model.initial.size());
    for (const double p : model.initial) {
        addReal(p);
    }
    return hash;
}

// Flattened row-major: entry i * n + j is the probability of going from state i to state j. It is
// n by n only for the square matrix that CheckStateModel requires.
std::vector<long double> TransitionMatrix(const StateModel& model) {
    std::vector<long double> matrix;
    for (const std::vector<double>& row : model.transitions) {
        const std::vector<long double> normalised = Normalised(row);
        matrix.insert(matrix.end(), normalised.begin(), normalised.end());
    }
    return matrix;
}

std::vector<long double> InitialDistribution(const StateModel& model) {
    if (!model.initial.empty()) {
        return Normalised(model.initial);
    }
    // With no initial distribution given, tracks start from the stationary one, which throws
    // unless the chain has exactly one closed class.
    return StationaryDistribution(TransitionMatrix(model), model.states.size());
}

std::vector<long double> StationaryDistribution(std::span<const long double> matrix,
                                                std::size_t states) {
    const std::vector<std::vector<std::size_t>> classes = ClosedClasses(matrix, states);
    if (classes.size() != 1) {
        std::string listed;
        for (std::size_t k = 0; k < classes.size(); ++k) {
            listed += (k == 0                    ? ""
                       : k + 1 == classes.size() ? " and "
                                                 : ", ") +
                      std::string(classes[k].size() == 1 ? "state " : "states ") +
                      StateList(classes[k]);
        }
        throw std::invalid_argument(
            "the chain has " + std::to_string(classes.size()) + " closed classes of states (" +
            listed +
            "), which it never leaves once in them, so it has no single stationary "
            "distribution: give the initial distribution");
    }
    // The reduction on the closed class alone, whose own rows sum to 1.
    const std::vector<std::size_t>& members = classes.front();
    const std::size_t m = members.size();
    std::vector<long double> a(m * m);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            a[i * m + j] = matrix[members[i] * states + members[j]];
        }
    }
    // Removes states from the last down: it divides column k by state k's outflow to the lower
    // states, then adds the paths through k to the entries among them. Every term added is a
    // product of nonnegative values, so nothing is subtracted.
    for (std::size_t k = m - 1; k > 0; --k) {
        // What state k passes on to the states below it; positive, as the class is closed.
        long double out = 0;
        for (std::size_t j = 0; j < k; ++j) {
            out += a[k * m + j];
        }
        for (std::size_t i = 0; i < k; ++i) {
            a[i * m + k] /= out;
        }
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < k; ++j) {
                a[i * m + j] += a[i * m + k] * a[k * m + j];
            }
        }
    }
    std::vector<long double> reduced(m);
    reduced[0] = 1;
    long double total = 1;
    // Back-substitution from reduced[0] = 1. For rows (0.9, 0.1) and (0.5, 0.5), the reduction
    // divides 0.1 by 0.5, giving reduced = (1, 0.2) and total 1.2, so the result is (5/6, 1/6).
    for (std::size_t j = 1; j < m; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            reduced[j] += reduced[i] * a[i * m + j];
        }
        total += reduced[j];
    }
    std::vector<long double> stationary(states);
    // States outside the closed class are transient and keep probability 0.
    for (std::size_t i = 0; i < m; ++i) {
        stationary[members[i]] = reduced[i] / total;
    }
    return stationary;
}

}  // namespace ostrane::study
