// One cell of a study: a parameter set at one soak time and turn range, with NofTrials tracks swum
// in fixed blocks of trials.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>

#include "simulation/cell_plan.h"
#include "simulation/leg_kernel.h"
#include "simulation/run_parameters.h"
#include "track_draws.h"
#include "track_sums.h"

namespace ostrane::study {

// Trials per block: fixed, so that the blocks, and the order in which their sums are combined, do
// not depend on how many threads or machines swim them.
inline constexpr std::int64_t kTrialsPerBlock = 256;

// The blocks that hold `trials` tracks.
inline std::int64_t BlocksFor(std::int64_t trials) {
    return (trials + kTrialsPerBlock - 1) / kTrialsPerBlock;
}

struct StudyCell {
    RunParameters parameters;  // with the cell's SoakHrs, TurnRange and NofTrials
    StreamKey key{};
    std::int64_t blocks = 0;
    std::optional<PassPlan> pass;  // set unless the cell's set-up failed
    std::optional<LegKernel> kernel;
    std::exception_ptr failure;  // what the set-up met, raised by each of the cell's blocks
};

// The study was stopped before it was complete.
class StudyInterrupted : public std::runtime_error {
public:
    StudyInterrupted() : std::runtime_error("interrupted") {}
};

// Forms the cell as the sweep forms a cell; a failure of its set-up is kept, not thrown.
StudyCell MakeStudyCell(const RunParameters& parameters, std::uint64_t seed);

// Swims block `block` of the cell: trials block x kTrialsPerBlock + 1 onwards, side by side in
// lanes, and sums their net displacements in trial order. A raised `halt` ends it early with
// StudyInterrupted.
TrackSums SwimBlock(const StudyCell& cell, std::int64_t block, KernelCounts& counts,
                    const std::atomic<bool>* halt = nullptr);

}  // namespace ostrane::study
