/*
 * Checks a study's sizes and legs against fixed limits, and splits its blocks into shards of about
 * equal legs. Counts of sizes, trials and legs are multiplied in 128 bits before they are
 * compared. BlockRuns keeps prefix sums of each cell's legs and maps a shard's index to a run of
 * block places, starting at the first block at or after its share of the total. SwimShard builds
 * only the cells its run touches, swims only those blocks, and renumbers cells to the whole study.
 */
#include "study/plan/shard_plan.h"

#include <algorithm>
#include <map>
#include <string>

#include "simulation/number_text.h"

namespace ostrane::study {

namespace {

std::string CountText(unsigned __int128 count) {
    std::string text;
    do {
        // The do-while makes a count of 0 give "0".
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
        count /= 10;
    } while (count > 0);
    return text;
}

void CheckAtMost(unsigned __int128 count, std::size_t most, const char* what) {
    if (count > most) {
        throw StudyTooLarge("a study has at most " + std::to_string(most) + " " + what + ", not " +
                            CountText(count));
    }
}

// The soak time's legs at the turn interval, or why a track cannot swim them.
std::int64_t CheckedLegs(const SoakTime& soak, std::int32_t turnInt, Spelling spelling) {
    const SoakLegs legs = LegsAndSwimCount(soak, turnInt);
    const std::string soakText = ParameterName(Parameter::SoakHours, spelling) + ": soak hours " +
                                 soak.Text() + " with turn interval " + std::to_string(turnInt) +
                                 " s give ";
    if (legs.beyond) {
        const SoakTime::Quotient q = soak.SecondsOver(turnInt);
        throw StudyRefused(soakText +
                           (q.beyond ? "more than " + std::to_string(INT64_MAX)
                                     : std::to_string(std::max(q.whole, kMostLegs + 1))) +
                           " legs; a track swims at most " + std::to_string(kMostLegs));
    }
    if (legs.legs < 1) {
        throw StudyRefused(soakText + "no whole leg (" + RealToText(soak.Seconds()) +
                           " s of soak)");
    }
    return legs.legs;
}

// The legs of every track of every cell. Throws StudyRefused for a cell beyond kMostLegs or of no
// whole leg.
unsigned __int128 LegsInAll(const StudyDefinition& study, Spelling spelling) {
    // The legs of a soak time depend on the turn interval alone, which sets share.
    std::map<std::int32_t, std::uint64_t> setsOfInterval;
    // Counting sets per turn interval means each distinct interval is checked once per soak time
    // and then weighted by its number of sets.
    for (const ParameterSet& set : study.sets) {
        ++setsOfInterval[set.turnInt];
    }
    unsigned __int128 legs = 0;
    for (const auto& [turnInt, sets] : setsOfInterval) {
        for (const SoakTime& soak : study.soakHours) {
            legs += static_cast<unsigned __int128>(CheckedLegs(soak, turnInt, spelling)) * sets;
        }
    }
    // Every turn-axis value of a set swims the same legs, and each cell swims `trials` tracks.
    return legs * study.TurnAxisSize() * static_cast<unsigned __int128>(study.trials);
}

}  // namespace

void CheckStudyLimits(const StudySize& size, std::int64_t shards) {
    CheckAtMost(size.soakTimes, kMostSoakHours, "soak times");
    CheckAtMost(size.turnAxis, kMostTurnRanges,
                size.uniformTurns ? "turn ranges" : "turn parameters");
    CheckAtMost(size.sets, kMostSets, "parameter sets");
    // Each factor has already passed its own check above, so this product is of bounded counts and
    // is formed in 128 bits.
    CheckAtMost(static_cast<unsigned __int128>(size.sets) * size.soakTimes * size.turnAxis,
                kMostCells, "cells");
    CheckAtMost(static_cast<unsigned __int128>(shards), kMostShards, "shards");
}

void CheckStudyLimits(const StudyDefinition& study, std::int64_t shards) {
    CheckStudyLimits(StudySize{study.soakHours.size(), study.TurnAxisSize(), study.sets.size(),
                               study.turns == TurnModel::Uniform},
                     shards);
}

long double StudyLegs(const StudyDefinition& study) {
    return static_cast<long double>(LegsInAll(study, Spelling::CommandLine));
}

void CheckStudyLegs(const StudyDefinition& study, Spelling spelling) {
    const unsigned __int128 legs = LegsInAll(study, spelling);
    if (legs > static_cast<unsigned __int128>(kMostStudyLegs)) {
        throw StudyRefused(ParameterName(Parameter::Trials, spelling) + ": " +
                           std::to_string(study.trials) + " trials a cell make " + CountText(legs) +
                           " legs in all; a study swims at most " + std::to_string(kMostStudyLegs));
    }
}

std::int64_t BlocksPerCell(const StudyDefinition& study) {
    return BlocksFor(study.trials);
}

std::int64_t TracksInBlock(const StudyDefinition& study, std::int64_t block) {
    // The last block holds what remains: with trials = 2·kTrialsPerBlock + r, block 2 holds r
    // tracks.
    return std::min(kTrialsPerBlock, std::int64_t{study.trials} - block * kTrialsPerBlock);
}

ShardLegs LegsForBalance(const SoakTime& soak, std::int32_t turnInterval) {
    // At least 1, so a cell with no whole leg still takes a share, and a block's legs in
    // FirstPlaceOf are never zero when used as a divisor.
    return static_cast<ShardLegs>(
        std::max<std::int64_t>(LegsAndSwimCount(soak, turnInterval).legs, 1));
}

BlockRuns::BlockRuns(const std::vector<ShardLegs>& legsPerTrack, std::int64_t tracks)
    : tracks_(tracks) {
    // legsBefore_[c] is the legs of all tracks of the cells before c, and the last entry is the
    // whole study's.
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
    // Part 0 starts at place 0, and so does every part of a study with no legs.
    if (part == 0 || legsBefore_.back() == 0) {
        return 0;
    }
    // The last part ends after every cell's blocks.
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
    // The legs of one full block: legs per track × kTrialsPerBlock, scaled like the cut.
    const ShardLegs perBlock = (legsBefore_[cell + 1] - legsBefore_[cell]) /
                               static_cast<ShardLegs>(tracks_) * kTrialsPerBlock * scale;
    // Every block but a cell's last holds kTrialsPerBlock tracks, so the block that starts at or
    // after the cut is found by division.
    const ShardLegs block = (cut - start + perBlock - 1) / perBlock;
    return static_cast<std::int64_t>(cell) * perCell +
           static_cast<std::int64_t>(std::min(block, static_cast<ShardLegs>(perCell)));
}

namespace {

// The legs a track of each cell swims. The cells of one set and soak time, consecutive, swim the
// same legs: at least 1 for balancing, which every cell of a checked study swims.
std::vector<ShardLegs> LegsPerTrack(const StudyDefinition& study) {
    std::vector<ShardLegs> legs;
    legs.reserve(study.CellCount());
    ShardLegs perTrack = 0;
    for (std::size_t cell = 0; cell < study.CellCount(); ++cell) {
        // Consecutive cells along the turn axis share a set and soak time, so the legs are
        // recomputed only at the start of each axis.
        if (cell % study.TurnAxisSize() == 0) {
            perTrack = LegsForBalance(CellSoak(study, cell),
                                      study.sets[cell / study.CellsPerSet()].turnInt);
        }
        legs.push_back(perTrack);
    }
    return legs;
}

}  // namespace

ShardPlan::ShardPlan(const StudyDefinition& study)
    : study_(study), runs_(LegsPerTrack(study), study.trials) {}

void SwimShard(const ShardPlan& plan, const Shard& shard, int threads,
               const std::atomic<bool>* stop, BlockSink& sink) {
    const StudyDefinition& study = plan.Study();
    const BlockRun run = plan.RunOf(shard);
    // A shard with an empty run swims nothing and hands the sink no block.
    if (run.first == run.end) {
        return;
    }
    const std::int64_t perCell = BlocksPerCell(study);
    const auto firstCell = static_cast<std::size_t>(run.first / perCell);
    const auto lastCell = static_cast<std::size_t>((run.end - 1) / perCell);
    std::vector<StudyCell> cells;
    for (std::size_t cell = firstCell; cell <= lastCell; ++cell) {
        cells.push_back(MakeCell(study, cell));
    }
    // The last cell stops at the run's end. For example, with 4 blocks a cell and run [6, 13),
    // cells 1 to 3 are made, cell 3 swims 1 block, and the engine is given 6 % 4 = 2 as the first
    // cell's starting block.
    cells.back().blocks = (run.end - 1) % perCell + 1;
    CellOffset<TrackSums> offset(sink, firstCell);
    SwimStudy(cells, EngineOptions{threads, run.first % perCell, stop}, offset);
}

}  // namespace ostrane::study
