/*
 * Gives the expected squared displacement and expected path length of walks that switch between
 * behavioural states, from per-state step and turn moments, the transition matrix and the first
 * leg's state distribution. The StateModel overloads turn the model into those moments and
 * distributions and hand them to the span-based functions, which check counts and sizes first.
 * SwitchingSquaredDisplacements makes one pass up to the longest count, carrying the state
 * distribution p of the current leg and a per-state vector a that gathers each leg's weighted mean
 * step and is carried forward through the matrix, and records the running total as each requested
 * count is reached. ExpectedStateShares averages the state distribution over the legs, and
 * ExpectedPath weights each state's mean step by that average.
 */
#include "study/models/switching_theory.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ostrane::study {

namespace {

// Squared displacements allow 0 legs, whose total is 0; the shares need at least one leg, as they
// divide by the count.
void CheckLegs(std::int64_t legs, std::int64_t least) {
    if (legs < least) {
        throw std::invalid_argument(
            std::string("the number of legs must ")
                .append(least == 0 ? "not be negative" : "be at least " + std::to_string(least))
                .append(" (it is ")
                .append(std::to_string(legs))
                .append(")"));
    }
}

void CheckSizes(std::size_t states, std::span<const long double> transitions,
                std::span<const long double> initial) {
    // Only the sizes are checked here; whether the entries form distributions is not.
    if (states < 1 || transitions.size() != states * states || initial.size() != states) {
        throw std::invalid_argument("a transition matrix of " + std::to_string(transitions.size()) +
                                    " entries and an initial distribution of " +
                                    std::to_string(initial.size()) + " for " +
                                    std::to_string(states) + " states");
    }
}

// row . matrix, for a row vector over the states.
void NextLeg(std::span<const long double> row, std::span<const long double> matrix,
             std::span<long double> next) {
    // n is taken from the row, so the matrix must hold n x n entries row by row; next must be a
    // separate buffer from row, which is why callers swap vectors.
    const std::size_t n = row.size();
    for (std::size_t j = 0; j < n; ++j) {
        long double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += row[i] * matrix[i * n + j];
        }
        next[j] = sum;
    }
}

}  // namespace

// One entry per state, in the model's order, so index s lines up with row s of the matrix and
// entry s of the initial distribution.
std::vector<StateMoments> MomentsOfStates(const StateModel& model) {
    std::vector<StateMoments> moments;
    for (const BehaviouralState& state : model.states) {
        moments.push_back({StepMomentsOf(state.steps.lengths, state.steps.mean),
                           ContinuousTurnMoments(state.turns, state.turnParameter)});
    }
    return moments;
}

long double SwitchingSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                         const StateModel& model) {
    // Going through TransitionMatrix and InitialDistribution divides each row by its sum and turns
    // an empty initial into the stationary distribution.
    const std::vector<StateMoments> moments = MomentsOfStates(model);
    return SwitchingSquaredDisplacement(algo, legs, moments, TransitionMatrix(model),
                                        InitialDistribution(model));
}

long double SwitchingSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                         std::span<const StateMoments> states,
                                         std::span<const long double> transitions,
                                         std::span<const long double> initial) {
    const std::int64_t counts[] = {legs};
    return SwitchingSquaredDisplacements(algo, counts, states, transitions, initial)[0];
}

