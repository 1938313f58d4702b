// The window's Run gathered cell by cell for the results window: the same DMG as the sweep's, to
// the bit, with the spread of the cell's tracks and the study that draws its chart.
#include "study/plan/sweep_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/quiet_ports.h"
#include "study/output/study_chart.h"
#include "sweep_fakes.h"

namespace ostrane::study {
namespace {

using namespace testing_fakes;

// Hands each track to the cells and keeps its net displacement for an independent account.
class Recorded final : public TrackObserver {
public:
    explicit Recorded(SweepCells& cells) : cells_(cells) {}
    void TrackFinished(const RunParameters& p, long double displacement) override {
        cells_.TrackFinished(p, displacement);
        displacements.push_back(displacement);
    }
    std::vector<long double> displacements;

private:
    SweepCells& cells_;
};

class SweepCellsTest : public testing::Test {
protected:
    void Run() {
        results.cells.clear();
        recorded.displacements.clear();
        RunSweep(parameters, SweepPorts{plotter, status, results, random, &recorded});
    }

    NoTrackPlotter plotter;
    NoStatusDisplay status;
    RecordingResults results;
    FixedSeeds seeds{11};
    MersenneRandom random{seeds};
    SweepCells cells;
    Recorded recorded{cells};
    RunParameters parameters = DefaultParameters(TurnAlgorithm::AheadBias, 7);
};

TEST_F(SweepCellsTest, EachCellIsTheSweepsOwnToTheBitWithTheSpreadOfItsTracks) {
    Run();
    const std::vector<CellSummary> summaries = cells.Summaries();
    ASSERT_EQ(summaries.size(), 15u);
    const std::size_t trials = static_cast<std::size_t>(parameters.NofTrials);
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        SCOPED_TRACE(i);
        const CellSummary& s = summaries[i];
        const CellResult& written = results.cells[i];
        EXPECT_EQ(s.result.Algo, written.Algo);
        EXPECT_EQ(s.result.SwimCount, written.SwimCount);
        EXPECT_EQ(s.result.SoakHrs, written.SoakHrs);
        EXPECT_EQ(s.result.TurnRange, written.TurnRange);
        EXPECT_EQ(s.result.DMG, written.DMG);
        EXPECT_EQ(s.parameters.SoakHrs, written.SoakHrs);
        EXPECT_EQ(s.parameters.TurnRange, written.TurnRange);

        // Two passes over the cell's tracks: the mean, then the squares about it.
        const auto first = recorded.displacements.begin() + static_cast<long>(i * trials);
        const std::vector<long double> tracks(first, first + static_cast<long>(trials));
        long double sum = 0;
        for (const long double d : tracks) {
            sum += d;
        }
        const long double mean = sum / trials;
        long double squares = 0;
        for (const long double d : tracks) {
            squares += (d - mean) * (d - mean);
        }
        const long double path =
            static_cast<long double>(written.SoakHrs) * 3600 * parameters.Speed;
        const long double se = std::sqrt(squares / (trials - 1) / trials) / path;
        // Welford's running update and the two passes round differently. Straight tracks differ
        // only by the roundings of their legs, about 1e-7 of their length, so each deviation
        // keeps some 1e-12 of relative error.
        EXPECT_NEAR(static_cast<double>(s.dmgStandardError), static_cast<double>(se),
                    1e-9 * static_cast<double>(se));
        EXPECT_GT(s.dmgRmsTheory, 0);
        EXPECT_LE(s.dmgRmsTheory, 1);
    }
    // Straight tracks of a turn range of 0 all end 1 path from their start: no spread at all.
    EXPECT_EQ(summaries[0].dmgRmsTheory, 1);
}

TEST_F(SweepCellsTest, ClearedBetweenRunsItHoldsTheLatestRunAlone) {
    Run();
    cells.Clear();
    parameters.Algo = TurnAlgorithm::RandomTurn;
    Run();
    const std::vector<CellSummary> summaries = cells.Summaries();
    ASSERT_EQ(summaries.size(), 15u);
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        EXPECT_EQ(summaries[i].result.DMG, results.cells[i].DMG) << i;
        EXPECT_EQ(summaries[i].result.Algo, 0) << i;
    }
}

// A Run is complete when every cell has all its tracks; a Run that fails on the way is not, nor
// is one of other trials.
TEST_F(SweepCellsTest, CompleteOnlyWhenEveryCellHasAllItsTracks) {
    EXPECT_FALSE(cells.Complete(SweepStudy(parameters))) << "before any Run";
    Run();
    EXPECT_TRUE(cells.Complete(SweepStudy(parameters)));
    RunParameters other = parameters;
    other.NofTrials = parameters.NofTrials + 1;
    EXPECT_FALSE(cells.Complete(SweepStudy(other)));

    cells.Clear();
    RecordingPlotter failing;
    failing.failAtLeg = 5000;
    EXPECT_THROW(RunSweep(parameters, SweepPorts{failing, status, results, random, &recorded}),
                 std::runtime_error);
    EXPECT_FALSE(cells.Complete(SweepStudy(parameters))) << "a Run that failed on the way";
}

TEST_F(SweepCellsTest, TheStudyOfARunIsItsOneSetOverTheSweepsGridAndChartsItsCells) {
    parameters.Algo = TurnAlgorithm::DirectionalBias;
    parameters.Speed = 0.5f;
    parameters.TurnInt = 60;
    parameters.Compass = 270;
    Run();
    const StudyDefinition study = SweepStudy(parameters);
    const ParameterSet set{TurnAlgorithm::DirectionalBias, 0.5f, 60, 270, {}};
    EXPECT_EQ(study.sets, std::vector<ParameterSet>{set});
    EXPECT_EQ(study.soakHours, SweepSoakHours());
    EXPECT_EQ(study.turnRanges, SweepTurnRanges());
    EXPECT_EQ(study.trials, 7);
    const std::string chart = StudyChart(study, cells.Summaries(), SweepCaption(study));
    EXPECT_NE(chart.find(SetName(study, 0)), std::string::npos);
    // A Run draws from the time of day: its chart names no seed, only its trials.
    EXPECT_EQ(chart.find("Seed"), std::string::npos);
    EXPECT_NE(chart.find("7 trials a cell, each soak time's seeded from the time of day."),
              std::string::npos);
}

}  // namespace
}  // namespace ostrane::study
