/*
 * Exercises RunSweep end to end through recording fakes: the order in which it calls its ports,
 * how each pass derives its legs, distance and count, the order of its random draws, the pixels it
 * plots against independently swum reference tracks, its DMG at scale and with drawing off, and
 * how it fails. The fixture's fakes share one CallLog, so calls on different ports can be checked
 * as a single sequence. The last tests pin AheadBiasHeading's reduction of a heading by 2 pi.
 */
#include "simulation/sweep.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/cell_plan.h"
#include "simulation/float_checks.h"
#include "simulation/heading_rules.h"
#include "simulation/quiet_ports.h"
#include "simulation/reference_track.h"
#include "sweep_fakes.h"

namespace ostrane {
namespace {

using namespace testing_fakes;

// Records every track's TotalDist as the sweep has it when the track ends.
class PassRecorder : public TrackObserver {
public:
    // TotalDist is read from the parameters the sweep passes in, so it records the pass's value as
    // it stands at the end of each track.
    void TrackFinished(const RunParameters& p, long double displacement) override {
        totalDists.push_back(p.TotalDist);
        displacements.push_back(displacement);
    }
    std::vector<float> totalDists;
    std::vector<long double> displacements;
};

// Plotter, status and results all append to the same log. ScriptedRandom adds its Reseed calls to
// that log and keeps the bound of every draw in random.bounds.
class SweepTest : public testing::Test {
protected:
    // The sweep works on the fixture's own parameters, so any test can read the last pass and cell
    // it left behind.
    void Run() { RunSweep(parameters, SweepPorts{plotter, status, results, random, &observer}); }

    // The first track of each pass.
    const Track& FirstTrackOfPass(int pass) const {
        // Each pass holds 5 turn-range cells of NofTrials tracks. With the default 2 trials, pass
        // 1 starts at track 10 and pass 2 at track 20.
        return plotter.tracks[static_cast<std::size_t>(pass * 5 * parameters.NofTrials)];
    }

