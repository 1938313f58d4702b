/*
 * Maps a trap study onto cells, rings and engine units, and picks ring edges when none are given.
 * TrapSetOf and TrapCellOf split flat set and cell indices into walk set, trap radius, attraction
 * radius and turn value. They build each cell's walk at the longest soak and fix its ring edges.
 * FirstUnits prefix-sums each cell's ring count. MakeTrapUnits, UnitLegs, TrapShardPlan and
 * SwimTrapShard use that index to cut the units into shards in study order.
 */
#include "study/plan/trap_definition.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "study/models/shortest_text.h"
#include "study/models/switching_theory.h"
#include "study/models/theory.h"

namespace ostrane::study {

namespace {

// x to two significant digits, rounded to the nearest or up.
double TwoDigits(double x, bool up = false) {
    // scale puts x / scale in [10, 100). For example, 1234 gives a scale of 100, so it rounds to
    // 1200, or up to 1300. x must be above 0 for log10.
    const double scale = std::pow(10.0, std::floor(std::log10(x)) - 1);
    return (up ? std::ceil(x / scale) : std::round(x / scale)) * scale;
}

// Units of a cell whose set-up failed: one ring, whose unit raises the failure.
std::vector<double> FailedCellRings(const TrapSet& set) {
    // Two edges make exactly one ring, so the failed cell still has one unit to swim and raise its
    // failure.
    return {set.trapRadius, 2 * set.trapRadius};
}

// The most legs any unit of the study swims, as the shard plan balances them.
std::vector<ShardLegs> UnitLegs(const TrapDefinition& study,
                                const std::vector<std::size_t>& firstUnits) {
    // Every track is swum to the longest soak, so that soak sets each unit's legs.
    const SoakTime& longest =
        *std::max_element(study.walks.soakHours.begin(), study.walks.soakHours.end());
    std::vector<ShardLegs> legs;
    for (std::size_t cell = 0; cell < study.CellCount(); ++cell) {
        const TrapSet set = TrapSetOf(study, cell / study.walks.TurnAxisSize());
        const ShardLegs perTrack = LegsForBalance(longest, study.walks.sets[set.walkSet].turnInt);
        // Adds one entry per unit: a cell of 4 rings adds four copies of its per-track legs.
        legs.insert(legs.end(), firstUnits[cell + 1] - firstUnits[cell], perTrack);
    }
    return legs;
}

}  // namespace

TrapSet TrapSetOf(const TrapDefinition& study, std::size_t set) {
    const std::size_t attraction = study.attractionRadii.size();
    const std::size_t traps = study.trapRadii.size();
    // The attraction radius varies fastest, then the trap radius, then the walk set. With 2 trap
    // and 3 attraction radii, set 7 is walk set 1, trap radius 0 (7 / 3 = 2, and 2 % 2 = 0) and
    // attraction radius 1.
    return {set / (traps * attraction), study.trapRadii[set / attraction % traps],
            study.attractionRadii[set % attraction]};
}

long double RmsDisplacement(const StudyCell& walk) {
    if (walk.failure) {
        std::rethrow_exception(walk.failure);
    }
    const WalkPlan& plan = walk.kernel->Plan();
    if (plan.states) {
        return std::sqrt(SwitchingSquaredDisplacement(plan.algo, plan.legCount, *plan.states));
    }
    const TurnMoments turns = walk.models.turns == TurnModel::Uniform
                                  ? UniformTurnMoments(plan.turnRange)
                                  : ContinuousTurnMoments(walk.models.turns, plan.turnParameter);
    return std::sqrt(ExpectedSquaredDisplacement(plan.algo, plan.legCount,
                                                 StepMomentsOf(plan.steps, plan.legLength), turns));
}

std::vector<double> DefaultRings(const TrapSet& set, const StudyCell& walk) {
    const WalkPlan& plan = walk.kernel->Plan();
    const double a = set.trapRadius;
    const auto rms = static_cast<double>(RmsDisplacement(walk));
    // Rounded up, so that the rings hold every animal that can reach the trap.
    const std::optional<double> longestLeg = LongestLeg(plan);
    // Bounded steps give the trap radius plus legs × the longest leg. Unbounded steps give 6 RMS
    // beyond the larger of the trap and attraction radii: 1 + 6 × 40 = 241, which rounds up to
    // 250.
    const double reach = TwoDigits(
        longestLeg ? a + plan.legCount * *longestLeg : std::max(a, set.attractionRadius) + 6 * rms,
        true);
    std::vector<double> edges{a};
    if (set.attractionRadius > a) {
        edges.push_back(set.attractionRadius);
    }
    // Near the trap, where the catch changes fastest, rings four times wider each than the one
    // before, up to two thirds of the first edge the RMS displacement gives.
    const double first = a + TwoDigits(rms / 16);
    for (double edge = 4 * a; edge < first / 1.5; edge *= 4) {
        edges.push_back(edge);
    }
    // Continuing that example, edges at 26, 51, 101, 201, 401, 801 and 1601 m are added; 3201 m
    // lies past a reach of 2500 m.
    for (double fraction = 1.0 / 16; a + TwoDigits(rms * fraction) < reach; fraction *= 2) {
        edges.push_back(a + TwoDigits(rms * fraction));
    }
    // The three sources can interleave and coincide. So the edges are sorted and deduplicated,
    // those at or past reach are dropped, and reach is appended as the outermost edge.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.erase(std::remove_if(edges.begin(), edges.end(), [&](double e) { return e >= reach; }),
                edges.end());
    edges.push_back(reach);
    // Merges by erasing the edge before last. Edges 10, 20, 22 end in a 2 m ring, under half the
    // 10 m ring before it, so 20 goes. The check stops once only three edges remain.
    while (edges.size() >= 4) {
        const std::size_t n = edges.size();
        if (edges[n - 1] - edges[n - 2] >= (edges[n - 2] - edges[n - 3]) / 2) {
            break;
        }
        edges.erase(edges.end() - 2);
    }
    return edges;
}

