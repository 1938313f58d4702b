// The theory of walks that switch between behavioural states: one state is the single model's
// closed form to the bit; several are checked against their defining sums, summed over every path
// of states and, for longer tracks, pair of legs by pair of legs in quad precision; and against
// tracks swum here leg by leg.
#include "study/models/switching_theory.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/models/behavioural_states.h"
#include "study/models/theory.h"

namespace ostrane::study {
namespace {

// Every theory test below loops over all three turn rules, so each rule's branch of the sums is
// exercised for each chain.
constexpr TurnAlgorithm kRules[] = {TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias,
                                    TurnAlgorithm::RandomTurn};

// Gives the short name shown in trace messages; any rule other than the ahead and directional
// biases reads as "random".
const char* RuleName(TurnAlgorithm algo) {
    return algo == TurnAlgorithm::AheadBias         ? "ahead"
           : algo == TurnAlgorithm::DirectionalBias ? "directional"
                                                    : "random";
}

// Builds a state with an empty name from its step model and shape, its mean step, its turn model
// and that model's parameter, in the order of the braced initialiser.
BehaviouralState State(StepModel steps, double shape, double mean, TurnModel turns,
                       double parameter) {
    return {"", {{steps, shape}, mean}, turns, parameter};
}

// A chain with its states' moments, as the tests give them.
struct Chain {
    // Names the chain in each SCOPED_TRACE.
    const char* what;
    std::vector<StateMoments> states;
    // Flattened row by row: entry i * n + j is the chance of moving from state i to state j, which
    // is how PathSum, PairSum and the theory read it; each row given here sums to 1.
    std::vector<long double> transitions;
    // The distribution of the first leg's state, one entry per state.
    std::vector<long double> initial;
};

// Step moments are the mean and mean square of a leg; the turn moments take c as their first
// member and 1 - c as their second, and the sums here read only c. For example Moments(25, 25 * 25
// * 2.25L, 0.24L) is a mean step of 25 with mean square 1406.25.
StateMoments Moments(long double mean, long double meanSquare, long double c) {
    return {{mean, meanSquare}, {c, 1 - c}};
}

// Chains that a recursion over legs could get wrong: the states' cosines differ, so the order of
// the factors matters; a nearly absorbing state; a periodic chain, where the distribution of
// states never settles; a first leg that is not stationary; a state of straight legs (c = 1) and
// one of no turn memory at all (c = 0).
std::vector<Chain> Chains() {
    // The first chain's initial (1/3, 2/3) is its stationary distribution, since 1/3 · 0.1 = 2/3 ·
    // 0.05; the others start off their stationary one or have none that the chain settles to.
    return {
        {"two states",
         {Moments(25, 25 * 25 * 2.25L, 0.24L), Moments(300, 300 * 300 * 1.4L, 0.7L)},
         {0.9L, 0.1L, 0.05L, 0.95L},
         {1.0L / 3, 2.0L / 3}},
        {"a nearly absorbing state",
         {Moments(2, 5, 0.9L), Moments(40, 1700, 0.3L)},
         {1 - 1e-9L, 1e-9L, 0.4L, 0.6L},
         {0.5L, 0.5L}},
        {"a periodic chain of two",
         {Moments(1, 1, 0.95L), Moments(10, 150, 0.1L)},
         {0, 1, 1, 0},
         {1, 0}},
        {"three states, first leg given",
         {Moments(3, 10, 0.5L), Moments(7, 60, 0.8L), Moments(1, 2, 0.05L)},
         {0.6L, 0.3L, 0.1L, 0.2L, 0.7L, 0.1L, 0.25L, 0.25L, 0.5L},
         {0.1L, 0.2L, 0.7L}},
        {"a periodic cycle of three",
         {Moments(3, 10, 1), Moments(7, 60, 0.8L), Moments(1, 2, 0)},
         {0, 1, 0, 0, 0, 1, 1, 0, 0},
         {0.2L, 0.3L, 0.5L}},
    };
}

// sum over every path of states of its probability times its E[R^2], each pair of legs by its
// definition.
long double PathSum(TurnAlgorithm algo, const Chain& chain, int legs) {
    // n is the number of states, and the base of the counter that path becomes below.
    const std::size_t n = chain.states.size();
    // Under the random rule each heading is drawn afresh, so two legs' headings are independent
    // and their cosine's expectation is this resultant squared.
    const long double rho = RandomHeadingResultant();
    // One state index per leg, starting with every leg in state 0; the callers always pass at
    // least one leg, since path[0] is read on the first pass.
    std::vector<std::size_t> path(legs);
    long double total = 0;
    // Visits every one of the n^legs paths once: 1024 for two states at 10 legs, 2187 for three
    // states at 7.
    for (;;) {
        // The path's probability is its first state's initial chance times each transition along
        // it.
        long double probability = chain.initial[path[0]];
        for (int k = 1; k < legs; ++k) {
            probability *= chain.transitions[path[k - 1] * n + path[k]];
        }
        long double square = 0;
        // Each path's E[R^2] is the sum of every leg's mean square plus twice, for every pair j <
        // k, the product of the two mean steps and the expected cosine between their headings.
        for (int k = 0; k < legs; ++k) {
            const StateMoments& s = chain.states[path[k]];
            square += s.steps.meanSquare;
            for (int j = 0; j < k; ++j) {
                const StateMoments& r = chain.states[path[j]];
                long double cosine = 1;
                switch (algo) {
                    // The ahead bias turns before each leg by that leg's state, so headings j and
                    // k differ by the turns of legs j+1 to k, and the cosine is the product of
                    // those states' c.
                    case TurnAlgorithm::AheadBias:
                        for (int m = j + 1; m <= k; ++m) {
                            cosine *= chain.states[path[m]].turns.c;
                        }
                        break;
                    case TurnAlgorithm::DirectionalBias:
                        // Under the directional bias each heading is the bias plus its own leg's
                        // turn, so only the two legs' own c enter.
                        cosine = r.turns.c * s.turns.c;
                        break;
                    case TurnAlgorithm::RandomTurn:
                        cosine = rho * rho;
                        break;
                }
                square += 2 * r.steps.mean * s.steps.mean * cosine;
            }
        }
        total += probability * square;
        // Counts path up by one, carrying into later legs: with two states, (1, 1, 0) steps to (0,
        // 0, 1).
        int k = 0;
        while (k < legs && ++path[k] == n) {
            path[k++] = 0;
        }
        // The carry ran past the last leg, so every path has been summed.
        if (k == legs) {
            return total;
        }
    }
}

// Calls the theory's overload on moments, transitions and initial distribution, as every
// chain-based test compares against.
long double Theory(TurnAlgorithm algo, const Chain& chain, std::int64_t legs) {
    return SwitchingSquaredDisplacement(algo, legs, chain.states, chain.transitions, chain.initial);
}

// The bound is relative to |expected|, so an expected value of 0 passes only an exact match.
void ExpectRelativelyNear(long double actual, long double expected, long double tolerance) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
        << "actual " << static_cast<double>(actual) << ", expected "
        << static_cast<double>(expected) << ", relative "
        << static_cast<double>((actual - expected) / expected);
}

TEST(SwitchingTheoryTest, MeetsTheSumOverEveryPathOfStates) {
    for (const Chain& chain : Chains()) {
        for (const TurnAlgorithm algo : kRules) {
            // Caps the legs at 10 for two states and 7 for three, keeping the enumeration to a few
            // thousand paths.
            const int most = chain.states.size() == 2 ? 10 : 7;
            for (int legs = 1; legs <= most; ++legs) {
                SCOPED_TRACE(testing::Message()
                             << chain.what << ", " << RuleName(algo) << ", " << legs << " legs");
                // 64 units in the last place of long double leave room for the two sums' different
                // orders of rounding.
                ExpectRelativelyNear(Theory(algo, chain, legs), PathSum(algo, chain, legs),
                                     64 * LDBL_EPSILON);
            }
        }
    }
}

// sum_k p_k . m2 + 2 sum_(j<k) E[m1(s_j) m1(s_k) cos], each pair of legs (j, k) on its own:
// the ahead bias carries p_j diag(m1) through (P diag(c))^(k - j), the other rules p_j diag(g)
// through P^(k - j). In quad precision, O(n^2 N^2).
long double PairSum(TurnAlgorithm algo, const Chain& chain, int legs) {
    const std::size_t n = chain.states.size();
    // Quad precision so that this reference's own rounding stays well below the long double
    // theory's tolerance.
    const __float128 rho = RandomHeadingResultant();
    // The factor each leg's mean step brings to a cross term: ahead, the mean alone, since its
    // cosines are carried by step; directional, the mean times its state's c; random, the mean
    // times the resultant.
    const auto weight = [&](std::size_t s) -> __float128 {
        const __float128 mean = chain.states[s].steps.mean;
        return algo == TurnAlgorithm::AheadBias         ? mean
               : algo == TurnAlgorithm::DirectionalBias ? mean * chain.states[s].turns.c
                                                        : mean * rho;
    };
    // Moves a row vector one leg along the chain, v P; with turn set it then scales each entry by
    // the c of the state arrived in, giving v P diag(c).
    const auto step = [&](const std::vector<__float128>& v, bool turn) {
        std::vector<__float128> next(n);
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t i = 0; i < n; ++i) {
                next[j] += v[i] * static_cast<__float128>(chain.transitions[i * n + j]);
            }
            if (turn) {
                next[j] *= chain.states[j].turns.c;
            }
        }
        return next;
    };
    // p is the distribution of leg j's state, starting from the initial distribution.
    std::vector<__float128> p(chain.initial.begin(), chain.initial.end());
    __float128 total = 0;
    // For each leg j, adds its mean square, then its cross terms with each later leg k: carried
    // holds p_j diag(weight) stepped k - j times, and its dot product with the weights at leg k is
    // that pair's expectation.
    for (int j = 1; j <= legs; ++j) {
        std::vector<__float128> carried(n);
        for (std::size_t s = 0; s < n; ++s) {
            total += p[s] * static_cast<__float128>(chain.states[s].steps.meanSquare);
            carried[s] = p[s] * weight(s);
        }
        for (int k = j + 1; k <= legs; ++k) {
            carried = step(carried, algo == TurnAlgorithm::AheadBias);
            for (std::size_t s = 0; s < n; ++s) {
                total += 2 * carried[s] * weight(s);
            }
        }
        // Steps p without turns, so it becomes leg j + 1's distribution.
        p = step(p, false);
    }
    return static_cast<long double>(total);
}

