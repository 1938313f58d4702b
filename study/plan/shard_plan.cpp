#include "study/plan/shard_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ostrane::study {

namespace {

void CheckAtMost(std::size_t count, std::size_t most, const char* what) {
    if (count > most) {
        throw StudyTooLarge("a study has at most " + std::to_string(most) + " " + what + ", not " +
                            std::to_string(count));
    }
}

// The legs a track of each cell swims.
std::vector<ShardLegs> LegsPerTrack(const StudyDefinition& study) {
    std::vector<ShardLegs> legs;
    legs.reserve(study.CellCount());
    for (std::size_t cell = 0; cell < study.CellCount(); ++cell) {
        const ParameterSet& set = study.sets[cell / study.CellsPerSet()];
        const float hours = study.soakHours[cell % study.CellsPerSet() / study.TurnAxisSize()];
        legs.push_back(LegsForBalance(hours, set.turnInt));
    }
    return legs;
}

}  // namespace

void CheckStudyLimits(const StudyDefinition& study, std::int64_t shards) {
    CheckAtMost(study.soakHours.size(), kMostSoakHours, "soak times");
    CheckAtMost(study.TurnAxisSize(), kMostTurnRanges,
                study.turns == TurnModel::Uniform ? "turn ranges" : "turn parameters");
    CheckAtMost(study.sets.size(), kMostSets, "parameter sets");
    CheckAtMost(study.CellCount(), kMostCells, "cells");
    CheckAtMost(static_cast<std::size_t>(shards), kMostShards, "shards");
}

std::int64_t BlocksPerCell(const StudyDefinition& study) {
    return BlocksFor(study.trials);
}

std::int64_t TracksInBlock(const StudyDefinition& study, std::int64_t block) {
    return std::min(kTrialsPerBlock, std::int64_t{study.trials} - block * kTrialsPerBlock);
}

ShardLegs LegsForBalance(float hours, std::int32_t turnInterval) {
    const double legs = std::floor(static_cast<double>(hours) * 3600 / turnInterval);
    return static_cast<ShardLegs>(legs >= 1 ? std::min(legs, 0x1p40) : 1);
}

BlockRuns::BlockRuns(const std::vector<ShardLegs>& legsPerTrack, std::int64_t tracks)
    : tracks_(tracks) {
    legsBefore_.reserve(legsPerTrack.size() + 1);
    ShardLegs legs = 0;
    legsBefore_.push_back(legs);
    for (const ShardLegs cell : legsPerTrack) {
        legs += cell * static_cast<ShardLegs>(tracks);
        legsBefore_.push_back(legs);
    }
}

BlockRun BlockRuns::RunOf(const Shard& shard) const {
    return {FirstPlaceOf(shard.index, shard.count), FirstPlaceOf(shard.index + 1, shard.count)};
}

std::int64_t BlockRuns::FirstPlaceOf(std::int64_t part, std::int64_t parts) const {
    const std::int64_t perCell = BlocksFor(tracks_);
    if (part == 0 || legsBefore_.back() == 0) {
        return 0;
    }
    if (part >= parts) {
        return static_cast<std::int64_t>(legsBefore_.size() - 1) * perCell;
    }
    // Scaled by parts, so that the cut is exact: legs x parts reaches cut.
    const ShardLegs cut = legsBefore_.back() * static_cast<ShardLegs>(part);
    const ShardLegs scale = static_cast<ShardLegs>(parts);
    // The first cell whose end reaches the cut; the places before its start do not.
    const auto end = std::partition_point(legsBefore_.begin() + 1, legsBefore_.end(),
                                          [&](ShardLegs legs) { return legs * scale < cut; });
    const std::size_t cell = static_cast<std::size_t>(end - legsBefore_.begin()) - 1;
    const ShardLegs start = legsBefore_[cell] * scale;
    const ShardLegs perBlock = (legsBefore_[cell + 1] - legsBefore_[cell]) /
                               static_cast<ShardLegs>(tracks_) * kTrialsPerBlock * scale;
    // Every block but a cell's last holds kTrialsPerBlock tracks, so the block that starts at or
    // after the cut is found by division.
    const ShardLegs block = (cut - start + perBlock - 1) / perBlock;
    return static_cast<std::int64_t>(cell) * perCell +
           static_cast<std::int64_t>(std::min(block, static_cast<ShardLegs>(perCell)));
}

ShardPlan::ShardPlan(const StudyDefinition& study)
    : study_(study), runs_(LegsPerTrack(study), study.trials) {}

void SwimShard(const ShardPlan& plan, const Shard& shard, int threads,
               const std::atomic<bool>* stop, BlockSink& sink) {
    const StudyDefinition& study = plan.Study();
    const BlockRun run = plan.RunOf(shard);
    if (run.first == run.end) {
        return;
    }
    const std::int64_t perCell = BlocksPerCell(study);
    const auto firstCell = static_cast<std::size_t>(run.first / perCell);
    const auto lastCell = static_cast<std::size_t>((run.end - 1) / perCell);
    std::vector<StudyCell> cells;
    for (std::size_t cell = firstCell; cell <= lastCell; ++cell) {
        cells.push_back(
            MakeStudyCell(CellParameters(study, cell), study.seed, CellModelsOf(study, cell)));
    }
    cells.back().blocks = (run.end - 1) % perCell + 1;
    CellOffset<TrackSums> offset(sink, firstCell);
    SwimStudy(cells, EngineOptions{threads, run.first % perCell, stop}, offset);
}

}  // namespace ostrane::study
