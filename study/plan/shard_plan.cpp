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

// The legs a track of the cell swims, soak seconds over the turn interval, as near as balancing
// needs: at least 1, and at most 2^40, beyond which no track is swum in a lifetime anyway.
unsigned __int128 LegsPerTrack(const StudyDefinition& study, std::size_t cell) {
    const ParameterSet& set = study.sets[cell / study.CellsPerSet()];
    const float hours = study.soakHours[cell % study.CellsPerSet() / study.TurnAxisSize()];
    const double legs = std::floor(static_cast<double>(hours) * 3600 / set.turnInt);
    return static_cast<unsigned __int128>(legs >= 1 ? std::min(legs, 0x1p40) : 1);
}

// Hands the blocks on with their cells numbered in the whole study, not among the run's.
class CellOffset final : public BlockSink {
public:
    CellOffset(BlockSink& sink, std::size_t firstCell) : sink_(sink), firstCell_(firstCell) {}

    void BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) override {
        sink_.BlockDone(firstCell_ + cell, block, sums);
    }

private:
    BlockSink& sink_;
    std::size_t firstCell_;
};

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

ShardPlan::ShardPlan(const StudyDefinition& study) : study_(study) {
    legsBefore_.reserve(study.CellCount() + 1);
    Legs legs = 0;
    legsBefore_.push_back(legs);
    for (std::size_t cell = 0; cell < study.CellCount(); ++cell) {
        legs += LegsPerTrack(study, cell) * static_cast<Legs>(study.trials);
        legsBefore_.push_back(legs);
    }
}

BlockRun ShardPlan::RunOf(const Shard& shard) const {
    return {FirstPlaceOf(shard.index, shard.count), FirstPlaceOf(shard.index + 1, shard.count)};
}

std::int64_t ShardPlan::FirstPlaceOf(std::int64_t part, std::int64_t parts) const {
    const std::int64_t perCell = BlocksPerCell(study_);
    if (part == 0 || legsBefore_.back() == 0) {
        return 0;
    }
    if (part >= parts) {
        return static_cast<std::int64_t>(study_.CellCount()) * perCell;
    }
    // Scaled by parts, so that the cut is exact: legs x parts reaches cut.
    const Legs cut = legsBefore_.back() * static_cast<Legs>(part);
    const Legs scale = static_cast<Legs>(parts);
    // The first cell whose end reaches the cut; the places before its start do not.
    const auto end = std::partition_point(legsBefore_.begin() + 1, legsBefore_.end(),
                                          [&](Legs legs) { return legs * scale < cut; });
    const std::size_t cell = static_cast<std::size_t>(end - legsBefore_.begin()) - 1;
    const Legs start = legsBefore_[cell] * scale;
    const Legs perBlock = (legsBefore_[cell + 1] - legsBefore_[cell]) /
                          static_cast<Legs>(study_.trials) * kTrialsPerBlock * scale;
    // Every block but a cell's last holds kTrialsPerBlock tracks, so the block that starts at or
    // after the cut is found by division.
    const Legs block = (cut - start + perBlock - 1) / perBlock;
    return static_cast<std::int64_t>(cell) * perCell +
           static_cast<std::int64_t>(std::min(block, static_cast<Legs>(perCell)));
}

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
    CellOffset offset(sink, firstCell);
    SwimStudy(cells, EngineOptions{threads, run.first % perCell, stop}, offset);
}

}  // namespace ostrane::study
