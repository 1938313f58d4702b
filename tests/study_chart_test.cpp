// From a study to its chart: the names of its sets, the quantities each panel compares, and its
// caption.
#include "study/output/study_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrane::study {
namespace {

StudyDefinition Study(std::vector<ParameterSet> sets) {
    StudyDefinition study;
    study.sets = std::move(sets);
    study.soakHours = {SoakTime::OfSingle(6), SoakTime::OfSingle(12.5f)};
    study.turnRanges = {30};
    study.trials = 2000;
    study.seed = 42;
    return study;
}

// Values as typed, and the bias only where the rule turns towards it, or where the study's
// several biases would otherwise give two sets one name.
TEST(SetName, ShowsTheValuesTypedAndTheBiasWhereItCounts) {
    const struct {
        std::vector<ParameterSet> sets;
        std::size_t set;
        const char* name;
    } cases[] = {
        {{{TurnAlgorithm::RandomTurn, 2, 120, 45, {}}},
         0,
         "random, speed 2 m/s, turn interval 120 s"},
        {{{TurnAlgorithm::AheadBias, 0.3f, 60, 45, {}}},
         0,
         "ahead, speed 0.3 m/s, turn interval 60 s"},
        {{{TurnAlgorithm::DirectionalBias, 1000, 28800, -90, {}}},
         0,
         "directional, speed 1000 m/s, turn interval 28800 s, bias -90 deg"},
        {{{TurnAlgorithm::AheadBias, 0.01f, 2, 0, {}},
          {TurnAlgorithm::AheadBias, 0.01f, 2, 90, {}}},
         1,
         "ahead, speed 0.01 m/s, turn interval 2 s (bias 90 deg unused)"},
        {{{TurnAlgorithm::RandomTurn, 2, 120, 0, {}},
          {TurnAlgorithm::DirectionalBias, 2, 120, 90, {}}},
         0,
         "random, speed 2 m/s, turn interval 120 s (bias 0 deg unused)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetName(Study(c.sets), c.set), c.name);
    }
}

// The markers and their interval are the RMS, set against the RMS of the theory; the mean (DMG)
// is a series of its own.
TEST(StudyPanels, CompareTheRmsWithItsTheoryAndKeepTheMean) {
    const StudyDefinition study = Study({{TurnAlgorithm::AheadBias, 2, 120, 45, {}},
                                         {TurnAlgorithm::DirectionalBias, 2, 120, 45, {}}});
    std::vector<CellSummary> cells(study.CellCount());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const long double k = static_cast<long double>(i);
        cells[i].parameters = CellParameters(study, i);
        cells[i].result.DMG = 0.1L + k;
        cells[i].dmgStandardError = 0.2L + k;
        cells[i].dmgRms = 0.3L + k;
        cells[i].dmgRmsStandardError = 0.4L + k;
        cells[i].dmgRmsTheory = 0.5L + k;
    }
    const std::vector<ChartPanel> panels = StudyPanels(study, cells);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].title, "ahead, speed 2 m/s, turn interval 120 s");
    EXPECT_EQ(panels[1].title, "directional, speed 2 m/s, turn interval 120 s, bias 45 deg");
    std::size_t i = 0;
    for (const ChartPanel& panel : panels) {
        ASSERT_EQ(panel.series.size(), 2u);
        for (std::size_t s = 0; s < 2; ++s, ++i) {
            EXPECT_EQ(panel.series[s].soakHrs, study.soakHours[s].Single());
            ASSERT_EQ(panel.series[s].points.size(), 1u);
            const ChartPoint& p = panel.series[s].points[0];
            EXPECT_EQ(p.turn, 30);
            EXPECT_EQ(p.rms, cells[i].dmgRms);
            EXPECT_EQ(p.rmsStandardError, cells[i].dmgRmsStandardError);
            EXPECT_EQ(p.rmsTheory, cells[i].dmgRmsTheory);
            EXPECT_EQ(p.dmg, cells[i].result.DMG);
        }
    }
    EXPECT_EQ(StudyCaption(study),
              "Seed 42, 2000 trials a cell. Intervals are 95%: 1.96 standard errors either side.");
    const std::string caption = std::string(">").append(StudyCaption(study)).append("</text>");
    EXPECT_NE(StudyChart(study, cells).find(caption), std::string::npos);
}

}  // namespace
}  // namespace ostrane::study
