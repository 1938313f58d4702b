// The trap study's engine: the rings of its cells, each swum in blocks of animals on every core by
// the trap's kernel, the catch of each block counted at each soak time.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "study/engine/block_engine.h"
#include "study/engine/study_cell.h"
#include "study/engine/trap_kernel.h"

namespace ostrane::study {

// What a block of animals leaves behind: whole numbers, so that blocks combine exactly in any
// order.
struct TrapSums {
    std::int64_t animals = 0;
    std::int64_t legsSwum = 0;
    std::int64_t legsSkipped = 0;      // by the reach test
    std::vector<std::int64_t> caught;  // by each count time of the unit, in its order

    void Merge(const TrapSums& later);
    bool operator==(const TrapSums&) const = default;
};

// One ring of a trap study's cell: `animals` animals that start in it and swim the cell's walk to
// its longest soak, trials firstTrial onwards of that cell's streams, so that the rings of a cell
// swim distinct tracks.
struct TrapUnit {
    StudyCell walk;  // the cell at its longest soak time: its stream key and walk
    TrapPlan trap;
    std::vector<std::int32_t> countLegs;  // the legs swum at each count time (soak time)
    std::uint64_t firstTrial = 1;
    std::int64_t animals = 0;
    std::int64_t blocks = 0;
    std::optional<TrapKernel> kernel;  // set unless the cell's set-up failed
    std::exception_ptr failure;

    std::int32_t Legs() const { return kernel ? kernel->Walk().legCount : 0; }
};

// Forms the unit from its cell at the longest soak; a failure of the set-up is kept, not thrown.
TrapUnit MakeTrapUnit(const StudyCell& walk, const TrapPlan& trap,
                      std::vector<std::int32_t> countLegs, std::uint64_t firstTrial,
                      std::int64_t animals);

// Swims block `block` of the unit: its animals block x kTrialsPerBlock onwards. A raised halt ends
// it early with StudyInterrupted.
TrapSums SwimTrapBlock(const TrapUnit& unit, std::int64_t block, const Halt& halt = Halt());

using TrapSink = BlockSinkOf<TrapSums>;

// As SwimStudy, for the units of a trap study.
void SwimTrapStudy(std::span<const TrapUnit> units, const EngineOptions& options, TrapSink& sink);

// Calls onAnimal(trial, fate) for the unit's animals first to last (from 0 within the unit), in
// no set order, at the baseline width.
template <typename OnAnimal>
void SwimTrapAnimals(const TrapUnit& unit, std::int64_t first, std::int64_t last,
                     OnAnimal&& onAnimal) {
    if (unit.failure) {
        std::rethrow_exception(unit.failure);
    }
    for (std::int64_t from = first; from <= last;
         from += static_cast<std::int64_t>(TrapKernel::kMostAnimals)) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(TrapKernel::kMostAnimals, last - from + 1));
        const std::uint64_t trial = unit.firstTrial + static_cast<std::uint64_t>(from);
        unit.kernel->Swim<VectorWidth::Baseline>(
            unit.walk.key, trial, count, Halt(),
            [&](std::size_t i, const AnimalFate& fate) { onAnimal(trial + i, fate); });
    }
}

}  // namespace ostrane::study
