// One cell of a study: a parameter set at one soak time and turn range, with NofTrials tracks swum
// in fixed blocks of trials.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "study/draws/track_draws.h"
#include "study/draws/vector_width.h"
#include "study/engine/track_sums.h"
#include "study/engine/walk_kernel.h"
#include "study/models/behavioural_states.h"
#include "study/models/movement_models.h"

namespace ostrane::study {

// Trials per block: fixed, so that the blocks, and the order in which their sums are combined, do
// not depend on how many threads or machines swim them.
inline constexpr std::int64_t kTrialsPerBlock = 256;

// Tracks of more legs than this look at the halt flags as they go, every kLegsBetweenLooks legs
// (well under a millisecond); shorter ones look between each group swum side by side, which takes
// a tenth of a second at most under the slowest models.
inline constexpr std::int32_t kLongTrackLegs = 1 << 18;
inline constexpr std::uint32_t kLegsBetweenLooks = 2048;

// The blocks that hold `trials` tracks.
inline std::int64_t BlocksFor(std::int64_t trials) {
    return (trials + kTrialsPerBlock - 1) / kTrialsPerBlock;
}

// A cell's movement models beside its RunParameters: fixed steps and uniform turns are the
// windowed program's walk.
struct CellModels {
    StepLengths steps;
    TurnModel turns = TurnModel::Uniform;
    double turnParameter = 0;  // kappa, rho or sigma; under uniform turns the TurnRange holds it

    bool operator==(const CellModels&) const = default;
};

// A walk of behavioural states, in place of a cell's models and speed (null for none). One state
// is the walk of its models and mean step; two or more switch by their chain.
using CellStates = std::shared_ptr<const StateModel>;

struct StudyCell {
    RunParameters parameters;  // with the cell's TurnRange and NofTrials, SoakHrs its soak's single
    SoakTime soak;             // exactly: the legs, the swim count and the nominal path
    CellModels models;         // the walk's models; one state's own
    CellStates states;
    StreamKey key{};
    std::int64_t blocks = 0;
    std::optional<WalkKernel> kernel;  // set unless the cell's set-up failed
    std::exception_ptr failure;        // what the set-up met, raised by each of the cell's blocks

    // Legs per track; 0 for a cell whose set-up failed.
    std::int32_t Legs() const { return kernel ? kernel->Plan().legCount : 0; }
};

// The study was stopped before it was complete.
class StudyInterrupted : public std::runtime_error {
public:
    StudyInterrupted() : std::runtime_error("interrupted") {}
};

// The legs the cells swim, in extended, which holds the legs of any study: 2^53 trials of 2^31
// legs overflow 64 bits.
long double TotalLegs(std::span<const StudyCell> cells);

// Forms the cell of the soak time `soak`; a failure of its set-up is kept, not thrown.
StudyCell MakeStudyCell(const RunParameters& parameters, const SoakTime& soak, std::uint64_t seed,
                        const CellModels& models = {}, const CellStates& states = nullptr);

// The cell of the window's parameters, its soak time the single parameters.SoakHrs exactly.
StudyCell MakeStudyCell(const RunParameters& parameters, std::uint64_t seed,
                        const CellModels& models = {}, const CellStates& states = nullptr);

// Flags that end a block early, either of them once raised: the study's own and the caller's.
class Halt {
public:
    Halt() = default;
    explicit Halt(const std::atomic<bool>* first, const std::atomic<bool>* second = nullptr)
        : first_(first), second_(second) {}

    bool Raised() const {
        return (first_ != nullptr && first_->load(std::memory_order_relaxed)) ||
               (second_ != nullptr && second_->load(std::memory_order_relaxed));
    }

private:
    const std::atomic<bool>* first_ = nullptr;
    const std::atomic<bool>* second_ = nullptr;
};

// Swims block `block` of the cell: trials block x kTrialsPerBlock + 1 onwards, side by side in
// lanes, and sums their net displacements in trial order. A raised halt ends it early with
// StudyInterrupted, however long the tracks are.
TrackSums SwimBlock(const StudyCell& cell, std::int64_t block, const Halt& halt = Halt());

// Calls onLeg(trial, leg, x, y) after every leg of the cell's tracks firstTrial to lastTrial,
// track by track, with x and y in metres from the start; legs count from 1.
template <typename OnLeg>
void SwimTracks(const StudyCell& cell, std::int64_t firstTrial, std::int64_t lastTrial,
                OnLeg&& onLeg);

template <typename OnLeg>
void SwimTracks(const StudyCell& cell, std::int64_t firstTrial, std::int64_t lastTrial,
                OnLeg&& onLeg) {
    if (cell.failure) {
        std::rethrow_exception(cell.failure);
    }
    const WalkKernel& kernel = *cell.kernel;
    for (std::int64_t trial = firstTrial; trial <= lastTrial; ++trial) {
        TrackDraws draws;
        TrackDraws::StartTracks(cell.key, static_cast<std::uint64_t>(trial), 1,
                                DrawsPerTrack(kernel.Plan()), &draws);
        double displacement = 0;
        std::int32_t leg = 0;
        kernel.Swim<TrackDraws::kSideBySide, VectorWidth::Baseline>(
            cell.key, static_cast<std::uint64_t>(trial), 1, &draws, &displacement,
            [&](std::size_t, double x, double y) { onLeg(trial, ++leg, x, y); });
    }
}

}  // namespace ostrane::study