TEST(SwitchingTheoryTest, MeetsTheSumOverEveryPairOfLegs) {
    for (const Chain& chain : Chains()) {
        for (const TurnAlgorithm algo : kRules) {
            // 400 legs takes about 80,000 vector steps per chain and rule, far past what the path
            // enumeration reaches.
            for (const int legs : {11, 97, 400}) {
                SCOPED_TRACE(testing::Message()
                             << chain.what << ", " << RuleName(algo) << ", " << legs << " legs");
                const long double n = legs;
                // The tolerance grows with the leg count and the number of states: two states at
                // 400 legs allow 2400 units in the last place.
                ExpectRelativelyNear(Theory(algo, chain, legs), PairSum(algo, chain, legs),
                                     (chain.states.size() + 4) * n * LDBL_EPSILON);
            }
        }
    }
}

// A model of one state is the single model's closed form, bit for bit, whichever overload.
TEST(SwitchingTheoryTest, OneStateIsTheSingleModelsClosedForm) {
    // Covers a fixed step, a uniform range of zero, and each step and turn model, including a
    // wrapped Cauchy whose parameter is close to 1.
    const BehaviouralState states[] = {
        State(StepModel::Fixed, 0, 240, TurnModel::Uniform, 30),
        State(StepModel::Fixed, 0, 240, TurnModel::Uniform, 0),
        State(StepModel::Gamma, 0.8, 25, TurnModel::VonMises, 1.8),
        State(StepModel::Weibull, 1.5, 60, TurnModel::WrappedCauchy, 0.999),
        State(StepModel::Lognormal, 0.5, 3, TurnModel::WrappedNormal, 0.2),
    };
    for (const BehaviouralState& state : states) {
        for (const TurnAlgorithm algo : kRules) {
            // Includes zero legs and a long track, so both ends of the closed form meet the
            // recursion exactly.
            for (const std::int64_t legs : {0, 1, 2, 360, 100000}) {
                SCOPED_TRACE(testing::Message()
                             << StepLengthsText(state.steps.lengths) << ", "
                             << TurnModelName(state.turns) << " " << state.turnParameter << ", "
                             << RuleName(algo) << ", " << legs << " legs");
                // One state whose only transition, staying put, has chance 1, and an empty initial
                // distribution.
                const StateModel model{{state}, {{1}}, {}};
                const long double single = ExpectedSquaredDisplacement(
                    algo, legs, StepMomentsOf(state.steps.lengths, state.steps.mean),
                    ContinuousTurnMoments(state.turns, state.turnParameter));
                // Exact equality: the switching theory with one state must give the single model's
                // value to the bit.
                EXPECT_EQ(SwitchingSquaredDisplacement(algo, legs, model), single);
            }
        }
    }
}

