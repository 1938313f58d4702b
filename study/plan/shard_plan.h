// How a study splits into shards. Shard K of N swims one contiguous run of the study's blocks
// (their places, counting every block of every cell in study order), the runs following each other
// in shard order and each holding about a Nth of the legs, so that a long cell spreads over several
// shards and a merge reads the shards' partial files one after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "study/engine/block_engine.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_parameters.h"

namespace ostrane::study {

// The largest study that shards and merges: beyond these a partial file is damaged or hostile, not
// a study anyone swims, and a study that could not be merged is not run.
inline constexpr std::size_t kMostSoakHours = 1000;
inline constexpr std::size_t kMostTurnRanges = 101;
inline constexpr std::size_t kMostSets = 100000;
inline constexpr std::size_t kMostCells = 1000000;
inline constexpr std::int64_t kMostShards = 1000000;

// A study, or a partial file's, beyond those limits; what() says which.
class StudyTooLarge : public StudyRefused {
public:
    using StudyRefused::StudyRefused;
};

// The most legs a study swims, every track of every cell: what the 64 bits that count them hold,
// far beyond what any machine swims.
inline constexpr std::int64_t kMostStudyLegs = std::numeric_limits<std::int64_t>::max();

// A study's sizes, as counts that need not have been built.
struct StudySize {
    std::uint64_t soakTimes = 0;
    std::uint64_t turnAxis = 0;  // turn ranges, or the turning model's parameters
    std::uint64_t sets = 0;
    bool uniformTurns = true;
};

// Both the command line, before anything is built or run, and the partial reader call these.
// Throws StudyTooLarge with the count that is too large.
void CheckStudyLimits(const StudySize& size, std::int64_t shards);
void CheckStudyLimits(const StudyDefinition& study, std::int64_t shards);

// Every cell's tracks swim from 1 to kMostLegs legs, its swim count at most kMostLegs too, and the
// study at most kMostStudyLegs legs in all. Throws StudyRefused naming --soak-hours or --trials, as
// `spelling` spells them.
void CheckStudyLegs(const StudyDefinition& study, Spelling spelling = Spelling::CommandLine);

// The legs of every track of every cell of a study that CheckStudyLegs passes.
long double StudyLegs(const StudyDefinition& study);

// Places first to end - 1 among all the study's blocks.
struct BlockRun {
    std::int64_t first = 0;
    std::int64_t end = 0;

    bool operator==(const BlockRun&) const = default;
};

// Blocks in each cell of the study, and the tracks of a cell's block.
std::int64_t BlocksPerCell(const StudyDefinition& study);
std::int64_t TracksInBlock(const StudyDefinition& study, std::int64_t block);

// Sums of legs reach 2^111 in the largest study: cells x trials x legs x shards.
using ShardLegs = unsigned __int128;

// The runs into which cells of `tracks` tracks each split, from the legs a track of each cell
// swims: each run holds about a Nth of the legs.
class BlockRuns {
public:
    BlockRuns(const std::vector<ShardLegs>& legsPerTrack, std::int64_t tracks);

    BlockRun RunOf(const Shard& shard) const;

private:
    // The first place at which the legs of the places before it reach part / parts of the
    // whole.
    std::int64_t FirstPlaceOf(std::int64_t part, std::int64_t parts) const;

    std::int64_t tracks_;
    std::vector<ShardLegs> legsBefore_;  // each cell's, and the whole's at the end
};

// The legs a track of a cell of `turnInterval` seconds swims in `soak`, as balancing counts them:
// at least 1.
ShardLegs LegsForBalance(const SoakTime& soak, std::int32_t turnInterval);

// The runs of a study's shards, found from the legs its cells swim.
class ShardPlan {
public:
    explicit ShardPlan(const StudyDefinition& study);

    const StudyDefinition& Study() const { return study_; }
    BlockRun RunOf(const Shard& shard) const { return runs_.RunOf(shard); }

private:
    StudyDefinition study_;
    BlockRuns runs_;
};

// Hands blocks on with their cells numbered in the whole study, not among a shard's run's.
template <typename Sums>
class CellOffset final : public BlockSinkOf<Sums> {
public:
    CellOffset(BlockSinkOf<Sums>& sink, std::size_t firstCell)
        : sink_(sink), firstCell_(firstCell) {}

    void BlockDone(std::size_t cell, std::int64_t block, const Sums& sums) override {
        sink_.BlockDone(firstCell_ + cell, block, sums);
    }

private:
    BlockSinkOf<Sums>& sink_;
    std::size_t firstCell_;
};

// Swims the shard's run on `threads` threads and hands its blocks to the sink in study order, with
// their cells numbered as in the whole study. Throws as SwimStudy does.
void SwimShard(const ShardPlan& plan, const Shard& shard, int threads,
               const std::atomic<bool>* stop, BlockSink& sink);

}  // namespace ostrane::study
