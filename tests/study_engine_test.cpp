// The study engine: its counter-based draws, its blocks on many threads and shards, and that a
// cell's figures are those of the reference tracks swum on the same draws.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "simulation/cell_plan.h"
#include "simulation/heading_rules.h"
#include "simulation/reference_track.h"
#include "study/block_engine.h"
#include "study/cell_collector.h"
#include "study/study_definition.h"
#include "study/theory.h"
#include "study/track_draws.h"

namespace ostrane::study {
namespace {

TEST(TrackDraws, HalvesAreThePhiloxBlocksOfTheTrackInOrder) {
    const StreamKey key = CellStreamKey(5, RunParameters{});
    TrackDraws draws(key, 0x100000007ull);
    const r123::Philox4x32 philox;
    for (std::uint32_t block = 0; block < 20; ++block) {
        const auto words = philox({{block, 7, 1, 0}}, key);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(draws.NextHalf(), words[i] & 0xFFFFu) << "block " << block << ", word " << i;
            ASSERT_EQ(draws.NextHalf(), words[i] >> 16) << "block " << block << ", word " << i;
        }
    }
}

// Below(n) is Lemire's draw on the stream's 16-bit halves (two of them, low first, above 2^16):
// a draw whose low product falls under 2^16 mod n, or 2^32 mod n, is passed over, and only such
// a draw.
TEST(TrackDraws, BoundedDrawsRejectExactlyTheBiasedDraws) {
    const StreamKey key = CellStreamKey(9, RunParameters{});
    for (const std::uint32_t n : {3u, 200u, 6283u, 40000u, 65536u, 65537u, 0x40000001u}) {
        TrackDraws draws(key, 1);
        TrackDraws halves(key, 1);
        const bool wide = n > 0x10000u;
        const std::uint64_t unit = wide ? 0x100000000ull : 0x10000ull;
        const std::uint64_t threshold = (unit - n) % n;
        int rejected = 0;
        for (int i = 0; i < 2000; ++i) {
            std::uint64_t product = 0;
            do {
                std::uint64_t draw = halves.NextHalf();
                if (wide) {
                    draw |= std::uint64_t{halves.NextHalf()} << 16;
                }
                product = draw * n;
                rejected += product % unit < threshold ? 1 : 0;
            } while (product % unit < threshold);
            ASSERT_EQ(draws.Below(static_cast<std::int32_t>(n)),
                      static_cast<std::int32_t>(product / unit))
                << "n " << n << ", draw " << i;
        }
        if (n == 40000u || n == 0x40000001u) {
            EXPECT_GT(rejected, 200) << n;  // about a quarter of the draws fall in the biased band
        }
    }
}

TEST(TrackDraws, BoundedDrawsAreUniform) {
    // Chi-square with n - 1 degrees of freedom; 1% critical values.
    struct Case {
        std::int32_t n;
        double critical;
    };
    for (const Case c : {Case{2, 6.63}, Case{7, 16.81}, Case{40, 62.43}}) {
        TrackDraws draws(CellStreamKey(11, RunParameters{}), 3);
        const int samples = 200000;
        std::vector<int> counts(static_cast<std::size_t>(c.n));
        for (int i = 0; i < samples; ++i) {
            const std::int32_t d = draws.Below(c.n);
            ASSERT_GE(d, 0);
            ASSERT_LT(d, c.n);
            ++counts[static_cast<std::size_t>(d)];
        }
        const double expected = static_cast<double>(samples) / c.n;
        double chiSquare = 0;
        for (const int count : counts) {
            chiSquare += (count - expected) * (count - expected) / expected;
        }
        EXPECT_LT(chiSquare, c.critical) << "n " << c.n;
    }
}

TEST(TrackDraws, EveryValueDefiningACellKeysItsStreams) {
    RunParameters base;
    base.Algo = TurnAlgorithm::AheadBias;
    base.Speed = 2;
    base.TurnInt = 120;
    base.Compass = 45;
    base.SoakHrs = 12;
    base.TurnRange = 10;
    std::set<std::pair<std::uint32_t, std::uint32_t>> keys;
    const auto add = [&](const RunParameters& p, std::uint64_t seed) {
        const StreamKey key = CellStreamKey(seed, p);
        keys.insert({key[0], key[1]});
    };
    add(base, 1);
    add(base, 2);
    RunParameters p = base;
    p.Algo = TurnAlgorithm::RandomTurn;
    add(p, 1);
    p = base;
    p.Speed = 2.5f;
    add(p, 1);
    p = base;
    p.TurnInt = 121;
    add(p, 1);
    p = base;
    p.Compass = 46;
    add(p, 1);
    p = base;
    p.SoakHrs = 14;
    add(p, 1);
    p = base;
    p.TurnRange = 20;
    add(p, 1);
    p = base;
    p.NofTrials = 1000;  // not part of the key: more trials extend a cell's tracks
    add(p, 1);
    EXPECT_EQ(keys.size(), 8u);
}

StudyDefinition SmallStudy(TurnAlgorithm algo, std::int32_t trials) {
    StudyDefinition study;
    study.sets = {{algo, 1.5f, 600, 300}};
    study.soakHours = {12, 16};
    study.turnRanges = {0, 30};
    study.trials = trials;
    study.seed = 77;
    return study;
}

// Records every block the engine hands on, in order.
class RecordingSink final : public BlockSink {
public:
    void BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums,
                   const KernelCounts&) override {
        blocks.push_back({cell, block, sums});
        if (stopAfter > 0 && static_cast<int>(blocks.size()) == stopAfter) {
            stop.store(true);
        }
    }
    struct Block {
        std::size_t cell;
        std::int64_t block;
        TrackSums sums;
    };
    std::vector<Block> blocks;
    std::atomic<bool> stop{false};
    int stopAfter = 0;
};

