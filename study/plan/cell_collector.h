// Combines each cell's blocks, in block order, into the cell's summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "study/engine/block_engine.h"
#include "study/engine/study_cell.h"
#include "study/engine/track_sums.h"

namespace ostrane::study {

// What a study reports of a cell.
struct CellSummary {
    RunParameters parameters;
    SoakTime soak;  // exactly, as parameters.SoakHrs is not
    CellModels models;
    CellResult result;  // as the sweep forms it: DMG from the sum of the net displacements
    std::int32_t legs = 0;
    long double dmgStandardError = 0;     // of DMG across the cell's tracks
    long double dmgRms = 0;               // root mean square net displacement over the nominal path
    long double dmgRmsStandardError = 0;  // of dmgRms, by the delta method
    long double dmgRmsTheory = 0;         // its exact expectation
    // A walk of behavioural states: each state's expected share of the cell's legs, by its chain.
    std::vector<long double> stateShares;
};

CellSummary Summarise(const StudyCell& cell, const TrackSums& sums);

// The path over which a cell's DMG is taken: the soak time at the cell's speed, or a walk of
// behavioural states' expected path over its legs. Throws what the cell's set-up met.
long double NominalPathOf(const StudyCell& cell);

// The exact RMS net displacement of the cell's tracks over their nominal path (dmgRmsTheory).
// Throws what the cell's set-up met.
long double RmsTheory(const StudyCell& cell);

// The cell's place on its set's turn axis: its turn range, or its turning model's parameter.
double TurnAxisValue(const CellSummary& summary);

class CellOutput {
public:
    virtual ~CellOutput() = default;
    // After every block, with the legs of the blocks done so far.
    virtual void Progress(std::size_t cell, std::int64_t legsDone) = 0;
    virtual void CellDone(std::size_t cell, const CellSummary& summary) = 0;
};

class CellCollector final : public BlockSink {
public:
    CellCollector(std::span<const StudyCell> cells, CellOutput& output)
        : cells_(cells), output_(output) {}

    void BlockDone(std::size_t cell, std::int64_t block, const TrackSums& sums) override;

private:
    std::span<const StudyCell> cells_;
    CellOutput& output_;
    TrackSums current_;
    std::int64_t legsDone_ = 0;
};

}  // namespace ostrane::study
