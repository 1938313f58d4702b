// The engine swims walks that switch between behavioural states: one state is the walk without
// states to the bit, the bits are the same at every width and however the tracks are grouped into
// lanes, and the mean square net displacement meets the switching walk's theory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "block_mean_square.h"
#include "every_width.h"
#include "study/draws/leg_samplers.h"
#include "study/draws/track_draws.h"
#include "study/engine/study_cell.h"
#include "study/models/behavioural_states.h"
#include "study/models/switching_theory.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {
namespace {

BehaviouralState State(StepModel steps, double shape, double mean, TurnModel turns,
                       double parameter) {
    return {"", {{steps, shape}, mean}, turns, parameter};
}

CellStates Model(StateModel model) {
    return std::make_shared<const StateModel>(std::move(model));
}

RunParameters Walk(TurnAlgorithm algo, float hours, std::int32_t trials) {
    RunParameters p;
    p.Algo = algo;
    p.Speed = 2;
    p.TurnInt = 120;  // legs of 240 m
    p.Compass = 35;
    p.SoakHrs = hours;
    p.TurnRange = 30;
    p.NofTrials = trials;
    return p;
}

// Gamma steps below shape 1 (the boost's own substream) beside fixed steps, von Mises turns
// beside uniform ones: every sampler's path, mixed leg by leg.
StateModel RestingAndTravelling() {
    return {{State(StepModel::Gamma, 0.6, 15, TurnModel::Uniform, 90),
             State(StepModel::Fixed, 0, 300, TurnModel::VonMises, 4)},
            {{0.7, 0.3}, {0.2, 0.8}},
            {}};
}

StateModel Encamped() {
    return {{State(StepModel::Gamma, 0.8, 2, TurnModel::WrappedCauchy, 0.1),
             State(StepModel::Gamma, 3, 20, TurnModel::WrappedCauchy, 0.85)},
            {{0.8, 0.2}, {0.1, 0.9}},
            {}};
}

StateModel ThreeStates() {
    return {{State(StepModel::Fixed, 0, 0.5, TurnModel::Uniform, 80),
             State(StepModel::Exponential, 0, 6, TurnModel::WrappedNormal, 0.6),
             State(StepModel::Lognormal, 0.8, 25, TurnModel::WrappedNormal, 0.15)},
            {{0.7, 0.2, 0.1}, {0.15, 0.7, 0.15}, {0.05, 0.25, 0.7}},
            {}};
}

// Nearly absorbing: a track stays in the first state for a thousand legs on average.
StateModel NearlyAbsorbing() {
    return {{State(StepModel::Fixed, 0, 1, TurnModel::Uniform, 20),
             State(StepModel::Weibull, 1.5, 10, TurnModel::WrappedCauchy, 0.3)},
            {{0.999, 0.001}, {0.02, 0.98}},
            {{1, 0}}};
}

// Periodic: each state follows the one before, round the three.
StateModel Alternating() {
    return {{State(StepModel::Fixed, 0, 1, TurnModel::WrappedNormal, 0.1),
             State(StepModel::Exponential, 0, 5, TurnModel::WrappedCauchy, 0.2),
             State(StepModel::Fixed, 0, 3, TurnModel::Uniform, 50)},
            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
            {}};
}

// A file of one state gives the walk of its models without states, to the bit: its mean step is
// the walk's leg (2 m/s for 120 s), and its streams are the walk's.
struct OneState {
    const char* what;
    TurnAlgorithm algo;
    BehaviouralState state;
    CellModels alone;
};

void PrintTo(const OneState& c, std::ostream* out) {
    *out << c.what;
}

class OneStateTest : public testing::TestWithParam<OneState> {};

TEST_P(OneStateTest, IsTheWalkWithoutStates) {
    const OneState& c = GetParam();
    const RunParameters p = Walk(c.algo, 5, 300);  // 150 legs
    RunParameters alone = p;
    if (c.state.turns == TurnModel::Uniform) {
        alone.TurnRange = static_cast<std::int32_t>(c.state.turnParameter);
    }
    const StudyCell withState = MakeStudyCell(p, 11, CellModels{}, Model({{c.state}, {{1}}, {}}));
    const StudyCell without = MakeStudyCell(alone, 11, c.alone);
    ASSERT_EQ(withState.key, without.key);
    for (std::int64_t block = 0; block < without.blocks; ++block) {
        EXPECT_EQ(SwimBlock(withState, block), SwimBlock(without, block)) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, OneStateTest,
    testing::Values(OneState{"fixed_uniform_ahead", TurnAlgorithm::AheadBias,
                             State(StepModel::Fixed, 0, 240, TurnModel::Uniform, 30), CellModels{}},
                    OneState{"fixed_uniform_directional", TurnAlgorithm::DirectionalBias,
                             State(StepModel::Fixed, 0, 240, TurnModel::Uniform, 70), CellModels{}},
                    OneState{"fixed_no_turns_ahead", TurnAlgorithm::AheadBias,
                             State(StepModel::Fixed, 0, 240, TurnModel::Uniform, 0), CellModels{}},
                    OneState{"gamma_vonmises_ahead", TurnAlgorithm::AheadBias,
                             State(StepModel::Gamma, 0.6, 240, TurnModel::VonMises, 2),
                             CellModels{{StepModel::Gamma, 0.6}, TurnModel::VonMises, 2}},
                    OneState{
                        "lognormal_cauchy_directional", TurnAlgorithm::DirectionalBias,
                        State(StepModel::Lognormal, 1.1, 240, TurnModel::WrappedCauchy, 0.4),
                        CellModels{{StepModel::Lognormal, 1.1}, TurnModel::WrappedCauchy, 0.4}}),
    [](const testing::TestParamInfo<OneState>& info) { return std::string(info.param.what); });

// A cell of one state reports the theory of its own models, as the walk without states does.
TEST_P(OneStateTest, ReportsTheTheoryOfTheWalkWithoutStates) {
    const OneState& c = GetParam();
    const RunParameters p = Walk(c.algo, 5, 300);
    RunParameters alone = p;
    if (c.state.turns == TurnModel::Uniform) {
        alone.TurnRange = static_cast<std::int32_t>(c.state.turnParameter);
    }
    EXPECT_EQ(RmsTheory(MakeStudyCell(p, 11, CellModels{}, Model({{c.state}, {{1}}, {}}))),
              RmsTheory(MakeStudyCell(alone, 11, c.alone)));
}

class StatesAtEveryWidth : public EveryWidth {};

// Tracks of several chunks, blocks whose last lanes stand empty, every sampler mixed with others
// leg by leg: the same bits at every width.
TEST_P(StatesAtEveryWidth, GiveTheBitsOfTheBaseline) {
    for (const TurnAlgorithm algo : {TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias}) {
        for (const StateModel& model : {RestingAndTravelling(), ThreeStates(), NearlyAbsorbing()}) {
            const StudyCell cell = MakeStudyCell(Walk(algo, 5, 300), 6, CellModels{}, Model(model));
            for (std::int64_t block = 0; block < cell.blocks; ++block) {
                UseVectorWidth(VectorWidth::Baseline);
                const TrackSums baseline = SwimBlock(cell, block);
                UseVectorWidth(GetParam());
                EXPECT_EQ(SwimBlock(cell, block), baseline)
                    << AlgorithmName(algo) << ", " << model.states.size() << " states, block "
                    << block;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, StatesAtEveryWidth, testing::ValuesIn(SupportedVectorWidths()),
                         WidthName);

// A track's legs do not depend on the tracks swum beside it: each swum alone, in a lane of its
// own, ends where its block's lanes left it (to a few roundings of the last leg's position, which
// SwimTracks reports before its error is carried in).
TEST(SwitchingEngine, EachTrackIsTheSameAloneAsBesideOthers) {
    for (const TurnAlgorithm algo : {TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias}) {
        const StudyCell cell =
            MakeStudyCell(Walk(algo, 3, 40), 8, CellModels{}, Model(RestingAndTravelling()));
        std::vector<double> alone;
        double x = 0;
        double y = 0;
        for (std::int64_t trial = 1; trial <= 40; ++trial) {
            SwimTracks(cell, trial, trial,
                       [&](std::int64_t, std::int32_t, double legX, double legY) {
                           x = legX;
                           y = legY;
                       });
            alone.push_back(std::sqrt(x * x + y * y));
        }
        const TrackSums block = SwimBlock(cell, 0);
        const TrackSums tracks = TrackSums::OfTracks(alone);
        EXPECT_EQ(block.count, tracks.count);
        EXPECT_NEAR(static_cast<double>(block.sum / tracks.sum), 1, 1e-13) << AlgorithmName(algo);
        EXPECT_NEAR(static_cast<double>(block.squaredDeviations / tracks.squaredDeviations), 1,
                    1e-11)
            << AlgorithmName(algo);
    }
}

// Another model of states keys other streams; the random rule, which turns no leg by a state's
// turns, is refused.
TEST(SwitchingEngine, KeysItsStreamsByTheModelAndRefusesTheRandomRule) {
    const RunParameters p = Walk(TurnAlgorithm::AheadBias, 1, 10);
    StateModel other = Encamped();
    other.transitions[0] = {0.75, 0.25};
    EXPECT_NE(MakeStudyCell(p, 1, CellModels{}, Model(Encamped())).key,
              MakeStudyCell(p, 1, CellModels{}, Model(other)).key);
    EXPECT_NE(MakeStudyCell(p, 1, CellModels{}, Model(Encamped())).key, MakeStudyCell(p, 1).key);
    const StudyCell random =
        MakeStudyCell(Walk(TurnAlgorithm::RandomTurn, 1, 10), 1, CellModels{}, Model(Encamped()));
    EXPECT_THROW(SwimBlock(random, 0), std::invalid_argument);
}

// A leg whose partners in its block are drawn by another state's model draws from its own words
// alone: its draw is the same whichever other legs are wanted, as long as none shares its block.
// Gamma below shape 1 and the ziggurats' wedges and tails reject often enough to show a partner's
// rejection taken for the leg's own.
TEST(StateSamplers, ALegsDrawDependsOnItsOwnWordsAlone) {
    constexpr std::size_t kLanes = ChunkSlots::kLanes;
    constexpr std::size_t kLegs = ChunkSlots::kMostLegs;
    constexpr std::size_t kSlots = kLanes * kLegs;
    const StreamKey key = CellStreamKey(5, RunParameters{});
    // One wanted leg in each group of four legs of a lane, at a place that moves lane by lane.
    std::vector<std::uint8_t> spread(kSlots);
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        spread[slot] = (slot / kLanes) % 4 == (slot % kLanes) % 4 ? 1 : 0;
    }
    const auto sampleBoth = [&](const std::function<void(const ChunkSlots&, double*)>& sample,
                                const char* what) {
        std::vector<double> together(kSlots);
        sample(ChunkSlots{1, kLanes, 0, kLegs, nullptr, spread.data()}, together.data());
        std::vector<std::uint8_t> one(kSlots, 0);
        std::vector<double> alone(kSlots);
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            if (spread[slot] == 0) {
                continue;
            }
            one[slot] = 1;
            sample(ChunkSlots{1, kLanes, 0, kLegs, nullptr, one.data()}, alone.data());
            one[slot] = 0;
            EXPECT_EQ(alone[slot], together[slot]) << what << ", slot " << slot;
        }
    };
    for (const StepLengths steps :
         {StepLengths{StepModel::Gamma, 0.3}, StepLengths{StepModel::Gamma, 4},
          StepLengths{StepModel::Exponential, 0}, StepLengths{StepModel::Lognormal, 1.5}}) {
        const StepSampler sampler(steps, 10);
        sampleBoth([&](const ChunkSlots& chunk,
                       double* out) { sampler.Sample(key, chunk, out, ActiveVectorWidth()); },
                   StepModelName(steps.model));
    }
    for (const auto& [turns, parameter] :
         {std::pair{TurnModel::VonMises, 2.0}, std::pair{TurnModel::WrappedNormal, 0.9}}) {
        const TurnSampler sampler(turns, parameter);
        std::vector<double> sines(kSlots);
        sampleBoth(
            [&](const ChunkSlots& chunk, double* out) {
                sampler.Sample(key, chunk, out, sines.data(), ActiveVectorWidth());
            },
            TurnModelName(turns));
    }
}

// A leg wanted alone is freed from its partner's rejections: where the partner's draw is
// rejected and its own stands, it keeps its own, so that beside an unmasked chunk's draws some of
// its draws differ. (Were the partner's rejections its own, none would.)
TEST(StateSamplers, ALegWantedAloneIsFreedFromItsPartnersRejections) {
    constexpr std::size_t kLanes = ChunkSlots::kLanes;
    constexpr std::size_t kLegs = ChunkSlots::kMostLegs;
    constexpr std::size_t kSlots = kLanes * kLegs;
    const StreamKey key = CellStreamKey(9, RunParameters{});
    std::vector<std::uint8_t> evenLegs(kSlots);
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        evenLegs[slot] = (slot / kLanes) % 2 == 0 ? 1 : 0;
    }
    for (const StepLengths steps :
         {StepLengths{StepModel::Gamma, 0.3}, StepLengths{StepModel::Exponential, 0}}) {
        const StepSampler sampler(steps, 10);
        std::int64_t freed = 0;
        for (std::uint64_t first = 1; first < 64 * kLanes; first += kLanes) {
            std::vector<double> masked(kSlots);
            std::vector<double> unmasked(kSlots);
            sampler.Sample(key, ChunkSlots{first, kLanes, 0, kLegs, nullptr, evenLegs.data()},
                           masked.data(), ActiveVectorWidth());
            sampler.Sample(key, ChunkSlots{first, kLanes, 0, kLegs}, unmasked.data(),
                           ActiveVectorWidth());
            for (std::size_t slot = 0; slot < kSlots; ++slot) {
                freed += evenLegs[slot] != 0 && masked[slot] != unmasked[slot] ? 1 : 0;
            }
        }
        EXPECT_GT(freed, 0) << StepModelName(steps.model);
    }
}

struct Swum {
    const char* what;
    TurnAlgorithm algo;
    StateModel model;
};

void PrintTo(const Swum& c, std::ostream* out) {
    *out << c.what;
}

class SwitchingTheoryOfTheEngine : public testing::TestWithParam<Swum> {};

// 40,000 tracks of 60 legs (two hours of two-minute legs) meet the exact E[R^2] of their switching
// walk within 4 standard errors, taken from the spread of the blocks' own mean squares.
TEST_P(SwitchingTheoryOfTheEngine, MeanSquareMeetsTheTheory) {
    const Swum& c = GetParam();
    const StudyCell cell =
        MakeStudyCell(Walk(c.algo, 2, 40000), 2027, CellModels{}, Model(c.model));
    ASSERT_EQ(cell.Legs(), 60);
    const MeanSquare engine = BlockMeanSquare(cell);
    const long double theory = SwitchingSquaredDisplacement(c.algo, 60, c.model);
    EXPECT_NEAR(static_cast<double>(engine.mean), static_cast<double>(theory),
                static_cast<double>(4 * engine.standardError))
        << "theory " << static_cast<double>(theory) << ", standard error "
        << static_cast<double>(engine.standardError);
    // The cell's summary sets its RMS beside the same theory, over the same path.
    TrackSums sums;
    for (std::int64_t block = 0; block < cell.blocks; ++block) {
        sums.Merge(SwimBlock(cell, block));
    }
    const CellSummary summary = Summarise(cell, sums);
    EXPECT_NEAR(static_cast<double>(summary.dmgRms), static_cast<double>(summary.dmgRmsTheory),
                static_cast<double>(4 * summary.dmgRmsStandardError));
    // Over the expected path of its legs: the sum over legs of the chain's distribution times the
    // states' mean steps, stepped here leg by leg.
    const std::vector<long double> matrix = TransitionMatrix(c.model);
    std::vector<long double> p = InitialDistribution(c.model);
    const std::size_t n = p.size();
    long double path = 0;
    for (int leg = 0; leg < 60; ++leg) {
        std::vector<long double> next(n);
        for (std::size_t i = 0; i < n; ++i) {
            path += p[i] * c.model.states[i].steps.mean;
            for (std::size_t j = 0; j < n; ++j) {
                next[j] += p[i] * matrix[i * n + j];
            }
        }
        p = next;
    }
    EXPECT_NEAR(static_cast<double>(NominalPathOf(cell)), static_cast<double>(path),
                1e-12 * static_cast<double>(path));
    EXPECT_NEAR(static_cast<double>(summary.dmgRmsTheory * path),
                std::sqrt(static_cast<double>(theory)),
                1e-9 * std::sqrt(static_cast<double>(theory)));
    EXPECT_NEAR(static_cast<double>(summary.result.DMG * path),
                static_cast<double>(sums.sum / sums.count), 1e-9 * static_cast<double>(path));
}

INSTANTIATE_TEST_SUITE_P(
    Models, SwitchingTheoryOfTheEngine,
    testing::Values(
        Swum{"resting_and_travelling_ahead", TurnAlgorithm::AheadBias, RestingAndTravelling()},
        Swum{"resting_and_travelling_directional", TurnAlgorithm::DirectionalBias,
             RestingAndTravelling()},
        Swum{"encamped_ahead", TurnAlgorithm::AheadBias, Encamped()},
        Swum{"encamped_directional", TurnAlgorithm::DirectionalBias, Encamped()},
        Swum{"three_states_ahead", TurnAlgorithm::AheadBias, ThreeStates()},
        Swum{"three_states_directional", TurnAlgorithm::DirectionalBias, ThreeStates()},
        Swum{"nearly_absorbing_ahead", TurnAlgorithm::AheadBias, NearlyAbsorbing()},
        Swum{"nearly_absorbing_directional", TurnAlgorithm::DirectionalBias, NearlyAbsorbing()},
        Swum{"periodic_ahead", TurnAlgorithm::AheadBias, Alternating()},
        Swum{"periodic_directional", TurnAlgorithm::DirectionalBias, Alternating()}),
    [](const testing::TestParamInfo<Swum>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace ostrane::study