class EngineTest : public testing::TestWithParam<TurnAlgorithm> {};

// Each cell's sums are those of its reference tracks, swum one by one on the same draws and
// summed block by block in trial order.
TEST_P(EngineTest, ACellsSumsAreThoseOfItsReferenceTracks) {
    const StudyDefinition study = SmallStudy(GetParam(), 600);
    const std::vector<StudyCell> cells = MakeCells(study);
    RecordingSink sink;
    SwimStudy(cells, EngineOptions{3, Shard{}, nullptr}, sink);
    ASSERT_EQ(sink.blocks.size(), cells.size() * 3);
    for (std::size_t i = 0; i < sink.blocks.size(); ++i) {
        const RecordingSink::Block& got = sink.blocks[i];
        ASSERT_EQ(got.cell, i / 3);
        ASSERT_EQ(got.block, static_cast<std::int64_t>(i % 3));
        const StudyCell& cell = cells[got.cell];
        const LegPlan plan = PlanLegs(cell.parameters, *cell.pass);
        TrackSums expected;
        const std::int64_t first = got.block * kTrialsPerBlock + 1;
        for (std::int64_t trial = first;
             trial < std::min<std::int64_t>(first + kTrialsPerBlock, 601); ++trial) {
            TrackDraws draws(cell.key, static_cast<std::uint64_t>(trial));
            const float heading = HeadingOfDraw(draws.Below(kRandomHeadings));
            expected.Add(SwimReferenceTrack(plan, heading, draws, [](float, float) {}));
        }
        EXPECT_EQ(got.sums, expected) << "cell " << got.cell << ", block " << got.block;
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, EngineTest,
                         testing::Values(TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                                         TurnAlgorithm::DirectionalBias));

TEST(Engine, ShardsTogetherHoldEveryBlockOnceWithTheSameSums) {
    const std::vector<StudyCell> cells = MakeCells(SmallStudy(TurnAlgorithm::AheadBias, 1000));
    RecordingSink whole;
    SwimStudy(cells, EngineOptions{2, Shard{}, nullptr}, whole);
    std::vector<RecordingSink::Block> merged(whole.blocks.size());
    std::vector<int> seen(whole.blocks.size());
    for (std::int64_t shard = 0; shard < 3; ++shard) {
        RecordingSink part;
        SwimStudy(cells, EngineOptions{2, Shard{shard, 3}, nullptr}, part);
        for (const RecordingSink::Block& block : part.blocks) {
            const std::size_t place = block.cell * 4 + static_cast<std::size_t>(block.block);
            EXPECT_EQ(static_cast<std::int64_t>(place) % 3, shard);
            merged[place] = block;
            ++seen[place];
        }
    }
    for (std::size_t place = 0; place < whole.blocks.size(); ++place) {
        EXPECT_EQ(seen[place], 1) << place;
        EXPECT_EQ(merged[place].sums, whole.blocks[place].sums) << place;
    }
}

TEST(Engine, AFailedCellComesAfterEveryBlockBeforeIt) {
    StudyDefinition study = SmallStudy(TurnAlgorithm::DirectionalBias, 300);
    std::vector<StudyCell> cells = MakeCells(study);
    cells[2].failure = std::make_exception_ptr(std::runtime_error("cell 2 failed"));
    cells[2].blocks = 1;
    RecordingSink sink;
    EXPECT_THROW(
        {
            try {
                SwimStudy(cells, EngineOptions{2, Shard{}, nullptr}, sink);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "cell 2 failed");
                throw;
            }
        },
        std::runtime_error);
    ASSERT_EQ(sink.blocks.size(), 4u);
    EXPECT_EQ(sink.blocks.back().cell, 1u);
}

