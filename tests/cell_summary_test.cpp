// What a cell's summary makes of its tracks' sums: the moments of R² kept beside those of R, and
// the standard error of dmg_rms that they give.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "study/engine/study_cell.h"
#include "study/engine/track_sums.h"
#include "study/plan/cell_collector.h"

namespace ostrane::study {
namespace {

// Blocks combined pairwise give the mean and the squared deviations of the squares of all their
// tracks, to within a few roundings of extended, where the squares barely differ.
TEST(TrackSums, MergedBlocksGiveTheDeviationsOfTheSquares) {
    std::vector<long double> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(57600 + std::sin(i * 0.7L) * 1e-3L);
    }
    TrackSums merged;
    for (std::size_t start = 0; start < values.size(); start += 256) {
        TrackSums block;
        for (std::size_t i = start; i < std::min(values.size(), start + 256); ++i) {
            block.Add(values[i]);
        }
        merged.Merge(block);
    }
    long double mean = 0;
    for (const long double v : values) {
        mean += v * v;
    }
    mean /= values.size();
    long double deviations = 0;
    for (const long double v : values) {
        deviations += (v * v - mean) * (v * v - mean);
    }
    EXPECT_NEAR(static_cast<double>(merged.squares / 1000 / mean), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(merged.squaresDeviations / deviations), 1.0, 1e-9);
}

// The standard error of dmg_rms is what its spread over independent cells shows: 400 cells of 300
// tracks, alike but for their seeds. The spread's own estimate is good to about 4% (one standard
// error of a standard deviation from 400 values), so 15% is four of them.
TEST(CellSummary, TheRmsStandardErrorIsTheSpreadOfTheRmsOverRepeatedCells) {
    RunParameters p;
    p.Algo = TurnAlgorithm::DirectionalBias;
    p.Speed = 1;
    p.TurnInt = 72;
    p.Compass = 45;
    p.SoakHrs = 1;  // 50 legs of 72 m
    p.TurnRange = 60;
    p.NofTrials = 300;
    const int repeats = 400;
    std::vector<double> rms;
    double meanError = 0;
    for (int seed = 1; seed <= repeats; ++seed) {
        const StudyCell cell = MakeStudyCell(p, static_cast<std::uint64_t>(seed));
        TrackSums sums;
        for (std::int64_t block = 0; block < cell.blocks; ++block) {
            sums.Merge(SwimBlock(cell, block));
        }
        const CellSummary summary = Summarise(cell, sums);
        rms.push_back(static_cast<double>(summary.dmgRms));
        meanError += static_cast<double>(summary.dmgRmsStandardError) / repeats;
    }
    double mean = 0;
    for (const double r : rms) {
        mean += r / repeats;
    }
    double spread = 0;
    for (const double r : rms) {
        spread += (r - mean) * (r - mean) / (repeats - 1);
    }
    EXPECT_NEAR(meanError / std::sqrt(spread), 1, 0.15)
        << "standard error " << meanError << ", spread " << std::sqrt(spread);
}

}  // namespace
}  // namespace ostrane::study
