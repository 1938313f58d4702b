// The exact mean square of a track's net displacement when the walk switches between behavioural
// states by a Markov chain (behavioural_states.h), to set beside the swum DMG.
//
// Leg k is swum in state s_k, with step moments m1(s), m2(s) and turning mean cosine c(s); s_1
// follows the initial distribution p_1 and p_(k+1) = p_k P. Given the states, steps and turns are
// independent and turns symmetric, so
//   E[R^2] = sum_k E[m2(s_k)] + 2 sum_(j<k) E[m1(s_j) m1(s_k) E[cos(h_k - h_j) | states]],
// where the cosine between the headings of legs j < k averages
//   ahead bias:        c(s_(j+1)) c(s_(j+2)) ... c(s_k) (the turns between them),
//   directional bias:  c(s_j) c(s_k) (each heading about the bias on its own),
//   random rule:       rho^2, rho of the random rule's headings.
// Carrying over the states the vector a_k(s) = E[sum_(j<=k) m1(s_j) w_(j,k) ; s_k = s] (w_(j,k) the
// weight of the pair, with w_(k,k) = 1) gives each leg's cross terms from the one before, O(N^2)
// a leg:
//   ahead bias:        b_k = (a_(k-1) P) diag(c),  a_k = b_k + p_k diag(m1),
//   directional bias:  b_k = a_(k-1) P,            a_k = b_k + p_k diag(m1 c),  g = m1 c,
//   random rule:       as directional with g = m1 rho,
// and leg k adds p_k . m2 + 2 b_k . m1 (ahead) or p_k . m2 + 2 b_k . g (the others).
//
// Accuracy: every mean cosine of the turning models is at least 0, so every term is a sum of
// products of terms that are not negative: nothing cancels, and the result is within about
// (N + 4) n epsilon (extended precision) relative of the exact value for n legs. One state is
// today's closed form for a single model, to the bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "study/models/behavioural_states.h"
#include "study/models/theory.h"
#include "study/models/window_walk.h"

namespace ostrane::study {

// What the theory needs of one state.
struct StateMoments {
    StepMoments steps;
    TurnMoments turns;
};

// Each state's step moments (from its own mean step) and turning mean cosine.
std::vector<StateMoments> MomentsOfStates(const StateModel& model);

// E[R^2] in square metres after `legs` legs of a model that CheckStateModel passes. Throws
// std::invalid_argument when legs < 0.
long double SwitchingSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                         const StateModel& model);

// The same from the states' moments, the transition matrix (row by row, each row summing to 1)
// and the first leg's distribution.
long double SwitchingSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                         std::span<const StateMoments> states,
                                         std::span<const long double> transitions,
                                         std::span<const long double> initial);

// The same after each of `legs`, in one pass over the longest: a study's soak times along the
// same tracks. Each is the value that the call for its legs alone gives, to the bit.
std::vector<long double> SwitchingSquaredDisplacements(TurnAlgorithm algo,
                                                       std::span<const std::int64_t> legs,
                                                       std::span<const StateMoments> states,
                                                       std::span<const long double> transitions,
                                                       std::span<const long double> initial);

// The expected share of `legs` legs swum in each state: (p_1 + ... + p_n) / n. Throws
// std::invalid_argument when legs < 1.
std::vector<long double> ExpectedStateShares(std::int64_t legs,
                                             std::span<const long double> transitions,
                                             std::span<const long double> initial);

// The expected length in metres of the first `legs` legs of a model that CheckStateModel passes:
// legs x the sum over states of their expected shares and mean steps, the path over which its DMG
// is taken. Throws std::invalid_argument when legs < 1.
long double ExpectedPath(std::int64_t legs, const StateModel& model);

}  // namespace ostrane::study