TrapCell TrapCellOf(const TrapDefinition& study, std::size_t cell) {
    const StudyDefinition& walks = study.walks;
    const std::size_t axis = walks.TurnAxisSize();
    TrapCell trapCell;
    trapCell.set = TrapSetOf(study, cell / axis);
    // The walk set's cell of this turn value at the longest soak time, in the walks' own order.
    const std::size_t longest = static_cast<std::size_t>(
        std::max_element(walks.soakHours.begin(), walks.soakHours.end()) - walks.soakHours.begin());
    // Walk cells run set-major, then by soak time, then by turn value. With CellsPerSet 9, axis 3
    // and the longest soak at index 2, walk set 1 with turn 1 is cell 9 + 6 + 1 = 16.
    const std::size_t walkCell =
        trapCell.set.walkSet * walks.CellsPerSet() + longest * axis + cell % axis;
    trapCell.walk = MakeStudyCell(CellParameters(walks, walkCell), walks.seed,
                                  CellModelsOf(walks, walkCell), walks.states);
    trapCell.soakHours = walks.soakHours;
    if (trapCell.walk.failure) {
        // A failed cell still gets rings and zero legs at every soak, so its units exist and raise
        // the failure when swum.
        trapCell.rings =
            study.startDistances.empty() ? FailedCellRings(trapCell.set) : study.startDistances;
        trapCell.countLegs.assign(walks.soakHours.size(), 0);
        return trapCell;
    }
    for (const SoakTime& soak : walks.soakHours) {
        trapCell.countLegs.push_back(LegsOfSoak(soak, trapCell.walk.parameters.TurnInt));
    }
    trapCell.rings = study.startDistances.empty() ? DefaultRings(trapCell.set, trapCell.walk)
                                                  : study.startDistances;
    return trapCell;
}

std::vector<std::size_t> FirstUnits(const TrapDefinition& study) {
    std::vector<std::size_t> first{0};
    for (std::size_t cell = 0; cell < study.CellCount(); ++cell) {
        // Given start distances make every cell's ring count the same, so the cell is built only
        // for default rings. Ring counts 3 and 4 give [0, 3, 7].
        const std::size_t rings = study.startDistances.empty()
                                      ? TrapCellOf(study, cell).rings.size() - 1
                                      : study.startDistances.size() - 1;
        first.push_back(first.back() + rings);
    }
    return first;
}

std::vector<TrapUnit> MakeTrapUnits(const TrapDefinition& study, std::size_t first,
                                    std::size_t last) {
    std::vector<TrapUnit> units;
    const auto trials = static_cast<std::uint64_t>(study.walks.trials);
    for (std::size_t cell = first; cell <= last; ++cell) {
        const TrapCell trapCell = TrapCellOf(study, cell);
        for (std::size_t ring = 0; ring + 1 < trapCell.rings.size(); ++ring) {
            const TrapPlan trap{trapCell.set.trapRadius, trapCell.set.attractionRadius,
                                trapCell.rings[ring], trapCell.rings[ring + 1]};
            // The fourth argument starts each ring's range trials apart: ring 2 with 1000 trials
            // starts at 2001.
            units.push_back(MakeTrapUnit(trapCell.walk, trap, trapCell.countLegs, ring * trials + 1,
                                         study.walks.trials));
        }
    }
    return units;
}