TEST(Engine, ARaisedStopEndsTheStudyBetweenBlocks) {
    const std::vector<StudyCell> cells = MakeCells(SmallStudy(TurnAlgorithm::AheadBias, 2000));
    RecordingSink sink;
    sink.stopAfter = 3;
    EXPECT_THROW(SwimStudy(cells, EngineOptions{2, Shard{}, &sink.stop}, sink), StudyInterrupted);
    ASSERT_EQ(sink.blocks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.blocks[i].block, static_cast<std::int64_t>(i));
    }
}

class TheoryTest : public testing::TestWithParam<TurnAlgorithm> {};

// The engine's mean square net displacement meets its theory: 40,000 tracks of 50 legs with a
// turn range of 30, the standard error taken from the spread of the 157 blocks' own mean squares.
TEST_P(TheoryTest, TheEnginesMeanSquareMeetsTheTheory) {
    RunParameters p;
    p.Algo = GetParam();
    p.Speed = 1;
    p.TurnInt = 72;
    p.Compass = 45;
    p.SoakHrs = 1;  // 50 legs of 72 m
    p.TurnRange = 30;
    p.NofTrials = 40000;
    const StudyCell cell = MakeStudyCell(p, 2027);
    std::vector<long double> blockMeanSquares;
    for (std::int64_t block = 0; block < cell.blocks; ++block) {
        KernelCounts counts;
        const TrackSums sums = SwimBlock(cell, block, counts);
        const long double n = static_cast<long double>(sums.count);
        blockMeanSquares.push_back((sums.squaredDeviations + sums.sum * sums.sum / n) / n);
    }
    long double mean = 0;
    for (const long double ms : blockMeanSquares) {
        mean += ms;
    }
    mean /= blockMeanSquares.size();
    long double spread = 0;
    for (const long double ms : blockMeanSquares) {
        spread += (ms - mean) * (ms - mean);
    }
    const long double blocks = static_cast<long double>(blockMeanSquares.size());
    const long double standardError = std::sqrt(spread / (blocks - 1) / blocks);
    const long double theory = ExpectedSquaredDisplacement(p.Algo, 50, 72, 30);
    EXPECT_NEAR(static_cast<double>(mean), static_cast<double>(theory),
                static_cast<double>(4 * standardError))
        << "standard error " << static_cast<double>(standardError);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, TheoryTest,
                         testing::Values(TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                                         TurnAlgorithm::DirectionalBias));

// Blocks combined pairwise give the mean and the squared deviations of all their tracks, to
// within a few roundings of extended.
TEST(TrackSums, MergedBlocksGiveTheDeviationsOfAllTheirTracks) {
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
        mean += v;
    }
    mean /= values.size();
    long double deviations = 0;
    for (const long double v : values) {
        deviations += (v - mean) * (v - mean);
    }
    EXPECT_EQ(merged.count, 1000);
    EXPECT_NEAR(static_cast<double>(merged.sum / 1000 / mean), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(merged.squaredDeviations / deviations), 1.0, 1e-9);
}

}  // namespace
}  // namespace ostrane::study
