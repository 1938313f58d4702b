/*
 * Swims a trap study's units block by block and folds each animal's fate into whole-number sums.
 * SwimTrapStudy gives SwimBlocks each unit's block count and its legs times animals, and
 * SwimBlocks calls back into SwimTrapBlock for each block. SwimTrapBlock picks a wrapper for the
 * width that ActiveVectorWidth reports. Each wrapper inlines the shared body, so the kernel is
 * built for that target. A unit whose set-up failed carries its exception and rethrows it when any
 * of its blocks is swum.
 */
#include "study/engine/trap_engine.h"

#include <algorithm>

#include "study/engine/block_scheduler.h"

namespace ostrane::study {

namespace {

// The block's animals, inlined into a function per vector width so that the lanes move in that
// width's vector unit.
template <VectorWidth Width>
[[gnu::always_inline]] inline TrapSums SwimAnimals(const TrapUnit& unit, std::int64_t block,
                                                   const Halt& halt) {
    // A failed set-up leaves no kernel, so the stored exception has to be rethrown before the
    // kernel is dereferenced below.
    if (unit.failure) {
        std::rethrow_exception(unit.failure);
    }
    const std::int64_t first = block * kTrialsPerBlock;
    // The last block takes whatever the full blocks before it leave.
    const auto count = static_cast<std::size_t>(std::min(kTrialsPerBlock, unit.animals - first));
    TrapSums sums;
    sums.animals = static_cast<std::int64_t>(count);
    sums.caught.assign(unit.countLegs.size(), 0);
    const std::span<const std::int32_t> countLegs = unit.countLegs;
    unit.kernel->Swim<Width>(unit.walk.key, unit.firstTrial + static_cast<std::uint64_t>(first),
                             count, halt, [&](std::size_t, const AnimalFate& fate) {
                                 sums.legsSwum += fate.legsSwum;
                                 sums.legsSkipped += fate.legsSkipped;
                                 for (std::size_t k = 0; k < countLegs.size(); ++k) {
                                     // Catches are cumulative by count time. An animal caught in
                                     // leg 5 adds 0 for a count at 3 legs and 1 for a count at 10.
                                     // kNeverCaught is the largest int32, so an uncaught animal
                                     // adds to no count below that.
                                     sums.caught[k] += fate.caughtInLeg <= countLegs[k] ? 1 : 0;
                                 }
                             });
    return sums;
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) TrapSums SwimAvx512(
    const TrapUnit& unit, std::int64_t block, const Halt& halt) {
    return SwimAnimals<VectorWidth::Avx512>(unit, block, halt);
}

__attribute__((target("avx2"))) TrapSums SwimAvx2(const TrapUnit& unit, std::int64_t block,
                                                  const Halt& halt) {
    return SwimAnimals<VectorWidth::Avx2>(unit, block, halt);
}

TrapSums SwimBaseline(const TrapUnit& unit, std::int64_t block, const Halt& halt) {
    return SwimAnimals<VectorWidth::Baseline>(unit, block, halt);
}

}  // namespace

void TrapSums::Merge(const TrapSums& later) {
    // A default-made accumulator has no entries, so it takes the later block's size; otherwise the
    // first block's catches would be dropped.
    if (caught.empty()) {
        caught.assign(later.caught.size(), 0);
    }
    animals += later.animals;
    legsSwum += later.legsSwum;
    legsSkipped += later.legsSkipped;
    // Bounded by both sizes, so sums of differing lengths add only their common entries.
    for (std::size_t k = 0; k < later.caught.size() && k < caught.size(); ++k) {
        caught[k] += later.caught[k];
    }
}

TrapUnit MakeTrapUnit(const StudyCell& walk, const TrapPlan& trap,
                      std::vector<std::int32_t> countLegs, std::uint64_t firstTrial,
                      std::int64_t animals) {
    TrapUnit unit;
    unit.walk = walk;
    unit.trap = trap;
    unit.countLegs = std::move(countLegs);
    unit.firstTrial = firstTrial;
    unit.animals = animals;
    unit.blocks = BlocksFor(animals);
    // The failure is kept, not thrown, so the study can still list the unit; its Legs() is 0.
    unit.failure = walk.failure;
    if (walk.kernel) {
        unit.kernel.emplace(*walk.kernel, trap);
    }
    return unit;
}

TrapSums SwimTrapBlock(const TrapUnit& unit, std::int64_t block, const Halt& halt) {
    switch (ActiveVectorWidth()) {
        case VectorWidth::Avx512:
            return SwimAvx512(unit, block, halt);
        case VectorWidth::Avx2:
            return SwimAvx2(unit, block, halt);
        case VectorWidth::Baseline:
            break;
    }
    // Baseline reaches here, as does any width the switch does not name.
    return SwimBaseline(unit, block, halt);
}

void SwimTrapStudy(std::span<const TrapUnit> units, const EngineOptions& options, TrapSink& sink) {
    std::vector<CellBlocks> blocks;
    blocks.reserve(units.size());
    for (const TrapUnit& unit : units) {
        blocks.push_back({unit.blocks, unit.Legs() * unit.animals});
    }
    const auto swim = [&](std::size_t unit, std::int64_t block, const Halt& halt) {
        return SwimTrapBlock(units[unit], block, halt);
    };
    SwimBlocks<TrapSums>(blocks, options, swim, sink);
}

}  // namespace ostrane::study
