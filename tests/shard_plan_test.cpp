// How a study splits into shards: contiguous runs of blocks in shard order, balanced by the legs
// they swim, swum as the whole study swims them; and the limits of a study that shards and merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "study/engine/block_engine.h"
#include "study/plan/shard_plan.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {
namespace {

StudyDefinition Study(std::vector<float> soakHours, std::vector<std::int32_t> turnIntervals,
                      std::int32_t trials) {
    StudyDefinition study;
    for (const std::int32_t turnInt : turnIntervals) {
        study.sets.push_back({TurnAlgorithm::DirectionalBias, 1.5f, turnInt, 300, {}});
    }
    for (const float hours : soakHours) {
        study.soakHours.push_back(SoakTime::OfSingle(hours));
    }
    study.turnRanges = {0, 30};
    study.trials = trials;
    study.seed = 77;
    return study;
}

struct Split {
    const char* name;
    StudyDefinition study;
};

// Cells of very different legs, a single long cell, and fewer blocks than shards.
const Split kSplits[] = {
    {"UnevenCells", Study({1, 48, 6}, {60, 3600}, 600)},
    {"OneLongCell", Study({12}, {120}, 5000)},
    {"FewBlocks", Study({2}, {120}, 20)},
};

class ShardPlanTest : public testing::TestWithParam<Split> {};

// For every count of shards, the runs follow each other from the first block to the last, and
// each holds its share of the legs that the cells' tracks really swim, give or take a block.
TEST_P(ShardPlanTest, RunsCoverTheStudyInOrderWithEvenLegs) {
    const StudyDefinition& study = GetParam().study;
    const std::vector<StudyCell> cells = MakeCells(study);
    const std::int64_t perCell = BlocksPerCell(study);
    std::vector<double> blockLegs;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        for (std::int64_t block = 0; block < perCell; ++block) {
            blockLegs.push_back(double(cells[cell].Legs()) * double(TracksInBlock(study, block)));
        }
    }
    double total = 0;
    for (const double legs : blockLegs) {
        total += legs;
    }
    const double largest = *std::max_element(blockLegs.begin(), blockLegs.end());
    const ShardPlan plan(study);
    for (std::int64_t shards = 1; shards <= 40; ++shards) {
        std::int64_t next = 0;
        for (std::int64_t k = 0; k < shards; ++k) {
            const BlockRun run = plan.RunOf({k, shards});
            ASSERT_EQ(run.first, next) << "shard " << k << " of " << shards;
            ASSERT_LE(run.first, run.end) << "shard " << k << " of " << shards;
            double legs = 0;
            for (std::int64_t place = run.first; place < run.end; ++place) {
                legs += blockLegs[static_cast<std::size_t>(place)];
            }
            EXPECT_NEAR(legs, total / double(shards), largest) << "shard " << k << " of " << shards;
            next = run.end;
        }
        ASSERT_EQ(next, static_cast<std::int64_t>(blockLegs.size())) << shards << " shards";
    }
}

// Records every block it is handed, in order.
class RecordingSink final : public BlockSink {
public:
    void BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) override {
        blocks.push_back({cell, block, sums});
    }
    struct Block {
        std::size_t cell;
        std::int64_t block;
        TrackSums sums;
        bool operator==(const Block&) const = default;
    };
    std::vector<Block> blocks;
};

// Each shard hands on exactly its run's blocks, numbered as in the whole study, with the sums the
// whole study swims for them, whether it starts or ends within a cell.
TEST_P(ShardPlanTest, AShardSwimsItsRunAsTheWholeStudyDoes) {
    const StudyDefinition& study = GetParam().study;
    const std::vector<StudyCell> cells = MakeCells(study);
    RecordingSink whole;
    SwimStudy(cells, EngineOptions{2, 0, nullptr}, whole);
    const ShardPlan plan(study);
    const std::int64_t perCell = BlocksPerCell(study);
    for (const std::int64_t shards : {1, 3, 7}) {
        std::vector<RecordingSink::Block> joined;
        for (std::int64_t k = 0; k < shards; ++k) {
            RecordingSink part;
            SwimShard(plan, {k, shards}, 2, nullptr, part);
            const BlockRun run = plan.RunOf({k, shards});
            ASSERT_EQ(static_cast<std::int64_t>(part.blocks.size()), run.end - run.first);
            if (!part.blocks.empty()) {
                EXPECT_EQ(
                    static_cast<std::int64_t>(part.blocks[0].cell) * perCell + part.blocks[0].block,
                    run.first);
            }
            joined.insert(joined.end(), part.blocks.begin(), part.blocks.end());
        }
        EXPECT_EQ(joined, whole.blocks) << shards << " shards";
    }
}

INSTANTIATE_TEST_SUITE_P(Studies, ShardPlanTest, testing::ValuesIn(kSplits),
                         [](const testing::TestParamInfo<Split>& info) {
                             return std::string(info.param.name);
                         });

// A long cell is spread over the shards, not left to one.
TEST(ShardPlan, ALongCellSpreadsOverTheShards) {
    StudyDefinition study = Study({1, 24}, {120}, 256 * 12);
    study.turnRanges = {0};
    const ShardPlan plan(study);
    // The 24-hour cell swims 24 of the 25 parts of the legs: shard 0 takes the short cell and
    // three of the long one's twelve blocks, and each other shard three more.
    EXPECT_EQ(plan.RunOf({0, 4}), (BlockRun{0, 15}));
    EXPECT_EQ(plan.RunOf({1, 4}), (BlockRun{15, 18}));
    EXPECT_EQ(plan.RunOf({2, 4}), (BlockRun{18, 21}));
    EXPECT_EQ(plan.RunOf({3, 4}), (BlockRun{21, 24}));
}

TEST(StudyLimits, EachLimitIsTheLastCountAccepted) {
    struct Case {
        std::size_t soakHours, turnRanges, sets;
        std::int64_t shards;
        const char* message;  // empty when accepted
    };
    const Case cases[] = {
        {1000, 1, 1, 1, ""},
        {1001, 1, 1, 1, "a study has at most 1000 soak times, not 1001"},
        {1, 101, 1, 1, ""},
        {1, 102, 1, 1, "a study has at most 101 turn ranges, not 102"},
        {1, 1, 100000, 1, ""},
        {1, 1, 100001, 1, "a study has at most 100000 parameter sets, not 100001"},
        {1000, 100, 10, 1, ""},
        {1000, 101, 10, 1, "a study has at most 1000000 cells, not 1010000"},
        {1, 1, 1, 1000000, ""},
        {1, 1, 1, 1000001, "a study has at most 1000000 shards, not 1000001"},
    };
    for (const Case& c : cases) {
        StudyDefinition study;
        study.soakHours.assign(c.soakHours, SoakTime::OfSingle(12));
        study.turnRanges.assign(c.turnRanges, 0);
        study.sets.assign(c.sets, ParameterSet{});
        try {
            CheckStudyLimits(study, c.shards);
            EXPECT_STREQ(c.message, "");
        } catch (const StudyTooLarge& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace ostrane::study