// Copies of one state, however the chain moves between them, are the one state's walk: the
// recursion against the closed form, far past where the pair sum can go.
TEST(SwitchingTheoryTest, CopiesOfOneStateAreThatStatesWalk) {
    // A mean step of 2.5 with mean square 1.25 times its square, and the turn cosine given by
    // TurnCosineMean(20).
    const StateMoments state = Moments(2.5L, 2.5L * 2.5L * 1.25L, TurnCosineMean(20));
    const struct {
        const char* what;
        std::vector<long double> transitions;
        std::vector<long double> initial;
    } cases[] = {
        {"two, mixing", {0.3L, 0.7L, 0.6L, 0.4L}, {0.5L, 0.5L}},
        {"two, periodic", {0, 1, 1, 0}, {1, 0}},
        {"three, nearly absorbing",
         {1 - 2e-12L, 1e-12L, 1e-12L, 0.2L, 0.5L, 0.3L, 0, 0, 1},
         {0.9L, 0.05L, 0.05L}},
    };
    for (const auto& c : cases) {
        // n identical copies, so whichever state the chain is in, every leg has the same moments.
        const std::vector<StateMoments> states(c.initial.size(), state);
        for (const TurnAlgorithm algo : kRules) {
            // 200,000 legs reaches far past what PairSum could check in reasonable time.
            for (const std::int64_t legs : {1, 7, 1000, 200000}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", " << RuleName(algo) << ", " << legs << " legs");
                const long double n = legs;
                ExpectRelativelyNear(
                    SwitchingSquaredDisplacement(algo, legs, states, c.transitions, c.initial),
                    ExpectedSquaredDisplacement(algo, legs, state.steps, state.turns),
                    (states.size() + 4) * n * LDBL_EPSILON);
            }
        }
    }
}

