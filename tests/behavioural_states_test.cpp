// Behavioural states: the checks of a model, the gamma parameterisations the fitting packages
// report, and the chain's stationary distribution against closed forms, for nearly absorbing,
// nearly decomposable, periodic and reducible chains.
#include "study/models/behavioural_states.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrane::study {
namespace {

// Runs the call and returns the message of a std::invalid_argument it throws, or "accepted" if it
// returns normally. Any other exception is not caught. Every check below compares the whole
// message, so rewording a refusal breaks its test.
std::string Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "accepted";
}

// Builds a BehaviouralState by aggregate initialisation in field order: name, step lengths as
// {{model, shape}, mean}, turn model, turn parameter.
BehaviouralState State(std::string name, StepModel steps, double shape, double mean,
                       TurnModel turns, double parameter) {
    return {std::move(name), {{steps, shape}, mean}, turns, parameter};
}

// A two-state model as a fitting package reports one: encamped and exploratory.
StateModel TwoStates() {
    // No initial distribution is set here, so the model relies on the chain's stationary
    // distribution; the last test checks that it comes out as a third and two thirds.
    StateModel model;
    model.states = {
        State("encamped", StepModel::Gamma, 0.8, 25, TurnModel::VonMises, 0.5),
        State("exploratory", StepModel::Gamma, 2.5, 300, TurnModel::WrappedCauchy, 0.7)};
    // Row i holds the probabilities of moving from state i to each state, so each row sums to 1.
    // States leave at 0.1 and 0.05, giving pi = (0.05, 0.1) / 0.15 = (1/3, 2/3).
    model.transitions = {{0.9, 0.1}, {0.05, 0.95}};
    return model;
}

