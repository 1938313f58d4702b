// What a trap study is. Its walks are a displacement study's: the parameter sets, their turn axis
// and the seed; its soak times are the times at which the catch is counted, all along the same
// tracks, swum to the longest; its trials are the animals of each ring. Every walk set meets every
// trap radius and attraction radius (the trap study's parameter sets: walk set x trap radius x
// attraction radius, in that order), and each of the sets' cells (set x turn value) swims its
// animals from rings about the trap: the start distances given, or each cell's own (DefaultRings).
// The engine swims a cell ring by ring: each ring of each cell is a unit of the engine
// (trap_engine.h), and the units follow each other cell by cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "study/engine/trap_engine.h"
#include "study/plan/shard_plan.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {

// The largest trap study that shards and merges, beside a study's own limits.
inline constexpr std::size_t kMostRings = 1000;
inline constexpr std::size_t kMostTrapRadii = 1000;

struct TrapDefinition {
    StudyDefinition walks;
    std::vector<double> trapRadii{1};        // metres, each above 0
    std::vector<double> attractionRadii{0};  // metres, each 0 (none) or more
    std::vector<double> startDistances;      // ring edges in metres, rising; empty: each cell's own
    std::optional<double> density;           // animals per hectare, for the catch it gives

    std::size_t SetCount() const {
        return walks.sets.size() * trapRadii.size() * attractionRadii.size();
    }
    std::size_t CellCount() const { return SetCount() * walks.TurnAxisSize(); }

    bool operator==(const TrapDefinition&) const = default;
};

// A trap study's parameter set: a walk set with its trap.
struct TrapSet {
    std::size_t walkSet;
    double trapRadius;
    double attractionRadius;
};

TrapSet TrapSetOf(const TrapDefinition& study, std::size_t set);

// A cell of a trap study, with what its rings need.
struct TrapCell {
    TrapSet set;
    StudyCell walk;  // the walk set's cell of this turn value at the longest soak time
    std::vector<SoakTime> soakHours;      // the study's, in its order
    std::vector<std::int32_t> countLegs;  // the legs swum at each soak time
    std::vector<double> rings;            // the ring edges, metres from the trap's centre, rising
};

// Cell `cell` of the study: set-major, then the turn axis.
TrapCell TrapCellOf(const TrapDefinition& study, std::size_t cell);

// A cell's rings when none are given, chosen from how far its walk reaches by the longest soak:
// out to the trap radius plus the path (fixed steps: no animal from beyond it can reach the trap;
// with behavioural states, the legs times the longest state's step),
// or where steps are unbounded to six times the exact RMS net displacement beyond the trap radius
// or the attraction radius, whichever is larger (either rounded up to two significant digits).
// Between the trap radius and there, edges at the trap radius plus 1/16, 1/8, 1/4, ... of the RMS
// displacement (to two significant digits); nearer the trap, at 4, 16, 64, ... times the trap
// radius; and at the attraction radius. A last ring narrower than half the one before it joins it.
std::vector<double> DefaultRings(const TrapSet& set, const StudyCell& walk);

// The exact RMS net displacement, metres, of the walk's tracks (the switching walk's, with
// behavioural states).
long double RmsDisplacement(const StudyCell& walk);

// Where each cell's units begin among all the units, and the number of units of all, at the end.
std::vector<std::size_t> FirstUnits(const TrapDefinition& study);

// The units of the cells first to last: each cell's rings in order. Each unit keeps the failure
// of its cell's set-up, raised when it is swum.
std::vector<TrapUnit> MakeTrapUnits(const TrapDefinition& study, std::size_t first,
                                    std::size_t last);
std::vector<TrapUnit> MakeTrapUnits(const TrapDefinition& study);

// The legs the units' animals would swim to the longest soak, none stopped early: what a progress
// line counts towards.
long double MostTrapLegs(std::span<const TrapUnit> units);

// Refuses a trap study beyond what shards and merges (a study's limits, kMostRings rings a cell,
// kMostTrapRadii trap or attraction radii), before anything runs. Throws StudyTooLarge.
void CheckTrapLimits(const TrapDefinition& study, std::int64_t shards);

// The runs of a trap study's shards, found from the legs its units swim at most.
class TrapShardPlan {
public:
    explicit TrapShardPlan(const TrapDefinition& definition);

    const TrapDefinition& Study() const { return study_; }
    // The places of each cell's first unit, and of the end.
    const std::vector<std::size_t>& FirstUnits() const { return firstUnits_; }
    BlockRun RunOf(const Shard& shard) const { return runs_.RunOf(shard); }

private:
    TrapDefinition study_;
    std::vector<std::size_t> firstUnits_;
    BlockRuns runs_;
};

// Swims the shard's run on `threads` threads and hands its blocks to the sink in study order,
// with their units numbered as in the whole study. Throws as SwimTrapStudy does.
void SwimTrapShard(const TrapShardPlan& plan, const Shard& shard, int threads,
                   const std::atomic<bool>* stop, TrapSink& sink);

// "ahead, speed 0.2 m/s, turn interval 120 s, trap radius 1 m", the values as typed; the
// attraction radius where it is not 0.
std::string TrapSetName(const TrapDefinition& study, std::size_t set);

}  // namespace ostrane::study