std::vector<TrapUnit> MakeTrapUnits(const TrapDefinition& study) {
    // An empty study returns no units rather than passing CellCount() − 1, which would wrap around
    // in size_t.
    return study.CellCount() == 0 ? std::vector<TrapUnit>{}
                                  : MakeTrapUnits(study, 0, study.CellCount() - 1);
}

long double MostTrapLegs(std::span<const TrapUnit> units) {
    long double legs = 0;
    for (const TrapUnit& unit : units) {
        legs += static_cast<long double>(unit.Legs()) * static_cast<long double>(unit.animals);
    }
    return legs;
}

void CheckTrapLimits(const TrapDefinition& study, std::int64_t shards) {
    CheckStudyLimits(study.walks, shards);
    const auto atMost = [](std::size_t count, std::size_t most, const char* what) {
        if (count > most) {
            throw StudyTooLarge("a trap study has at most " + std::to_string(most) + " " + what +
                                ", not " + std::to_string(count));
        }
    };
    atMost(study.trapRadii.size(), kMostTrapRadii, "trap radii");
    atMost(study.attractionRadii.size(), kMostTrapRadii, "attraction radii");
    // n start distances make n − 1 rings, hence the limit of kMostRings + 1.
    atMost(study.startDistances.size(), kMostRings + 1, "start distances");
    atMost(study.CellCount(), kMostCells, "cells");
}

// firstUnits_ is declared before runs_, so it is filled before UnitLegs reads it.
TrapShardPlan::TrapShardPlan(const TrapDefinition& definition)
    : study_(definition),
      firstUnits_(study::FirstUnits(definition)),
      runs_(UnitLegs(definition, firstUnits_), definition.walks.trials) {}

void SwimTrapShard(const TrapShardPlan& plan, const Shard& shard, int threads,
                   const std::atomic<bool>* stop, TrapSink& sink) {
    const TrapDefinition& study = plan.Study();
    const BlockRun run = plan.RunOf(shard);
    if (run.first == run.end) {
        return;
    }
    const std::int64_t perUnit = BlocksFor(study.walks.trials);
    // Blocks are numbered unit × perUnit + block across the study. With perUnit 4 and a run of
    // blocks 6 to 12, units 1 to 3 are swum. The run starts at block 2 of unit 1, and the last
    // unit is cut to 1 block.
    const auto firstUnit = static_cast<std::size_t>(run.first / perUnit);
    const auto lastUnit = static_cast<std::size_t>((run.end - 1) / perUnit);
    const std::vector<std::size_t>& firsts = plan.FirstUnits();
    // The cells that hold those units, and the units of theirs outside the run left out.
    const auto cellOf = [&](std::size_t unit) {
        // Finds the last cell whose first unit is at or before unit: with firsts 0, 3, 7, 10, unit
        // 5 falls in cell 1.
        return static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), unit) -
                                        firsts.begin()) -
               1;
    };
    const std::size_t firstCell = cellOf(firstUnit);
    std::vector<TrapUnit> units = MakeTrapUnits(study, firstCell, cellOf(lastUnit));
    // Drops the first cell's units that come before the run, and cuts off those past lastUnit, so
    // units[0] is firstUnit.
    const std::size_t skipped = firstUnit - firsts[firstCell];
    units.erase(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(skipped));
    units.resize(lastUnit - firstUnit + 1);
    units.back().blocks = (run.end - 1) % perUnit + 1;
    CellOffset<TrapSums> offset(sink, firstUnit);
    SwimTrapStudy(units, EngineOptions{threads, run.first % perUnit, stop}, offset);
}

std::string TrapSetName(const TrapDefinition& study, std::size_t set) {
    const TrapSet trap = TrapSetOf(study, set);
    std::string name = SetName(study.walks, trap.walkSet);
    name.append(", trap radius ").append(ShortestText(trap.trapRadius)).append(" m");
    if (trap.attractionRadius > 0) {
        name.append(", attraction radius ")
            .append(ShortestText(trap.attractionRadius))
            .append(" m");
    }
    return name;
}

}  // namespace ostrane::study
