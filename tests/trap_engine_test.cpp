// The trap's kernel: each animal's fate against the displacement study's track of the same trial
// from the animal's start, found here leg by leg in extended precision; the same sums at every
// vector width and thread count; the attraction rule; and the starts' spread over a ring.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "diffusion_limit.h"
#include "every_width.h"
#include "study/draws/animal_starts.h"
#include "study/engine/block_engine.h"
#include "study/engine/trap_engine.h"
#include "study/plan/trap_collector.h"
#include "study/plan/trap_definition.h"

namespace ostrane::study {
namespace {

// Where the trap lies from animal `trial`'s start, drawn as the start stream is documented
// (animal_starts.h), in extended, from Random123's Philox itself.
struct Start {
    long double x;
    long double y;
};

Start DocumentedStart(const StreamKey& key, std::uint64_t trial, long double inner,
                      long double outer) {
    r123::Philox4x32 philox;
    for (std::uint32_t attempt = 0;; ++attempt) {
        const r123::Philox4x32::ctr_type counter{{0, static_cast<std::uint32_t>(trial),
                                                  static_cast<std::uint32_t>(trial >> 32),
                                                  (3u << 24) | attempt}};
        const auto words = philox(counter, key);
        // (2w + 1) 2^-32 - 1, and (2m + 1) 2^-53 with m the high word and the low word's top 20
        // bits.
        const long double x = (2.0L * words[0] + 1) * 0x1p-32L - 1;
        const long double y = (2.0L * words[1] + 1) * 0x1p-32L - 1;
        if (x * x + y * y >= 1) {
            continue;
        }
        const long double m = words[3] * 0x1p20L + (words[2] >> 12);
        const long double u = (2 * m + 1) * 0x1p-53L;
        const long double r = std::sqrt(inner * inner + u * (outer * outer - inner * inner));
        const long double norm = std::hypot(x, y);
        return {r * x / norm, r * y / norm};
    }
}

// The distance from (px, py) to the segment from a to b.
long double SegmentDistance(long double ax, long double ay, long double bx, long double by,
                            long double px, long double py) {
    const long double dx = bx - ax;
    const long double dy = by - ay;
    const long double length2 = dx * dx + dy * dy;
    const long double t =
        length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0L, 1.0L) : 0;
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

// What the displacement track of a trial says of a trap at `start`: the first leg that comes
// within `radius` (0 for none) and whether any leg comes within a hair of it either way, where
// rounding may decide.
struct TrackMeeting {
    std::int32_t firstLeg = 0;
    bool borderline = false;
};

std::map<std::uint64_t, TrackMeeting> Meetings(const StudyCell& cell, std::uint64_t first,
                                               std::uint64_t last,
                                               const std::map<std::uint64_t, Start>& starts,
                                               long double radius) {
    std::map<std::uint64_t, TrackMeeting> meetings;
    long double px = 0;
    long double py = 0;
    SwimTracks(cell, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last),
               [&](std::int64_t trial, std::int32_t leg, double x, double y) {
                   if (leg == 1) {
                       px = py = 0;
                   }
                   const Start& trap = starts.at(static_cast<std::uint64_t>(trial));
                   const long double d = SegmentDistance(px, py, x, y, trap.x, trap.y);
                   TrackMeeting& meeting = meetings[static_cast<std::uint64_t>(trial)];
                   if (std::fabs(d - radius) <= 1e-9L * (radius + std::hypot(x, y))) {
                       meeting.borderline = true;
                   }
                   if (d <= radius && meeting.firstLeg == 0) {
                       meeting.firstLeg = leg;
                   }
                   px = x;
                   py = y;
               });
    return meetings;
}

struct Walk {
    const char* name;
    TurnAlgorithm algo;
    float speed;
    std::int32_t turnInterval;
    float soakHours;
    std::int32_t turnRange;
    CellModels models;
    CellStates states = nullptr;  // a walk of behavioural states, in place of speed and models
};

// Whether every leg of the walk is of a fixed length, so that the reach test stops animals.
bool FixedSteps(const Walk& walk) {
    if (!walk.states) {
        return walk.models.steps.model == StepModel::Fixed;
    }
    return std::all_of(
        walk.states->states.begin(), walk.states->states.end(),
        [](const BehaviouralState& s) { return s.steps.lengths.model == StepModel::Fixed; });
}

StudyCell CellOf(const Walk& walk, std::int64_t animals) {
    RunParameters p;
    p.Algo = walk.algo;
    p.Speed = walk.speed;
    p.TurnInt = walk.turnInterval;
    p.Compass = 45;
    p.SoakHrs = walk.soakHours;
    p.TurnRange = walk.turnRange;
    p.NofTrials = animals;
    return MakeStudyCell(p, 11, walk.models, walk.states);
}

// The scale of a track's path, metres: its legs at the walk's step, or at the longest state's
// mean step.
double PathOf(const StudyCell& cell) {
    const WalkPlan& plan = cell.kernel->Plan();
    double step = plan.legLength;
    if (plan.states) {
        step = 0;
        for (const BehaviouralState& state : plan.states->states) {
            step = std::max(step, state.steps.mean);
        }
    }
    return cell.Legs() * step;
}

BehaviouralState State(StepModel steps, double shape, double mean, TurnModel turns,
                       double parameter) {
    return {"", {{steps, shape}, mean}, turns, parameter};
}

CellStates States(StateModel model) {
    return std::make_shared<const StateModel>(std::move(model));
}

// Searching and travelling: gamma steps below shape 1 (the boost's substream) under uniform turns
// beside fixed steps under von Mises turns, mixed leg by leg.
const CellStates kTwoStates = States({{State(StepModel::Gamma, 0.6, 15, TurnModel::Uniform, 90),
                                       State(StepModel::Fixed, 0, 60, TurnModel::VonMises, 4)},
                                      {{0.7, 0.3}, {0.2, 0.8}},
                                      {}});

const CellStates kThreeStates =
    States({{State(StepModel::Fixed, 0, 5, TurnModel::Uniform, 80),
             State(StepModel::Exponential, 0, 30, TurnModel::WrappedNormal, 0.6),
             State(StepModel::Lognormal, 0.8, 60, TurnModel::WrappedNormal, 0.15)},
            {{0.7, 0.2, 0.1}, {0.15, 0.7, 0.15}, {0.05, 0.25, 0.7}},
            {}});

// Nearly absorbing: an animal stays resting for a thousand legs on average, and starts so.
const CellStates kNearlyAbsorbing =
    States({{State(StepModel::Fixed, 0, 10, TurnModel::Uniform, 20),
             State(StepModel::Weibull, 1.5, 60, TurnModel::WrappedCauchy, 0.3)},
            {{0.999, 0.001}, {0.02, 0.98}},
            {{1, 0}}});

// Fixed steps of two lengths, so that the reach test applies, one state nearly absorbing.
const CellStates kFixedStates = States({{State(StepModel::Fixed, 0, 20, TurnModel::Uniform, 30),
                                         State(StepModel::Fixed, 0, 70, TurnModel::Uniform, 5)},
                                        {{0.995, 0.005}, {0.05, 0.95}},
                                        {}});

const Walk kWalks[] = {
    {"random", TurnAlgorithm::RandomTurn, 0.5f, 120, 4, 0, {}},
    {"ahead", TurnAlgorithm::AheadBias, 0.5f, 120, 4, 30, {}},
    {"directional", TurnAlgorithm::DirectionalBias, 0.5f, 120, 4, 30, {}},
    {"straight", TurnAlgorithm::DirectionalBias, 0.5f, 120, 4, 0, {}},
    {"ahead_vonmises_gamma",
     TurnAlgorithm::AheadBias,
     0.5f,
     120,
     4,
     0,
     {{StepModel::Gamma, 2}, TurnModel::VonMises, 2}},
    {"directional_cauchy_exponential",
     TurnAlgorithm::DirectionalBias,
     0.5f,
     120,
     4,
     0,
     {{StepModel::Exponential, 0}, TurnModel::WrappedCauchy, 0.5}},
    {"random_lognormal", TurnAlgorithm::RandomTurn, 0.5f, 120, 4, 0, {{StepModel::Lognormal, 0.5}}},
    // An odd number of legs (135) in some: a track's last leg shares its block with a leg past its
    // end, which must not be drawn.
    {"ahead_two_states", TurnAlgorithm::AheadBias, 0.5f, 120, 4, 0, {}, kTwoStates},
    {"directional_two_states", TurnAlgorithm::DirectionalBias, 0.5f, 80, 3, 0, {}, kTwoStates},
    {"ahead_three_states", TurnAlgorithm::AheadBias, 0.5f, 80, 3, 0, {}, kThreeStates},
    {"directional_three_states", TurnAlgorithm::DirectionalBias, 0.5f, 120, 4, 0, {}, kThreeStates},
    {"ahead_nearly_absorbing", TurnAlgorithm::AheadBias, 0.5f, 80, 3, 0, {}, kNearlyAbsorbing},
    {"directional_fixed_states", TurnAlgorithm::DirectionalBias, 0.5f, 120, 4, 0, {}, kFixedStates},
    {"ahead_fixed_states", TurnAlgorithm::AheadBias, 0.5f, 80, 3, 0, {}, kFixedStates},
};

// How the fates of a ring's animals compare with their displacement tracks.
struct FateCount {
    int caught = 0;
    int stopped = 0;  // by the reach test
    int wrong = 0;
};

// Animals firstTrial onwards of a ring about a trap of `radius` metres: each is caught in the first
// leg of its displacement track that passes within the radius, ends or legs and all, or swims its
// whole soak, or is stopped by the reach test only where its track never meets the trap.
FateCount CompareFates(const StudyCell& cell, double inner, double outer, std::uint64_t first,
                       std::int64_t animals, double radius = 25) {
    const std::int32_t legs = cell.Legs();
    const TrapPlan trap{radius, 0, inner, outer};
    const TrapUnit unit = MakeTrapUnit(cell, trap, {legs}, first, animals);
    const auto count = static_cast<std::uint64_t>(animals);
    std::map<std::uint64_t, Start> starts;
    for (std::uint64_t trial = first; trial < first + count; ++trial) {
        starts[trial] = DocumentedStart(cell.key, trial, inner, outer);
    }
    const auto meetings = Meetings(cell, first, first + count - 1, starts, trap.trapRadius);
    std::map<std::uint64_t, AnimalFate> fates;
    SwimTrapAnimals(unit, 0, animals - 1,
                    [&](std::uint64_t trial, const AnimalFate& fate) { fates[trial] = fate; });
    EXPECT_EQ(fates.size(), count);
    FateCount result;
    for (const auto& [trial, fate] : fates) {
        const TrackMeeting& meeting = meetings.at(trial);
        if (meeting.borderline) {
            continue;
        }
        bool right = true;
        if (meeting.firstLeg > 0) {
            ++result.caught;
            right = fate.caughtInLeg == meeting.firstLeg && fate.legsSwum == meeting.firstLeg &&
                    fate.legsSkipped == 0;
        } else {
            right = fate.caughtInLeg == kNeverCaught && fate.legsSwum + fate.legsSkipped == legs;
            result.stopped += fate.legsSkipped > 0 ? 1 : 0;
        }
        if (!right) {
            ++result.wrong;
            ADD_FAILURE() << "trial " << trial << ": caught in leg " << fate.caughtInLeg << ", "
                          << fate.legsSwum << " legs swum, " << fate.legsSkipped
                          << " skipped; its track meets the trap in leg " << meeting.firstLeg;
        }
    }
    return result;
}

class TrapFates : public testing::TestWithParam<Walk> {};

// 600 animals (three calls of the kernel, its lanes refilled many times over) of each of two
// rings, one near the trap and one the reach test cuts through. Under behavioural states the
// lanes' animals end at legs of their own, and each new animal starts its own chain.
TEST_P(TrapFates, AreThoseOfTheDisplacementTracks) {
    const Walk& walk = GetParam();
    constexpr std::int64_t kAnimals = 600;
    const StudyCell cell = CellOf(walk, 2 * kAnimals);
    const double path = PathOf(cell);
    const FateCount near = CompareFates(cell, 25, 400, 1, kAnimals);
    const FateCount far = CompareFates(cell, 0.6 * path, 1.1 * path, kAnimals + 1, kAnimals);
    EXPECT_EQ(near.wrong + far.wrong, 0);
    // The case is one that tests something: animals caught, and under fixed steps some stopped.
    EXPECT_GT(near.caught + far.caught, 10);
    if (FixedSteps(walk)) {
        EXPECT_GT(near.stopped + far.stopped, 10);
    } else {
        EXPECT_EQ(near.stopped + far.stopped, 0);
    }
}

// A track of 35 legs ends 3 legs into its second chunk, while lanes beside it swim new animals'
// first 32: its last leg shares a block with the leg past its end, which, were it drawn, would
// reject the last leg's draw now and then (gamma steps mostly in one state). A wide trap, so that
// the last leg often decides.
TEST(TrapFates, NoLegPastATracksEndIsDrawn) {
    const CellStates states = States({{State(StepModel::Gamma, 1.2, 60, TurnModel::VonMises, 8),
                                       State(StepModel::Gamma, 0.7, 10, TurnModel::Uniform, 100)},
                                      {{0.97, 0.03}, {0.3, 0.7}},
                                      {}});
    constexpr std::int64_t kAnimals = 40000;
    const StudyCell cell =
        CellOf({"", TurnAlgorithm::AheadBias, 0.5f, 360, 3.5f, 0, {}, states}, kAnimals);
    ASSERT_EQ(cell.Legs(), 35);
    const FateCount count = CompareFates(cell, 300, 0.8 * PathOf(cell), 1, kAnimals, 300);
    EXPECT_EQ(count.wrong, 0);
    EXPECT_GT(count.caught, 1000);
}

INSTANTIATE_TEST_SUITE_P(Walks, TrapFates, testing::ValuesIn(kWalks),
                         [](const testing::TestParamInfo<Walk>& info) { return info.param.name; });

TEST(TrapFates, AnimalsBeyondReachAreNotSwum) {
    const StudyCell cell = CellOf(kWalks[3], 300);
    const double path = cell.Legs() * cell.kernel->Plan().legLength;
    const TrapUnit unit = MakeTrapUnit(cell, {1, 0, path + 2, path + 50}, {cell.Legs()}, 1, 300);
    const TrapSums sums = SwimTrapBlock(unit, 1);
    EXPECT_EQ(sums.animals, 44);
    EXPECT_EQ(sums.legsSwum, 0);
    EXPECT_EQ(sums.legsSkipped, 44 * cell.Legs());
    EXPECT_EQ(sums.caught, std::vector<std::int64_t>{0});
}

// The catch is counted at each soak time along the same tracks: an animal caught by an earlier
// one counts at every later one.
TEST(TrapFates, EachSoakTimeCountsTheCatchSoFar) {
    const StudyCell cell = CellOf(kWalks[0], 512);
    const std::int32_t legs = cell.Legs();
    const std::vector<std::int32_t> counts{legs / 4, legs / 2, legs};
    const TrapUnit unit = MakeTrapUnit(cell, {25, 0, 25, 400}, counts, 1, 512);
    std::vector<std::int64_t> expected(counts.size(), 0);
    SwimTrapAnimals(unit, 0, 511, [&](std::uint64_t, const AnimalFate& fate) {
        for (std::size_t k = 0; k < counts.size(); ++k) {
            expected[k] += fate.caughtInLeg <= counts[k] ? 1 : 0;
        }
    });
    TrapSums sums;
    for (std::int64_t block = 0; block < unit.blocks; ++block) {
        sums.Merge(SwimTrapBlock(unit, block));
    }
    EXPECT_EQ(sums.caught, expected);
    EXPECT_LT(expected[0], expected[1]);
    EXPECT_LT(expected[1], expected[2]);
}

// Within the attraction radius the random rule heads straight for the trap: from anywhere within
// it, with legs longer than the radius, the first leg reaches the trap.
TEST(TrapAttraction, TheRandomRuleHeadsStraightForTheTrap) {
    const StudyCell cell = CellOf({"", TurnAlgorithm::RandomTurn, 1, 120, 2, 0, {}}, 1000);
    const TrapUnit unit = MakeTrapUnit(cell, {0.5, 100, 0.5, 100}, {cell.Legs()}, 1, 1000);
    SwimTrapAnimals(unit, 0, 999, [&](std::uint64_t trial, const AnimalFate& fate) {
        EXPECT_EQ(fate.caughtInLeg, 1) << trial;
    });
}

// Attraction changes nothing for an animal whose track never comes within its radius of the trap.
TEST(TrapAttraction, LeavesAnimalsItNeverReaches) {
    for (const Walk& walk : {kWalks[1], kWalks[2], kWalks[4]}) {
        constexpr std::int64_t kAnimals = 400;
        const StudyCell cell = CellOf(walk, kAnimals);
        const double path = cell.Legs() * cell.kernel->Plan().legLength;
        const TrapPlan plain{5, 0, 5, 0.5 * path};
        TrapPlan attracting = plain;
        attracting.attractionRadius = 150;
        std::map<std::uint64_t, Start> starts;
        for (std::uint64_t trial = 1; trial <= kAnimals; ++trial) {
            starts[trial] = DocumentedStart(cell.key, trial, plain.ringInner, plain.ringOuter);
        }
        const auto near = Meetings(cell, 1, kAnimals, starts, attracting.attractionRadius);
        std::map<std::uint64_t, AnimalFate> without;
        std::map<std::uint64_t, AnimalFate> with;
        SwimTrapAnimals(MakeTrapUnit(cell, plain, {cell.Legs()}, 1, kAnimals), 0, kAnimals - 1,
                        [&](std::uint64_t trial, const AnimalFate& f) { without[trial] = f; });
        SwimTrapAnimals(MakeTrapUnit(cell, attracting, {cell.Legs()}, 1, kAnimals), 0, kAnimals - 1,
                        [&](std::uint64_t trial, const AnimalFate& f) { with[trial] = f; });
        int untouched = 0;
        int drawn = 0;
        for (std::uint64_t trial = 1; trial <= kAnimals; ++trial) {
            const TrackMeeting& meeting = near.at(trial);
            if (meeting.borderline) {
                continue;
            }
            if (meeting.firstLeg == 0) {
                ++untouched;
                EXPECT_EQ(with[trial].caughtInLeg, without[trial].caughtInLeg) << walk.name;
                EXPECT_EQ(with[trial].legsSwum, without[trial].legsSwum) << walk.name;
            } else {
                drawn += with[trial].caughtInLeg != kNeverCaught ? 1 : 0;
            }
        }
        EXPECT_GT(untouched, 50) << walk.name;
        EXPECT_GT(drawn, 10) << walk.name;
    }
}

class TrapWidths : public EveryWidth {};

// Every vector width gives the sums of the baseline, attraction and sampled models included. (The
// ahead bias with gamma steps, a trap of 1 m and an attraction radius of 30 m once showed a sum
// that GCC 12 built wrongly for AVX2.)
TEST_P(TrapWidths, GiveTheSameSums) {
    std::vector<Walk> walks(std::begin(kWalks), std::end(kWalks));
    walks.push_back(
        {"ahead_gamma", TurnAlgorithm::AheadBias, 0.3f, 120, 3, 40, {{StepModel::Gamma, 2}}});
    for (const Walk& walk : walks) {
        const StudyCell cell = CellOf(walk, 700);
        const double path = cell.Legs() * cell.kernel->Plan().legLength;
        for (const auto& [radius, attraction, inner, outer] :
             {std::tuple{25.0, 0.0, 25.0, 0.8 * path}, std::tuple{25.0, 30.0, 100.0, 250.0},
              std::tuple{25.0, 200.0, 25.0, 0.8 * path}, std::tuple{1.0, 30.0, 121.0, 241.0},
              std::tuple{1.0, 30.0, 30.0, 64.0}}) {
            const TrapUnit unit = MakeTrapUnit(cell, {radius, attraction, inner, outer},
                                               {cell.Legs() / 3, cell.Legs()}, 1, 700);
            for (std::int64_t block = 0; block < unit.blocks; ++block) {
                const TrapSums here = SwimTrapBlock(unit, block);
                UseVectorWidth(VectorWidth::Baseline);
                const TrapSums baseline = SwimTrapBlock(unit, block);
                UseVectorWidth(GetParam());
                EXPECT_EQ(here, baseline) << walk.name << " attraction " << attraction;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, TrapWidths, testing::ValuesIn(SupportedVectorWidths()), WidthName);

class Recorded final : public TrapSink {
public:
    void BlockDone(std::size_t unit, std::int64_t block, const TrapSums& sums) override {
        seen.emplace_back(unit, block, sums);
    }
    std::vector<std::tuple<std::size_t, std::int64_t, TrapSums>> seen;
};

TEST(TrapStudy, AnyNumberOfThreadsHandsOnTheSameBlocksInOrder) {
    std::vector<TrapUnit> units;
    for (const Walk& walk : {kWalks[0], kWalks[1], kWalks[4]}) {
        const StudyCell cell = CellOf(walk, 900);
        for (const double outer : {100.0, 400.0, 1600.0}) {
            units.push_back(MakeTrapUnit(cell, {25, 0, outer / 4, outer}, {cell.Legs()},
                                         units.size() * 900 + 1, 900));
        }
    }
    Recorded one;
    SwimTrapStudy(units, {1, 0, nullptr}, one);
    ASSERT_EQ(one.seen.size(), 9u * 4u);
    for (const int threads : {2, 3}) {
        Recorded many;
        SwimTrapStudy(units, {threads, 0, nullptr}, many);
        EXPECT_EQ(many.seen, one.seen) << threads;
    }
}

// A trap study whose walks switch states (null for none): the ahead and directional rules, two
// soak times, with and without attraction.
TrapDefinition TrapStudyOf(const CellStates& states, std::int64_t trials) {
    TrapDefinition study;
    study.walks.sets = {ParameterSet{TurnAlgorithm::AheadBias, 0.5f, 120, 45, {}},
                        ParameterSet{TurnAlgorithm::DirectionalBias, 0.5f, 120, 45, {}}};
    study.walks.soakHours = {SoakTime::OfSingle(2), SoakTime::OfSingle(4)};
    study.walks.turnRanges = {0};
    study.walks.trials = trials;
    study.walks.seed = 21;
    study.walks.states = states;
    study.trapRadii = {25};
    study.attractionRadii = {0, 80};
    return study;
}

TEST(TrapStudy, OfStatesAnyShardCountHandsOnTheSameBlocks) {
    for (const CellStates& states : {kTwoStates, kFixedStates}) {
        const TrapShardPlan plan(TrapStudyOf(states, 300));
        Recorded whole;
        SwimTrapShard(plan, {0, 1}, 2, nullptr, whole);
        ASSERT_FALSE(whole.seen.empty());
        for (const std::int64_t shards : {3, 7}) {
            Recorded parts;
            for (std::int64_t k = 0; k < shards; ++k) {
                SwimTrapShard(plan, {k, shards}, 1, nullptr, parts);
            }
            EXPECT_EQ(parts.seen, whole.seen) << shards;
        }
    }
}

// One state is the study of its models without states: the same rings, catch and theory.
TEST(TrapStudy, OfOneStateIsTheStudyWithoutStates) {
    TrapDefinition without = TrapStudyOf(nullptr, 300);
    without.walks.turnRanges = {30};
    for (ParameterSet& set : without.walks.sets) {
        set.steps = {StepModel::Gamma, 2};
    }
    const TrapDefinition with = TrapStudyOf(
        States({{State(StepModel::Gamma, 2, 60, TurnModel::Uniform, 30)}, {{1}}, {}}), 300);
    Recorded plain;
    Recorded one;
    SwimTrapShard(TrapShardPlan(without), {0, 1}, 2, nullptr, plain);
    SwimTrapShard(TrapShardPlan(with), {0, 1}, 2, nullptr, one);
    EXPECT_EQ(one.seen, plain.seen);
    for (std::size_t cell = 0; cell < with.CellCount(); ++cell) {
        const TrapCell a = TrapCellOf(with, cell);
        const TrapCell b = TrapCellOf(without, cell);
        EXPECT_EQ(a.rings, b.rings);
        EXPECT_EQ(LimitDiffusion(a), LimitDiffusion(b));
        EXPECT_EQ(StraightTracks(a), StraightTracks(b));
    }
}

// Two states of short legs (1 and 2.5 cm, a trap of 2 m) that turn at random, von Mises of kappa
// 0: in the diffusion limit each leg adds E[l^2] of its state to E[R^2], so D = sum_s pi_s
// E[l^2 | s] / (4 interval), pi the chain's stationary distribution, found here by hand. The
// catch meets that limit's area (by its Laplace transform) within four standard errors, and the
// summary's limit is that limit.
TEST(TrapStudy, OfTwoStatesOfShortLegsMeetsTheDiffusionLimit) {
    const double p12 = 0.1;
    const double p21 = 0.3;
    const CellStates states = States({{State(StepModel::Fixed, 0, 0.01, TurnModel::VonMises, 0),
                                       State(StepModel::Gamma, 2, 0.025, TurnModel::VonMises, 0)},
                                      {{1 - p12, p12}, {p21, 1 - p21}},
                                      {}});
    TrapDefinition study;
    study.walks.sets = {ParameterSet{TurnAlgorithm::AheadBias, 1, 2, 0, {}}};
    study.walks.soakHours = {SoakTime::OfSingle(1), SoakTime::OfSingle(2)};
    study.walks.turnRanges = {0};
    study.walks.trials = 10000;
    study.walks.seed = 5;
    study.walks.states = states;
    study.trapRadii = {2};
    Recorded recorded;
    SwimTrapShard(TrapShardPlan(study), {0, 1}, 2, nullptr, recorded);
    std::vector<TrapSums> rings;
    for (const auto& [unit, block, sums] : recorded.seen) {
        rings.resize(std::max(rings.size(), unit + 1));
        rings[unit].Merge(sums);
    }
    const TrapCellSummary summary = SummariseTrapCell(TrapCellOf(study, 0), rings);
    const long double pi1 = p21 / (p12 + p21);
    const long double pi2 = p12 / (p12 + p21);
    const long double diffusion = (pi1 * 0.01L * 0.01L + pi2 * 0.025L * 0.025L * 1.5L) / (4 * 2);
    for (const SoakCatch& soak : summary.soaks) {
        const long double limit =
            testing_theory::StehfestCatch(2, diffusion, static_cast<long double>(soak.legs) * 2);
        ASSERT_TRUE(soak.areaDiffusion.has_value());
        EXPECT_NEAR(*soak.areaDiffusion, limit, 1e-6L * limit);
        EXPECT_NEAR(soak.area, limit, 4 * soak.areaStandardError) << soak.legs;
    }
}

TEST(TrapStudy, AStopEndsIt) {
    const StudyCell cell = CellOf(kWalks[0], 100000);
    const std::vector<TrapUnit> units{
        MakeTrapUnit(cell, {25, 0, 25, 400}, {cell.Legs()}, 1, 100000)};
    struct Stopping final : TrapSink {
        void BlockDone(std::size_t, std::int64_t, const TrapSums&) override { stop.store(true); }
        std::atomic<bool> stop{false};
    } sink;
    EXPECT_THROW(SwimTrapStudy(units, {2, 0, &sink.stop}, sink), StudyInterrupted);
}

// The starts spread uniformly over the ring's area and in bearing: half of them inside the circle
// that halves its area, a quarter in each quadrant of bearing, each within four standard errors.
TEST(AnimalStarts, SpreadUniformlyOverTheRing) {
    constexpr std::size_t kCount = 40000;
    const double inner = 3;
    const double outer = 40;
    std::vector<AnimalStart> starts(kCount);
    DrawAnimalStarts(StreamKey{{7, 9}}, 1, kCount, inner, outer, starts.data());
    const double halfway = std::sqrt((inner * inner + outer * outer) / 2);
    std::size_t innerHalf = 0;
    std::size_t quadrants[4] = {};
    for (const AnimalStart& s : starts) {
        const double r = std::hypot(s.trapX, s.trapY);
        ASSERT_GE(r, inner * (1 - 1e-15));
        ASSERT_LE(r, outer * (1 + 1e-15));
        innerHalf += r < halfway ? 1 : 0;
        ++quadrants[(s.trapX >= 0 ? 0 : 1) + (s.trapY >= 0 ? 0 : 2)];
    }
    const double n = kCount;
    EXPECT_NEAR(innerHalf / n, 0.5, 4 * std::sqrt(0.25 / n));
    for (const std::size_t q : quadrants) {
        EXPECT_NEAR(q / n, 0.25, 4 * std::sqrt(0.25 * 0.75 / n));
    }
}

}  // namespace
}  // namespace ostrane::study