std::vector<long double> SwitchingSquaredDisplacements(TurnAlgorithm algo,
                                                       std::span<const std::int64_t> legs,
                                                       std::span<const StateMoments> states,
                                                       std::span<const long double> transitions,
                                                       std::span<const long double> initial) {
    // Every count is checked before any work, and the pass runs to the longest of them.
    std::int64_t longest = 0;
    for (const std::int64_t count : legs) {
        CheckLegs(count, 0);
        longest = std::max(longest, count);
    }
    const std::size_t n = states.size();
    CheckSizes(n, transitions, initial);
    std::vector<long double> results(legs.size());
    // With one state there is no switching, so each count goes to ExpectedSquaredDisplacement with
    // that state's moments.
    if (n == 1) {
        for (std::size_t i = 0; i < legs.size(); ++i) {
            results[i] =
                ExpectedSquaredDisplacement(algo, legs[i], states[0].steps, states[0].turns);
        }
        return results;
    }
    const long double rho = RandomHeadingResultant();
    // weight: what a leg's own cosine factor is under the directional and random rules; under
    // the ahead bias the cosine is a turn's, applied as each leg begins.
    std::vector<long double> mean(n);
    std::vector<long double> weighted(n);
    for (std::size_t s = 0; s < n; ++s) {
        mean[s] = states[s].steps.mean;
        // Under the ahead bias the factor is 1 here, because the turn's cosine is applied to b as
        // each leg begins.
        const long double factor = algo == TurnAlgorithm::RandomTurn        ? rho
                                   : algo == TurnAlgorithm::DirectionalBias ? states[s].turns.c
                                                                            : 1;
        weighted[s] = mean[s] * factor;
    }
    // p starts as the first leg's distribution, and a starts at zero because no leg precedes the
    // first.
    std::vector<long double> p(initial.begin(), initial.end());
    std::vector<long double> a(n);  // a_(k-1), then a_k
    std::vector<long double> b(n);
    std::vector<long double> next(n);
    long double total = 0;
    // The counts in rising order, each taken as the pass reaches it.
    std::vector<std::size_t> order(legs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t i, std::size_t j) { return legs[i] < legs[j]; });
    std::size_t reported = 0;
    const auto report = [&](std::int64_t k) {
        for (; reported < order.size() && legs[order[reported]] == k; ++reported) {
            results[order[reported]] = total;
        }
    };
    // Any count of 0 takes the total of 0 before the first leg.
    report(0);
    // The squared sum of legs expands into each leg's squared length (leg) and twice each leg's
    // product with every earlier leg (cross). At k = 1, a is all zero, so cross is 0 and the total
    // is the first leg's mean square under the initial distribution.
    for (std::int64_t k = 1; k <= longest; ++k) {
        NextLeg(a, transitions, b);
        long double leg = 0;
        long double cross = 0;
        for (std::size_t s = 0; s < n; ++s) {
            if (algo == TurnAlgorithm::AheadBias) {
                b[s] *= states[s].turns.c;
            }
            leg += p[s] * states[s].steps.meanSquare;
            cross += b[s] * weighted[s];
            // Updated after b is used, adding this leg's own weighted mean step for the legs that
            // follow.
            a[s] = b[s] + p[s] * weighted[s];
        }
        total += leg + 2 * cross;
        report(k);
        // Advanced after reporting, so p becomes the distribution of leg k + 1.
        NextLeg(p, transitions, next);
        p.swap(next);
    }
    return results;
}

// Sums the state distribution over legs 1 to legs, then divides by the count. Two states, initial
// (1, 0), matrix [[0, 1], [1, 0]], 3 legs: p runs (1, 0), (0, 1), (1, 0), giving shares (2/3,
// 1/3).
std::vector<long double> ExpectedStateShares(std::int64_t legs,
                                             std::span<const long double> transitions,
                                             std::span<const long double> initial) {
    CheckLegs(legs, 1);
    const std::size_t n = initial.size();
    CheckSizes(n, transitions, initial);
    std::vector<long double> p(initial.begin(), initial.end());
    std::vector<long double> next(n);
    std::vector<long double> shares(n);
    for (std::int64_t k = 1; k <= legs; ++k) {
        for (std::size_t s = 0; s < n; ++s) {
            shares[s] += p[s];
        }
        NextLeg(p, transitions, next);
        p.swap(next);
    }
    for (long double& share : shares) {
        share /= legs;
    }
    return shares;
}

long double ExpectedPath(std::int64_t legs, const StateModel& model) {
    const std::vector<long double> shares =
        ExpectedStateShares(legs, TransitionMatrix(model), InitialDistribution(model));
    // A share times legs is the expected number of legs spent in that state, so the mean step per
    // leg times legs is the expected path.
    long double perLeg = 0;
    for (std::size_t s = 0; s < shares.size(); ++s) {
        perLeg += shares[s] * model.states[s].steps.mean;
    }
    return perLeg * legs;
}

}  // namespace ostrane::study
