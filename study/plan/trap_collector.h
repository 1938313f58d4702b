// Combines the blocks of each cell's rings, in order, into the cell's catch at each soak time,
// with the theory beside it where there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "study/engine/trap_engine.h"
#include "study/plan/trap_definition.h"

namespace ostrane::study {

// A ring's catch at one soak time.
struct RingCatch {
    double inner = 0;  // metres from the trap's centre
    double outer = 0;
    std::int64_t animals = 0;
    std::int64_t caught = 0;
    long double probability = 0;               // caught / animals
    long double probabilityStandardError = 0;  // sqrt(p (1 - p) / (animals - 1))
    std::optional<long double> theory;         // straight tracks: exact
};

// A cell's catch at one soak time: the rings', and the effective trapping area they give, the
// expected catch per unit density, sum over rings of probability x ring area.
struct SoakCatch {
    SoakTime soakHours;
    std::int32_t legs = 0;  // swum by then
    std::vector<RingCatch> rings;
    long double area = 0;                   // square metres
    long double areaStandardError = 0;      // the rings' animals are independent
    long double radius = 0;                 // the effective trapping radius sqrt(area / pi), metres
    long double radiusStandardError = 0;    // by the delta method
    std::optional<long double> areaTheory;  // straight tracks: exact over the rings
    std::optional<long double> areaDiffusion;  // the diffusion limit, where the walk has one
};

struct TrapCellSummary {
    TrapSet set;
    RunParameters parameters;  // of the walk, at the longest soak time
    CellModels models;
    std::vector<SoakCatch> soaks;  // in the study's order of soak times
    std::int64_t legsSwum = 0;
    std::int64_t legsSkipped = 0;  // by the reach test
};

// Whether the cell's tracks are straight lines of fixed steps with no attraction, for which the
// catch has its exact theory; with behavioural states, where every state's steps are fixed at
// one mean and none turns.
bool StraightTracks(const TrapCell& cell);

// The walk's diffusion coefficient (square metres a second) in the diffusion limit, where it has
// one: the random rule, and the ahead bias at long times unless it never turns (with behavioural
// states, that of the switching walk); and without attraction.
std::optional<long double> LimitDiffusion(const TrapCell& cell);

// The cell's summary from the sums of its rings, in order. Throws what the cell's set-up met.
TrapCellSummary SummariseTrapCell(const TrapCell& cell, std::span<const TrapSums> rings);

class TrapCellOutput {
public:
    virtual ~TrapCellOutput() = default;
    // After every block, with the legs of the blocks done so far, counted to the longest soak.
    virtual void Progress(std::size_t cell, std::int64_t legsDone) = 0;
    virtual void CellDone(std::size_t cell, const TrapCellSummary& summary) = 0;
};

class TrapCollector final : public TrapSink {
public:
    // firstUnits as FirstUnits(study) gives them.
    TrapCollector(const TrapDefinition& study, std::vector<std::size_t> firstUnits,
                  TrapCellOutput& output);

    void BlockDone(std::size_t unit, std::int64_t block, const TrapSums& sums) override;

private:
    const TrapDefinition& study_;
    std::vector<std::size_t> firstUnits_;
    TrapCellOutput& output_;
    std::int64_t blocksPerUnit_;
    std::size_t cell_ = 0;
    std::optional<TrapCell> current_;  // the cell whose rings arrive
    TrapSums ring_;
    std::vector<TrapSums> rings_;
    std::int64_t legsDone_ = 0;
};

}  // namespace ostrane::study