// Several leg counts in one pass, in any order and repeated, are each the value of its own call.
TEST(SwitchingTheoryTest, ManyLegCountsInOnePassAreEachOnItsOwn) {
    // Unsorted, with 7 given twice and a zero, so the single pass must hand back each count's
    // value in its own place.
    const std::vector<std::int64_t> legs = {360, 0, 7, 1000, 7, 1, 999};
    for (const Chain& chain : Chains()) {
        for (const TurnAlgorithm algo : kRules) {
            SCOPED_TRACE(testing::Message() << chain.what << ", " << RuleName(algo));
            const std::vector<long double> together = SwitchingSquaredDisplacements(
                algo, legs, chain.states, chain.transitions, chain.initial);
            ASSERT_EQ(together.size(), legs.size());
            for (std::size_t i = 0; i < legs.size(); ++i) {
                // Exact equality with a separate call for that count alone.
                EXPECT_EQ(together[i], Theory(algo, chain, legs[i])) << legs[i] << " legs";
            }
        }
    }
}

TEST(SwitchingTheoryTest, RefusesBadInput) {
    const std::vector<StateMoments> states(2, Moments(1, 1, 0.5L));
    const std::vector<long double> transitions = {0.5L, 0.5L, 0.5L, 0.5L};
    const std::vector<long double> initial = {0.5L, 0.5L};
    // Returns the invalid_argument's message, or "accepted" if the call returns; any other
    // exception escapes to fail the test.
    const auto message = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "accepted";
    };
    EXPECT_EQ(message([&] {
                  SwitchingSquaredDisplacement(TurnAlgorithm::AheadBias, -1, states, transitions,
                                               initial);
              }),
              "the number of legs must not be negative (it is -1)");
    // The shares need at least one leg, while the displacement above accepts zero and refuses only
    // a negative count.
    EXPECT_EQ(message([&] { ExpectedStateShares(0, transitions, initial); }),
              "the number of legs must be at least 1 (it is 0)");
    EXPECT_EQ(message([&] {
                  // Three transition entries cannot fill a 2 by 2 matrix; the message names both
                  // sizes and the state count.
                  SwitchingSquaredDisplacement(TurnAlgorithm::AheadBias, 3, states,
                                               std::vector<long double>(3, 0.5L), initial);
              }),
              "a transition matrix of 3 entries and an initial distribution of 2 for 2 states");
}