// Each case changes a fresh two-state model and must pass CheckStateModel without a refusal.
// Together they mark the accepted edges: the state count, the row-sum tolerance, closed classes
// with an initial distribution, and a zero mean step.
TEST(StateModelTest, AcceptsModelsThatAreRightToTheirEdges) {
    const struct {
        const char* what;
        std::function<void(StateModel&)> change;
    } cases[] = {
        {"as fitted", [](StateModel&) {}},
        {"one state",
         [](StateModel& m) {
             m.states.resize(1);
             // A single state needs a 1 x 1 matrix whose only entry is 1.
             m.transitions = {{1}};
         }},
        {"eight states",
         [](StateModel& m) {
             // Eight is the upper bound given in the refusal below. Rows of 0.125 sum to exactly
             // 1.
             m.states.assign(8, m.states[0]);
             m.transitions.assign(8, std::vector<double>(8, 0.125));
         }},
        {"a row a little over 1",
         [](StateModel& m) {
             // Sums to 1.0000009, just inside the 0.000001 tolerance; 1.0000011 further down is
             // refused.
             m.transitions[0] = {0.9000009, 0.1};
         }},
        {"a row a little under 1",
         [](StateModel& m) {
             m.transitions[1] = {0.05, 0.9499991};
         }},
        {"an absorbing state with the initial distribution given",
         [](StateModel& m) {
             // The identity matrix has two closed classes. This passes only because an initial
             // distribution is given; the same matrix without one is refused.
             m.transitions = {{1, 0}, {0, 1}};
             m.initial = {0.25, 0.75};
         }},
        {"a transient state",
         [](StateModel& m) {
             // State 1 never stays put, leaving a zero on the diagonal.
             m.transitions[0] = {0, 1};
         }},
        {"a resting state of zero steps",
         [](StateModel& m) {
             // A Fixed model of parameter 0 with mean 0 sits on the lower edge of the 0 to 1000000
             // m range.
             m.states[0].steps = {{StepModel::Fixed, 0}, 0};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StateModel model = TwoStates();
        c.change(model);
        EXPECT_EQ(Refusal([&] { CheckStateModel(model); }), "accepted");
    }
}

// Messages name a state by its 1-based number, with its name in brackets when it has one, and a
// matrix row by its 1-based number.
TEST(StateModelTest, RefusesEachBadValueNamingItsStateOrRow) {
    const struct {
        std::function<void(StateModel&)> change;
        const char* message;
    } cases[] = {
        {[](StateModel& m) { m.states.clear(); }, "0 states: a model has from 1 to 8 states"},
        {[](StateModel& m) { m.states.assign(9, m.states[0]); },
         "9 states: a model has from 1 to 8 states"},
        {[](StateModel& m) { m.states[0].name = "rest\ning"; },
         "state 1: the name holds a control character (a tab, a line break or the "
         "like), which a table cannot show"},
        {[](StateModel& m) { m.states[1].steps.mean = -2; },
         "state 2 (exploratory): mean step -2 m is outside 0 to 1000000 m"},
        {[](StateModel& m) { m.states[1].steps.mean = NAN; },
         "state 2 (exploratory): mean step nan m is outside 0 to 1000000 m"},
        {[](StateModel& m) { m.states[0].steps.lengths.shape = 0.001; },
         "state 1 (encamped): gamma:0.001: the shape must be from 0.01 to 1000000"},
        {[](StateModel& m) {
             // With the name cleared, the bracketed name is dropped from the message. Rho 1 is
             // refused because the range excludes 1 itself.
             m.states[1].name.clear();
             m.states[1].turnParameter = 1;
         },
         "state 2: rho 1 is outside 0 to 1 (0 or more, below 1)"},
        {[](StateModel& m) { m.transitions.pop_back(); },
         "the transition matrix has 1 rows for 2 states"},
        {[](StateModel& m) {
             m.transitions[1] = {0.05, 0.9, 0.05};
         },
         "row 2 of the transition matrix has 3 entries for 2 states"},
        {[](StateModel& m) {
             // This row sums to exactly 1, so only the per-entry range check can refuse it.
             m.transitions[1] = {-0.05, 1.05};
         },
         "row 2 of the transition matrix: probability -0.05 is outside 0 to 1"},
        {[](StateModel& m) {
             // Sums to 0.98, well outside the tolerance.
             m.transitions[1] = {0.05, 0.93};
         },
         "row 2 of the transition matrix sums to 0.98, not 1 (within 0.000001)"},
        {[](StateModel& m) {
             m.transitions[0] = {0.9000011, 0.1};
         },
         "row 1 of the transition matrix sums to 1.0000011, not 1 (within 0.000001)"},
        {[](StateModel& m) { m.initial = {1}; },
         "the initial distribution has 1 entries for 2 states"},
        {[](StateModel& m) {
             m.initial = {0.5, 0.6};
         },
         "the initial distribution sums to 1.1, not 1 (within 0.000001)"},
        {[](StateModel& m) {
             // Without an initial distribution, the two closed classes of the identity leave no
             // single stationary distribution.
             m.transitions = {{1, 0}, {0, 1}};
         },
         "the chain has 2 closed classes of states (state 1 and state 2), which it never leaves "
         "once in them, so it has no single stationary distribution: give the initial "
         "distribution"},
    };
    for (const auto& c : cases) {
        // A fresh model for every case, so changes never accumulate.
        StateModel model = TwoStates();
        c.change(model);
        EXPECT_EQ(Refusal([&] { CheckStateModel(model); }), c.message);
    }
}

TEST(GammaStepsTest, TakeTheFittingPackagesParameters) {
    // The shape is (mean / sd)^2: 10 and 5 give 4, 12 and 24 give 0.25. The mean is kept as given.
    EXPECT_EQ(GammaStepsByMeanAndDeviation(10, 5), (StateSteps{{StepModel::Gamma, 4}, 10}));
    EXPECT_EQ(GammaStepsByMeanAndDeviation(12, 24), (StateSteps{{StepModel::Gamma, 0.25}, 12}));
    // (300 / 3000)^2 must equal 0.1 * 0.1 as computed in double, the lowest accepted shape.
    EXPECT_EQ(GammaStepsByMeanAndDeviation(300, 3000).lengths.shape, 0.1 * 0.1);
    // The mean is shape times scale: 2.5 * 120 = 300.
    EXPECT_EQ(GammaStepsByShapeAndScale(2.5, 120), (StateSteps{{StepModel::Gamma, 2.5}, 300}));
    const struct {
        std::function<void()> call;
        const char* message;
    } refused[] = {
        {[] { GammaStepsByMeanAndDeviation(0, 5); },
         "mean step 0 m is outside 0 to 1000000 m (above 0)"},
        {[] { GammaStepsByMeanAndDeviation(10, -1); },
         "step sd -1 m is outside 0 to 1000000 m (above 0)"},
        {[] { GammaStepsByMeanAndDeviation(10, 101); },
         "gamma steps of mean 10 m and sd 101 m have the shape (mean / sd)^2 0.00980296049406921, "
         "outside 0.01 to 1000000 (the sd must be from a thousandth of the mean to 10 times the "
         "mean)"},
        {[] { GammaStepsByShapeAndScale(0, 120); },
         "gamma:0: the shape must be from 0.01 to 1000000"},
        {[] { GammaStepsByShapeAndScale(2, 0); },
         "step scale 0 m is outside 0 to 1000000 m (above 0)"},
        {[] { GammaStepsByShapeAndScale(4, 300000); },
         "gamma steps of shape 4 and scale 3e+05 m have the mean step 1200000 m, above 1000000 m"},
    };
    // Each refused call must throw invalid_argument with exactly this message. Examples: (10 /
    // 101)^2 is about 0.0098, below 0.01, and 4 * 300000 = 1200000 is above the 1000000 m cap.
    for (const auto& c : refused) {
        EXPECT_EQ(Refusal(c.call), c.message);
    }
}

// Each model's mean from the parameters a fitting package reports, against its closed form.
TEST(FittedStepsTest, GiveTheModelsMean) {
    // Closed forms of the means. Weibull is scale * Gamma(1 + 1/shape), so 10 * sqrt(pi) / 2 = 5
    // sqrt(pi). Lognormal is exp(mu + sigma^2 / 2), so 1 + 0.125 gives exp(1.125). Exponential is
    // 1 / rate, so 0.25 gives 4.
    const struct {
        const char* what;
        StateSteps steps;
        StepLengths lengths;
        long double mean;
    } cases[] = {
        // Gamma(1 + 1/2) = sqrt(pi) / 2; Gamma(1 + 1) = 1; Gamma(1 + 1/3) = 0.8929795115692492.
        {"weibull 2, 10",
         WeibullStepsByShapeAndScale(2, 10),
         {StepModel::Weibull, 2},
         5 * std::sqrt(std::numbers::pi_v<long double>)},
        {"weibull 1, 7", WeibullStepsByShapeAndScale(1, 7), {StepModel::Weibull, 1}, 7},
        {"weibull 3, 100",
         WeibullStepsByShapeAndScale(3, 100),
         {StepModel::Weibull, 3},
         89.29795115692492112185643L},
        {"lognormal 1, 0.5",
         LognormalStepsByLocationAndScale(1, 0.5),
         {StepModel::Lognormal, 0.5},
         std::exp(1.125L)},
        {"lognormal -2, 0",
         LognormalStepsByLocationAndScale(-2, 0),
         {StepModel::Lognormal, 0},
         std::exp(-2.0L)},
        {"exponential 0.25", ExponentialStepsByRate(0.25), {StepModel::Exponential, 0}, 4},
        {"exponential 3", ExponentialStepsByRate(3), {StepModel::Exponential, 0}, 1.0L / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the model and its parameter. The exponential carries parameter 0, and the
        // lognormal carries sigma as its parameter.
        EXPECT_EQ(c.steps.lengths, c.lengths);
        // The mean rounded once to double, give or take the last bit of the closed form's own.
        EXPECT_NEAR(c.steps.mean, static_cast<double>(c.mean), 1e-15 * static_cast<double>(c.mean));
    }
    const struct {
        std::function<void()> call;
        const char* message;
    } refused[] = {
        {[] { WeibullStepsByShapeAndScale(0.005, 1); },
         "weibull:0.005: the shape must be from 0.01 to 1000000"},
        {[] { WeibullStepsByShapeAndScale(2, -1); },
         "step scale -1 m is outside 0 to 1000000 m (above 0)"},
        {[] { WeibullStepsByShapeAndScale(0.05, 1); },
         "weibull steps of shape 0.05 and scale 1 m have the mean step 2432902008176631808 m, "
         "above 1000000 m"},
        {[] { LognormalStepsByLocationAndScale(1, 10.5); },
         "lognormal:10.5: sigma must be from 0 to 10"},
        {[] { LognormalStepsByLocationAndScale(INFINITY, 1); },
         "lognormal steps of location inf and scale 1: the location must be a finite number"},
        {[] { ExponentialStepsByRate(1e-7); },
         "exponential steps of rate 1e-07 per m: the rate must be finite and at least 0.000001 (a "
         "mean step 1 / rate of at most 1000000 m)"},
        {[] { ExponentialStepsByRate(NAN); },
         "exponential steps of rate nan per m: the rate must be finite and at least 0.000001 (a "
         "mean step 1 / rate of at most 1000000 m)"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Refusal(c.call), c.message);
    }
}

TEST(TransitionMatrixTest, DividesEachRowByItsSum) {
    StateModel model = TwoStates();
    // Row 1 sums to 1.0000004. It is accepted by the tolerance, then divided exactly by its sum.
    model.transitions = {{0.9000004, 0.1}, {0.5, 0.5}};
    // The matrix comes back flattened row by row as n * n long doubles.
    const std::vector<long double> matrix = TransitionMatrix(model);
    // The sum is taken in long double from the two doubles, so each entry is the double divided by
    // that wider sum. Row 2 already sums to 1 and stays exactly 0.5.
    const long double sum = static_cast<long double>(0.9000004) + static_cast<long double>(0.1);
    EXPECT_EQ(matrix[0], 0.9000004 / sum);
    EXPECT_EQ(matrix[1], 0.1 / sum);
    EXPECT_EQ(matrix[2], 0.5L);
    EXPECT_EQ(matrix[3], 0.5L);
}

// Compares entry by entry with a tolerance relative to each expected value. An expected 0
// therefore demands an exact 0, and the ASSERT stops only this helper.
void ExpectDistribution(const std::vector<long double>& actual,
                        const std::vector<long double>& expected, long double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_LE(std::fabs(actual[i] - expected[i]), tolerance * expected[i])
            << "state " << i + 1 << ": " << static_cast<double>(actual[i]) << ", expected "
            << static_cast<double>(expected[i]);
    }
}

// Two states leave each other at rates a and b: pi = (b, a) / (a + b), which solving
// pi (I - P) = 0 by elimination would get from 1 - (1 - a), losing every digit of a tiny a.
TEST(StationaryDistributionTest, MeetsTheTwoStateClosedForm) {
    const struct {
        long double a;
        long double b;
    } cases[] = {
        {0.1L, 0.05L}, {1e-12L, 0.5L}, {1e-15L, 1e-13L}, {1, 1}, {1, 0.3L}, {0.999L, 1e-9L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "a " << static_cast<double>(c.a) << ", b " << static_cast<double>(c.b));
        // The matrix is row-major: state 1 stays with 1 - a and leaves with a. With a = 1e-12 and
        // b = 0.5, pi_2 is about 2e-12 and must still be right to within 4 LDBL_EPSILON relative.
        const std::vector<long double> matrix = {1 - c.a, c.a, c.b, 1 - c.b};
        ExpectDistribution(StationaryDistribution(matrix, 2),
                           {c.b / (c.a + c.b), c.a / (c.a + c.b)}, 4 * LDBL_EPSILON);
    }
}

// A birth-and-death chain of eight states balances each pair of neighbours:
// pi_(i+1) / pi_i = up_i / down_(i+1). With couplings of 1e-10 between its halves it is nearly
// decomposable, and with all its rates at 1 periodic.
TEST(StationaryDistributionTest, BalancesBirthAndDeathChains) {
    const struct {
        const char* what;
        std::vector<long double> up;    // from state i to i + 1
        std::vector<long double> down;  // from state i + 1 to i
    } cases[] = {
        {"smooth",
         {0.3L, 0.2L, 0.4L, 0.1L, 0.25L, 0.3L, 0.5L},
         {0.2L, 0.3L, 0.1L, 0.4L, 0.3L, 0.2L, 0.1L}},
        {"nearly decomposable",
         {0.3L, 0.2L, 0.4L, 1e-10L, 0.25L, 0.3L, 0.5L},
         {0.2L, 0.3L, 0.1L, 3e-10L, 0.3L, 0.2L, 0.1L}},
        {"periodic",
         {1, 0.5L, 0.5L, 0.5L, 0.5L, 0.5L, 0.5L},
         {0.5L, 0.5L, 0.5L, 0.5L, 0.5L, 0.5L, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr std::size_t n = 8;
        std::vector<long double> matrix(n * n);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // Only neighbours are joined: up sets entry (i, i + 1), down sets entry (i + 1, i).
            matrix[i * n + i + 1] = c.up[i];
            matrix[(i + 1) * n + i] = c.down[i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            long double leave = 0;
            for (std::size_t j = 0; j < n; ++j) {
                leave += j == i ? 0 : matrix[i * n + j];
            }
            // The diagonal takes whatever makes each row sum to 1. In the periodic case every
            // diagonal entry is 0, so the chain alternates between odd and even states.
            matrix[i * n + i] = 1 - leave;
        }
        // Starts pi_1 at 1 and multiplies along the chain by up_i / down_i, then normalises by the
        // total. The coupling pair in the nearly decomposable case gives a ratio of 1e-10 / 3e-10
        // = 1/3.
        std::vector<long double> expected(n, 1);
        long double total = 1;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            expected[i + 1] = expected[i] * c.up[i] / c.down[i];
            total += expected[i + 1];
        }
        for (long double& p : expected) {
            p /= total;
        }
        ExpectDistribution(StationaryDistribution(matrix, n), expected, 32 * LDBL_EPSILON);
    }
}

// Transient states get exactly 0. The stationary part comes from the closed class alone: in the
// transient first state case, flow from 2 to 3 is 0.8 pi_2 and from 3 to 2 is 0.6 pi_3, so pi_2 :
// pi_3 = 3 : 4, giving 3/7 and 4/7.
TEST(StationaryDistributionTest, GivesStatesOutsideTheClosedClassNothing) {
    const struct {
        const char* what;
        std::vector<long double> matrix;
        std::vector<long double> expected;
    } cases[] = {
        {"a cycle of three", {0, 1, 0, 0, 0, 1, 1, 0, 0}, {1.0L / 3, 1.0L / 3, 1.0L / 3}},
        {"a transient first state",
         {0.5L, 0.5L, 0, 0, 0.2L, 0.8L, 0, 0.6L, 0.4L},
         {0, 3.0L / 7, 4.0L / 7}},
        {"a transient last state",
         {0.5L, 0.5L, 0, 0.5L, 0.5L, 0, 0.1L, 0.1L, 0.8L},
         {0.5L, 0.5L, 0}},
        {"an absorbing state", {0.9L, 0.1L, 0, 1}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = c.expected.size();
        const std::vector<long double> actual = StationaryDistribution(c.matrix, n);
        for (std::size_t i = 0; i < n; ++i) {
            // An absolute tolerance, since relative checks against the expected zeros could never
            // pass. The comparison is made after rounding to double.
            EXPECT_NEAR(static_cast<double>(actual[i]), static_cast<double>(c.expected[i]), 1e-18)
                << "state " << i + 1;
        }
    }
}

TEST(StationaryDistributionTest, RefusesChainsOfSeveralClosedClasses) {
    // State 1 is absorbing, states 2 and 3 pass only between themselves, and state 4 leaks into
    // all four. That leaves the two closed classes named in the message, with state 4 transient.
    const std::vector<long double> matrix = {1,    0,    0,     0,  //
                                             0,    0.5L, 0.5L,  0,     0,     0.5L,
                                             0.5L, 0,    0.25L, 0.25L, 0.25L, 0.25L};
    EXPECT_EQ(Refusal([&] { StationaryDistribution(matrix, 4); }),
              "the chain has 2 closed classes of states (state 1 and states 2 and 3), which it "
              "never leaves once in them, so it has no single stationary distribution: give the "
              "initial distribution");
}

TEST(InitialDistributionTest, IsTheGivenOneOrTheStationaryOne) {
    StateModel model = TwoStates();
    // 0.1 and 0.05 as doubles: a third and two thirds to within their rounding.
    ExpectDistribution(InitialDistribution(model), {1.0L / 3, 2.0L / 3}, 1e-15L);
    model.initial = {0.25, 0.75};
    // A given initial distribution is returned as it stands, widened to long double; 0.25 and 0.75
    // are exact in both types.
    EXPECT_EQ(InitialDistribution(model), (std::vector<long double>{0.25L, 0.75L}));
}

}  // namespace
}  // namespace ostrane::study