    CallLog log;
    RecordingPlotter plotter{&log};
    RecordingStatus status{&log};
    RecordingResults results{&log};
    ScriptedRandom random{&log};
    PassRecorder observer;
    // Two trials a cell: 10 tracks a pass and 30 a Run, the counts the index arithmetic below
    // relies on.
    RunParameters parameters = DefaultParameters(TurnAlgorithm::AheadBias, 2);
};

// A turn interval of 28800 s keeps every track to one or two legs. Plotted legs do not appear in
// the log; only StartTrack does.
TEST_F(SweepTest, ACompleteRunCallsItsPortsInOrder) {
    parameters.TurnInt = 28800;
    Run();
    std::vector<std::string> expected{"OpenResults"};
    // Every pass reseeds before it shows its status. The status number falls by one with each
    // pass.
    for (const char* countdown : {"6", "5", "4"}) {
        expected.push_back("Reseed");
        expected.push_back(std::string("Status:* Running * ") + countdown);
        for (int cell = 0; cell < 5; ++cell) {
            expected.insert(expected.end(), {"StartTrack", "StartTrack", "WriteCell"});
        }
    }
    expected.insert(expected.end(), {"Status: FINISHED ", "CloseResults"});
    EXPECT_EQ(log.entries, expected);

    ASSERT_EQ(results.cells.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        // Cell i belongs to pass i / 5 and turn range i % 5. For example, cell 7 is 14 h at range
        // 20.
        EXPECT_EQ(results.cells[i].SoakHrs, 12.0f + 2 * static_cast<float>(i / 5)) << i;
        EXPECT_EQ(results.cells[i].TurnRange, 10 * static_cast<int>(i % 5)) << i;
        EXPECT_EQ(results.cells[i].Algo, 1);
    }
    // Trial numbers start again at 1 in every cell.
    for (std::size_t t = 0; t < plotter.tracks.size(); ++t) {
        for (const Leg& leg : plotter.tracks[t].legs) {
            // Two trials a cell: even track indices are trial 1 and odd ones are trial 2.
            EXPECT_EQ(leg.trial, static_cast<int>(t % 2) + 1);
        }
    }
}

// 115200 is 16 h x 3600 s x 2 m/s. Speed and TurnInt come back unchanged.
TEST_F(SweepTest, LeavesTheLastPassAndCellBehind) {
    Run();
    EXPECT_EQ(parameters.SoakHrs, 16.0f);
    EXPECT_EQ(parameters.TurnRange, 40);
    EXPECT_EQ(parameters.TotalDist, 115200.0f);
    EXPECT_EQ(parameters.Speed, 2.0f);
    EXPECT_EQ(parameters.TurnInt, 120);
}

struct DrawCase {
    TurnAlgorithm algo;
    // The first bound is the heading draw and the rest are the draws of its single leg. For the
    // biased algorithms the middle bound follows TurnRange.
    std::vector<std::int32_t> firstCell;   // the bounds of one track of TurnRange 0
    std::vector<std::int32_t> secondCell;  // and of TurnRange 10
};

class DrawOrderTest : public SweepTest, public testing::WithParamInterface<DrawCase> {};

TEST_P(DrawOrderTest, EachTrackDrawsItsHeadingThenEachLeg) {
    parameters.Algo = GetParam().algo;
    parameters.TurnInt = 28800;  // one leg per track in the first pass
    Run();
    std::vector<std::int32_t> expected;
    // Only the first two cells' four tracks are compared, because with one leg every track in them
    // draws the same bounds.
    for (const auto* cell : {&GetParam().firstCell, &GetParam().secondCell}) {
        for (int trial = 0; trial < 2; ++trial) {
            expected.insert(expected.end(), cell->begin(), cell->end());
        }
    }
    ASSERT_GE(random.bounds.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::int32_t>(random.bounds.begin(), random.bounds.begin() + expected.size()),
        expected);
    // For example, RandomTurn has one draw a leg, giving 10 x (2 + 2 + 3) = 70 bounds; the biased
    // algorithms have two, giving 110.
    const std::size_t perLeg = GetParam().firstCell.size() - 1;
    // Per track 1 + perLeg x legs draws; legs are 1, 1 and 2 in the three passes.
    EXPECT_EQ(random.bounds.size(), 10 * ((1 + perLeg) + (1 + perLeg) + (1 + 2 * perLeg)));
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, DrawOrderTest,
    testing::Values(DrawCase{TurnAlgorithm::RandomTurn, {6283, 6283}, {6283, 6283}},
                    DrawCase{TurnAlgorithm::AheadBias, {6283, 0, 2}, {6283, 10, 2}},
                    DrawCase{TurnAlgorithm::DirectionalBias, {6283, 0, 2}, {6283, 10, 2}}));

TEST_F(SweepTest, NoTurnSwimsStraightAlongTheInitialHeading) {
    Run();  // every draw 0: heading 0, down the y axis, and no turn
    // The leg counts are soak seconds over the 120 s turn interval: 43200 / 120 = 360.
    const std::int32_t legCounts[] = {360, 420, 480};
    for (int pass = 0; pass < 3; ++pass) {
        const Track& track = FirstTrackOfPass(pass);
        // Each track starts at pixel (300, 300) and ends 300 pixels further down y, at (300, 600).
        EXPECT_EQ(track.startX, 300);
        EXPECT_EQ(track.startY, 300);
        ASSERT_EQ(track.legs.size(), static_cast<std::size_t>(legCounts[pass]));
        EXPECT_EQ(track.legs.back().px, 300);
        EXPECT_EQ(track.legs.back().py, 600);
    }
    // 240 m legs exactly: every track ends TotalDist from its start, so DMG is 1.
    for (const CellResult& cell : results.cells) {
        // The comparison is exact: straight legs leave no rounding in the displacement.
        EXPECT_EQ(cell.DMG, 1.0L);
    }
}

TEST_F(SweepTest, DirectionalBiasWithoutTurnsFollowsTheBias) {
    parameters.Algo = TurnAlgorithm::DirectionalBias;
    parameters.Compass = 90;  // to the right
    Run();
    const Track& track = plotter.tracks.front();
    // With the bias at 90 the track ends 300 pixels to the right of its start rather than below
    // it.
    EXPECT_EQ(track.legs.back().px, 600);
    EXPECT_EQ(track.legs.back().py, 300);
    EXPECT_NEAR(static_cast<double>(results.cells.front().DMG), 1.0, 1e-6);
}

struct PassCase {
    const char* name;
    float speed;
    std::int32_t turnInt;
    std::int32_t legs[3];
    float totalDist[3];
    std::int32_t swimCount[3];
    std::int32_t startPixel[3];  // -1: not checked
};

class PassSetUpTest : public SweepTest, public testing::WithParamInterface<PassCase> {};

// Each pass's first track is at index pass x 10 in the observer's record, and its first cell is at
// index pass x 5 in the written results.
TEST_P(PassSetUpTest, DerivesLegsDistancesAndCounts) {
    const PassCase& c = GetParam();
    parameters.Speed = c.speed;
    parameters.TurnInt = c.turnInt;
    Run();
    for (int pass = 0; pass < 3; ++pass) {
        const Track& track = FirstTrackOfPass(pass);
        EXPECT_EQ(track.legs.size(), static_cast<std::size_t>(c.legs[pass])) << pass;
        EXPECT_EQ(observer.totalDists[static_cast<std::size_t>(pass * 10)], c.totalDist[pass])
            << pass;
        EXPECT_EQ(results.cells[static_cast<std::size_t>(pass * 5)].SwimCount, c.swimCount[pass])
            << pass;
        if (c.startPixel[pass] >= 0) {
            EXPECT_EQ(track.startX, c.startPixel[pass]) << pass;
            EXPECT_EQ(track.startY, c.startPixel[pass]) << pass;
        }
    }
}

// The exact decimal value of the float nearest 0.01. In the Slowest case it gives 12 h x 3600 x
// 0.01 = 432 m.
constexpr float kMinSpeed = 0.00999999977648258209228515625f;

INSTANTIATE_TEST_SUITE_P(
    Parameters, PassSetUpTest,
    testing::Values(
        PassCase{"Default",
                 2,
                 120,
                 {360, 420, 480},
                 {86400, 100800, 115200},
                 {360, 420, 480},
                 {300, 300, 300}},
        // 43200 / 7 = 6171.4 legs of 14 m, but the 16-hour quotient 8228.57 rounds up.
        PassCase{"Seven",
                 2,
                 7,
                 {6171, 7200, 8228},
                 {86394, 100800, 115192},
                 {6171, 7200, 8229},
                 {-1, -1, 299}},
        // 1.5 legs: one swum, two counted (ties to even).
        PassCase{"Longest", 2, 28800, {1, 1, 2}, {57600, 57600, 115200}, {2, 2, 2}, {-1, -1, -1}},
        PassCase{
            "HalfEven", 2, 3456, {12, 14, 16}, {82944, 96768, 110592}, {12, 15, 17}, {-1, -1, -1}},
        PassCase{
            "HalfOdd", 2, 3200, {13, 15, 18}, {83200, 96000, 115200}, {14, 16, 18}, {-1, -1, -1}},
        PassCase{"Slowest",
                 kMinSpeed,
                 2,
                 {21600, 25200, 28800},
                 {432, 504, 576},
                 {21600, 25200, 28800},
                 {299, 299, 299}}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

class OneLegTest : public SweepTest, public testing::WithParamInterface<TurnAlgorithm> {};

// In the 12 h and 14 h passes a 28800 s leg is the only one swum. DMG divides its 57600 m by the
// nominal path rather than by TotalDist: 57600 / 86400 = 2/3 and 57600 / 100800 = 4/7.
TEST_P(OneLegTest, OneLegTracksGetTheLegOverTheNominalPath) {
    FixedSeeds seeds(99);
    MersenneRandom mersenne(seeds);
    parameters.Algo = GetParam();
    parameters.TurnInt = 28800;
    parameters.NofTrials = 10;
    // No observer is passed here, so the run does not depend on one.
    RunSweep(parameters, SweepPorts{plotter, status, results, mersenne});
    // Each displacement is the 57600 m leg, off by the rounding of a single near 1e5 (< 0.01 m).
    for (int cell = 0; cell < 5; ++cell) {
        // The 16 h cells, which hold two legs each, are left unchecked.
        EXPECT_NEAR(static_cast<double>(results.cells[cell].DMG), 2.0 / 3, 1e-6);
        EXPECT_NEAR(static_cast<double>(results.cells[cell + 5].DMG), 4.0 / 7, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, OneLegTest,
                         testing::Values(TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                                         TurnAlgorithm::DirectionalBias));

class SweepPixelTest : public testing::TestWithParam<TurnAlgorithm> {};

// Every pixel a Run draws is the pixel of the reference tracks: swum leg by leg in extended with
// the x87 sine and cosine, on the same generator, in the same order.
TEST_P(SweepPixelTest, EveryPixelIsThatOfTheReferenceTracks) {
    // Three trials, 600 s legs, a speed of 1.25 m/s and a bias of 300 exercise turning in every
    // algorithm.
    RunParameters p = DefaultParameters(GetParam(), 3);
    p.TurnInt = 600;
    p.Speed = 1.25f;
    p.Compass = 300;
    FixedSeeds seeds(2026);
    MersenneRandom random(seeds);
    RecordingPlotter plotter;
    RecordingStatus status;
    RecordingResults results;
    RunSweep(p, SweepPorts{plotter, status, results, random});

    // A second generator on the same seeds replays the sweep's draws independently of it.
    MersenneRandom reference(seeds);
    SerialDraws draws(reference);
    std::size_t track = 0;
    for (int pass = 6; pass <= 8; ++pass) {
        RunParameters cell = p;
        cell.SoakHrs = static_cast<float>(2 * pass);
        const PassPlan plan = PlanPass(cell);
        const auto pixel = [&](float metres) {
            // Pixels truncate the extended metres times the pass's scale, as the sweep's plotted
            // start does.
            return static_cast<std::int32_t>(static_cast<long double>(metres) * plan.scale);
        };
        // One reseed a pass, matching the Reseed the sweep logs before each pass.
        reference.Reseed();
        for (int range = 0; range <= 40; range += 10) {
            cell.TurnRange = range;
            for (std::int32_t trial = 1; trial <= p.NofTrials; ++trial, ++track) {
                ASSERT_LT(track, plotter.tracks.size());
                const Track& drawn = plotter.tracks[track];
                EXPECT_EQ(drawn.startX, pixel(plan.totalDist));
                EXPECT_EQ(drawn.startY, pixel(plan.totalDist));
                std::vector<Leg> legs;
                // The heading is drawn before any leg, the same order DrawOrderTest checks.
                const float heading = HeadingOfDraw(draws.Below(kRandomHeadings));
                SwimReferenceTrack(PlanLegs(cell, plan), heading, draws, [&](float x, float y) {
                    legs.push_back({pixel(x), pixel(y), trial});
                });
                ASSERT_EQ(drawn.legs, legs)
                    << "pass " << pass << ", range " << range << ", trial " << trial;
            }
        }
    }
    // The sweep must plot no tracks beyond those the reference swam.
    EXPECT_EQ(track, plotter.tracks.size());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, SweepPixelTest,
                         testing::Values(TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                                         TurnAlgorithm::DirectionalBias));

TEST(SweepAtScale, AMillionOneLegTracksKeepTheirSum) {
    // Past 2^24 tracks a single-precision sum stops growing; the cell's mean must not drift.
    RunParameters p = DefaultParameters(TurnAlgorithm::DirectionalBias, 1000000);
    // One-leg tracks again, so the expected DMGs are 2/3 and 4/7 as in OneLegTest, here within a
    // relative 1e-6.
    p.TurnInt = 28800;
    // Drawing off keeps a million trials from plotting any legs.
    p.DisplayTracks = false;
    FixedSeeds seeds(3);
    MersenneRandom mersenne(seeds);
    NoTrackPlotter plotter;
    NoStatusDisplay status;
    RecordingResults results;
    RunSweep(p, SweepPorts{plotter, status, results, mersenne});
    for (int cell = 0; cell < 5; ++cell) {
        EXPECT_NEAR(static_cast<double>(results.cells[cell].DMG), 2.0 / 3, 2.0 / 3 * 1e-6);
        EXPECT_NEAR(static_cast<double>(results.cells[cell + 5].DMG), 4.0 / 7, 4.0 / 7 * 1e-6);
    }
}

TEST_F(SweepTest, DrawingOffStillStartsTracksAndGivesTheSameResults) {
    // Two generators on one seed list give both runs the same draws, so any difference in DMG can
    // only come from drawing.
    FixedSeeds seeds(1234);
    MersenneRandom drawn(seeds);
    MersenneRandom hidden(seeds);
    parameters.NofTrials = 3;
    RunParameters shown = parameters;
    RunSweep(shown, SweepPorts{plotter, status, results, drawn});

    RecordingPlotter quiet;
    RecordingResults quietResults;
    parameters.DisplayTracks = false;
    RunSweep(parameters, SweepPorts{quiet, status, quietResults, hidden});

    // 3 passes x 5 cells x 3 trials = 45 tracks, each still started but given no legs.
    ASSERT_EQ(quiet.tracks.size(), 45u);
    for (const Track& track : quiet.tracks) {
        EXPECT_TRUE(track.legs.empty());
    }
    ASSERT_EQ(quietResults.cells.size(), results.cells.size());
    for (std::size_t i = 0; i < results.cells.size(); ++i) {
        EXPECT_EQ(quietResults.cells[i].DMG, results.cells[i].DMG) << i;
    }
    EXPECT_LT(results.cells[1].DMG, 1.0L);  // real turns, not straight lines
}

// With FLT_MAX as the speed the leg length overflows. The log shows that the sweep abandons the
// results before any Reseed or status.
TEST_F(SweepTest, LegLengthTooLargeFailsBeforeThePassStatus) {
    parameters.Speed = FLT_MAX;
    try {
        Run();
        FAIL() << "no failure";
    } catch (const FloatingPointError& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    EXPECT_EQ(log.entries, (std::vector<std::string>{"OpenResults", "AbandonResults"}));
}

TEST_F(SweepTest, AFailureMidRunEndsItAndAbandonsTheResults) {
    // First-pass tracks have 360 legs, so 3 cells of 2 tracks use 2160 legs, and leg 2165 falls in
    // the fourth cell.
    plotter.failAtLeg = 360 * 2 * 3 + 5;  // in the fourth cell of the first pass
    EXPECT_THROW(Run(), std::runtime_error);
    // Only the three finished cells are written, and the parameters stay at the failing cell: 12
    // h, range 30.
    EXPECT_EQ(results.cells.size(), 3u);
    EXPECT_EQ(status.texts, std::vector<std::string>{"* Running * 6"});
    EXPECT_EQ(log.entries.back(), "AbandonResults");
    EXPECT_EQ(parameters.SoakHrs, 12.0f);
    EXPECT_EQ(parameters.TurnRange, 30);
}

TEST_F(SweepTest, AFailedOpenRunsNothing) {
    // When the open fails nothing is abandoned, and the parameters keep their initial SoakHrs.
    results.failOpen = true;
    EXPECT_THROW(Run(), std::runtime_error);
    EXPECT_EQ(log.entries, std::vector<std::string>{"OpenResults"});
    EXPECT_EQ(parameters.SoakHrs, 24.0f);
}

TEST(AheadBiasHeading, OnlyAHeadingAboveTwoPiIsReducedAndOnlyOnce) {
    // The float just below the float nearest 2 pi. Stepping up from it returns to that nearest
    // float, which the second assertion shows lies above kTwoPi.
    const float belowTwoPi = std::nextafter(static_cast<float>(kTwoPi), 0.0f);
    ASSERT_LT(belowTwoPi, kTwoPi);
    EXPECT_EQ(AheadBiasHeading(belowTwoPi, 0), belowTwoPi);

    const float aboveTwoPi = std::nextafter(belowTwoPi, 10.0f);
    ASSERT_GT(aboveTwoPi, kTwoPi);
    EXPECT_EQ(AheadBiasHeading(aboveTwoPi, 0), StoreSingle(aboveTwoPi - kTwoPi));

    // The sum is stored as single before it is compared and reduced, and the difference is stored
    // as single again.
    EXPECT_EQ(AheadBiasHeading(6.2f, 0.39L * kPi),
              StoreSingle(StoreSingle(6.2L + 0.39L * kPi) - kTwoPi));
    // 13 - 2 pi is about 6.72, still above 2 pi, yet it is not reduced a second time.
    const float twice = AheadBiasHeading(13.0f, 0);
    EXPECT_GT(twice, kTwoPi);  // 13 - 2 pi, not reduced again
    EXPECT_EQ(twice, StoreSingle(13.0L - kTwoPi));
}

TEST(AheadBiasHeading, NegativeHeadingsAreNeverRaised) {
    // A negative sum comes back only stored as single, with nothing added, and -1000 passes
    // through unchanged.
    EXPECT_EQ(AheadBiasHeading(-0.1f, -0.39L * kPi), StoreSingle(-0.1f - 0.39L * kPi));
    EXPECT_EQ(AheadBiasHeading(-1000.0f, 0), -1000.0f);
}

}  // namespace
}  // namespace ostrane