TEST(ExpectedStateSharesTest, CountTheLegsInEachState) {
    const struct {
        const char* what;
        std::int64_t legs;
        std::vector<long double> transitions;
        std::vector<long double> initial;
        std::vector<long double> expected;
    } cases[] = {
        // Alternating from the first state: three legs of five in it, two in the other.
        {"periodic", 5, {0, 1, 1, 0}, {1, 0}, {0.6L, 0.4L}},
        {"stationary", 1000, {0.9L, 0.1L, 0.2L, 0.8L}, {2.0L / 3, 1.0L / 3}, {2.0L / 3, 1.0L / 3}},
        // p_k = (0.5^(k-1), 1 - 0.5^(k-1)): the first state's share is (2 - 0.5^3) / 4.
        {"draining", 4, {0.5L, 0.5L, 0, 1}, {1, 0}, {1.875L / 4, 2.125L / 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<long double> shares =
            ExpectedStateShares(c.legs, c.transitions, c.initial);
        ASSERT_EQ(shares.size(), c.expected.size());
        for (std::size_t s = 0; s < shares.size(); ++s) {
            // Compared in double to 1e-15, as the expected shares are given only to long double
            // rounding.
            EXPECT_NEAR(static_cast<double>(shares[s]), static_cast<double>(c.expected[s]), 1e-15)
                << "state " << s + 1;
        }
    }
}

// Tracks swum leg by leg here, each state's steps and turns by the standard library's own
// samplers, meet the theory within four standard errors at a fixed seed: a check of what the
// defining sums assume (which state's turn comes before a leg, and that headings k legs apart
// under the ahead bias carry the cosines of the states between them).
struct SwumModel {
    const char* what;
    TurnAlgorithm algo;
    StateModel model;
    std::int64_t legs;
};

void PrintTo(const SwumModel& swum, std::ostream* out) {
    *out << swum.what;
}

class SwitchingSwimTest : public testing::TestWithParam<SwumModel> {};

TEST_P(SwitchingSwimTest, MeanSquareMeetsTheTheory) {
    const SwumModel& swum = GetParam();
    const StateModel& model = swum.model;
    const std::size_t n = model.states.size();
    const std::vector<long double> transitions = TransitionMatrix(model);
    const std::vector<long double> initial = InitialDistribution(model);
    // A fixed seed, so the four-standard-error check draws the same tracks on every run.
    std::mt19937_64 rng(27182818);
    std::uniform_real_distribution<double> unit(0, 1);
    // A heading in thousandths of a radian from 0 to 6.282, used for each track's first heading
    // and for every leg under the random rule.
    std::uniform_int_distribution<int> heading(0, 6282);
    // Draws a state by walking a row's cumulative chances; the last state takes whatever remains,
    // so a row summing to slightly under 1 cannot run off its end.
    const auto pick = [&](const long double* row) {
        const double u = unit(rng);
        long double below = 0;
        for (std::size_t s = 0; s + 1 < n; ++s) {
            below += row[s];
            if (u < below) {
                return s;
            }
        }
        return n - 1;
    };
    // Gamma uses scale mean / shape so that its mean is the state's mean; exponential uses rate 1
    // / mean; every other model falls to the fixed step, so the models below use only fixed, gamma
    // and exponential steps.
    const auto stepOf = [&](const BehaviouralState& state) {
        const StepLengths& lengths = state.steps.lengths;
        const double mean = state.steps.mean;
        switch (lengths.model) {
            case StepModel::Gamma:
                return std::gamma_distribution<double>(lengths.shape, mean / lengths.shape)(rng);
            case StepModel::Exponential:
                return std::exponential_distribution<double>(1 / mean)(rng);
            default:
                return mean;
        }
    };
    const auto turnOf = [&](const BehaviouralState& state) {
        const double p = state.turnParameter;
        switch (state.turns) {
            // With p as the resultant, (1 - p) / (1 + p) times the tangent of a uniform angle
            // gives the half-angle's tangent.
            case TurnModel::WrappedCauchy:
                // The inverse of its distribution function.
                return 2 * std::atan((1 - p) / (1 + p) *
                                     std::tan(std::numbers::pi * (unit(rng) - 0.5)));
            case TurnModel::WrappedNormal:
                // Left unwrapped, since the turn enters only through sine and cosine.
                return std::normal_distribution<double>(0, p)(rng);
            default: {
                // A whole number of hundredths of pi from 0 to range - 1, with a random sign; a
                // parameter below 1 is raised to 1, so a range of 0 never turns.
                const int range = std::max(static_cast<int>(p), 1);
                const int r = std::uniform_int_distribution<int>(0, range - 1)(rng);
                return (unit(rng) < 0.5 ? -1 : 1) * r * std::numbers::pi / 100;
            }
        }
    };
    constexpr int kTracks = 20000;
    // The directional rule sets each heading to this bias plus the leg's own turn rather than
    // adding the turn to the last heading.
    constexpr double kBias = 0.7;
    double sum = 0;
    double sumSquares = 0;
    for (int t = 0; t < kTracks; ++t) {
        std::size_t s = pick(initial.data());
        double h = heading(rng) / 1000.0;
        double x = 0;
        double y = 0;
        for (std::int64_t k = 0; k < swum.legs; ++k) {
            // The first leg keeps the state drawn from the initial distribution; each later leg
            // moves along the chain first, so the turn below is the new state's, as the theory
            // assumes.
            if (k > 0) {
                s = pick(&transitions[s * n]);
            }
            switch (swum.algo) {
                case TurnAlgorithm::AheadBias:
                    h += turnOf(model.states[s]);
                    break;
                case TurnAlgorithm::DirectionalBias:
                    h = kBias + turnOf(model.states[s]);
                    break;
                case TurnAlgorithm::RandomTurn:
                    h = heading(rng) / 1000.0;
                    break;
            }
            const double step = stepOf(model.states[s]);
            // x takes the sine and y the cosine, with headings measured from the y axis.
            x += step * std::sin(h);
            y += step * std::cos(h);
        }
        const double square = x * x + y * y;
        sum += square;
        sumSquares += square * square;
    }
    const double mean = sum / kTracks;
    // The spread of the squares about their mean divided by kTracks - 1, which is the sample
    // variance over kTracks: the standard error of the mean square.
    const double error = std::sqrt((sumSquares / kTracks - mean * mean) / (kTracks - 1));
    const double theory =
        static_cast<double>(SwitchingSquaredDisplacement(swum.algo, swum.legs, model));
    EXPECT_NEAR(mean, theory, 4 * error) << "theory " << theory << ", standard error " << error;
}

// Two states of wrapped Cauchy turns that differ in their concentration and in the gamma shape and
// mean of their steps.
StateModel Encamped() {
    return {{State(StepModel::Gamma, 0.8, 2, TurnModel::WrappedCauchy, 0.1),
             State(StepModel::Gamma, 3, 20, TurnModel::WrappedCauchy, 0.85)},
            {{0.8, 0.2}, {0.1, 0.9}},
            {}};
}

// The third state's steps are gamma of shape 4, which stepOf can draw.
StateModel ThreeStates() {
    return {{State(StepModel::Fixed, 0, 0.5, TurnModel::Uniform, 80),
             State(StepModel::Exponential, 0, 6, TurnModel::WrappedNormal, 0.6),
             State(StepModel::Gamma, 4, 25, TurnModel::WrappedNormal, 0.15)},
            {{0.7, 0.2, 0.1}, {0.15, 0.7, 0.15}, {0.05, 0.25, 0.7}},
            {}};
}

// Starts every track in the first state, where it stays 1000 legs on average.
StateModel NearlyAbsorbing() {
    return {{State(StepModel::Fixed, 0, 1, TurnModel::Uniform, 20),
             State(StepModel::Gamma, 2, 10, TurnModel::WrappedCauchy, 0.3)},
            {{0.999, 0.001}, {0.02, 0.98}},
            {{1, 0}}};
}

// A deterministic cycle from state 1 to 2 to 3 and back, with each state's chance spread over the
// initial distribution's default.
StateModel Alternating() {
    return {{State(StepModel::Fixed, 0, 1, TurnModel::WrappedNormal, 0.1),
             State(StepModel::Exponential, 0, 5, TurnModel::WrappedCauchy, 0.2),
             State(StepModel::Fixed, 0, 3, TurnModel::Uniform, 50)},
            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
            {}};
}

// Leg counts differ by case: longer for the nearly absorbing chain, so its tracks see some
// switches, and shorter for the random rule.
INSTANTIATE_TEST_SUITE_P(
    Models, SwitchingSwimTest,
    testing::Values(
        SwumModel{"two states, ahead", TurnAlgorithm::AheadBias, Encamped(), 60},
        SwumModel{"two states, directional", TurnAlgorithm::DirectionalBias, Encamped(), 60},
        SwumModel{"three states, ahead", TurnAlgorithm::AheadBias, ThreeStates(), 80},
        SwumModel{"three states, directional", TurnAlgorithm::DirectionalBias, ThreeStates(), 80},
        SwumModel{"nearly absorbing, ahead", TurnAlgorithm::AheadBias, NearlyAbsorbing(), 100},
        SwumModel{"periodic, ahead", TurnAlgorithm::AheadBias, Alternating(), 45},
        SwumModel{"periodic, directional", TurnAlgorithm::DirectionalBias, Alternating(), 45},
        SwumModel{"three states, random", TurnAlgorithm::RandomTurn, ThreeStates(), 30}),
    [](const testing::TestParamInfo<SwumModel>& info) {
        // Test names allow only letters, digits and underscores, so "two states, ahead" becomes
        // "two_states__ahead".
        std::string name = info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
}  // namespace ostrane::study
