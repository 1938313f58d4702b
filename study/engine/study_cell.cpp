#include "study/engine/study_cell.h"

#include <algorithm>
#include <array>

namespace ostrane::study {

namespace {

// Tracks swum side by side: enough independent chains to keep a core busy.
constexpr std::size_t kLanes = TrackDraws::kSideBySide;

// The block's tracks, kLanes at a time. Always inlined into a function per vector width, so the
// lanes move in that width's vector unit: the operations, and so the results, are the same in each.
template <VectorWidth Width>
[[gnu::always_inline]] inline TrackSums SwimLanes(const StudyCell& cell, std::int64_t block,
                                                  const Halt& halt) {
    if (cell.failure) {
        std::rethrow_exception(cell.failure);
    }
    const WalkKernel& kernel = *cell.kernel;
    const std::int64_t drawsEach = DrawsPerTrack(kernel.Plan());
    const std::int64_t first = block * kTrialsPerBlock + 1;
    const std::int64_t end = std::min<std::int64_t>(first + kTrialsPerBlock,
                                                    std::int64_t{cell.parameters.NofTrials} + 1);
    alignas(64) std::array<double, kTrialsPerBlock> displacements;
    std::array<TrackDraws, kLanes> draws;
    const auto noLegShown = [](std::size_t, double, double) {};
    for (std::int64_t trial = first; trial < end; trial += kLanes) {
        if (halt.Raised()) {
            throw StudyInterrupted();
        }
        const std::size_t lanes = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kLanes), end - trial));
        TrackDraws::StartTracks(cell.key, static_cast<std::uint64_t>(trial), lanes, drawsEach,
                                draws.data());
        kernel.Swim<kLanes, Width>(cell.key, static_cast<std::uint64_t>(trial), lanes, draws.data(),
                                   displacements.data() + (trial - first), noLegShown);
    }
    return TrackSums::OfTracks(
        std::span<const double>(displacements.data(), static_cast<std::size_t>(end - first)));
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) TrackSums SwimAvx512(
    const StudyCell& cell, std::int64_t block, const Halt& halt) {
    return SwimLanes<VectorWidth::Avx512>(cell, block, halt);
}

__attribute__((target("avx2"))) TrackSums SwimAvx2(const StudyCell& cell, std::int64_t block,
                                                   const Halt& halt) {
    return SwimLanes<VectorWidth::Avx2>(cell, block, halt);
}

TrackSums SwimBaseline(const StudyCell& cell, std::int64_t block, const Halt& halt) {
    return SwimLanes<VectorWidth::Baseline>(cell, block, halt);
}

}  // namespace

long double TotalLegs(std::span<const StudyCell> cells) {
    long double legs = 0;
    for (const StudyCell& cell : cells) {
        legs += static_cast<long double>(cell.Legs()) *
                static_cast<long double>(cell.parameters.NofTrials);
    }
    return legs;
}

StudyCell MakeStudyCell(const RunParameters& parameters, std::uint64_t seed,
                        const CellModels& models) {
    StudyCell cell;
    cell.parameters = parameters;
    cell.models = models;
    cell.key = CellStreamKey(seed, parameters, models.steps, models.turns, models.turnParameter);
    cell.blocks = BlocksFor(parameters.NofTrials);
    try {
        cell.kernel.emplace(WalkPlan{
            .algo = parameters.Algo,
            .legCount = LegsOfSoak(parameters),
            .legLength = static_cast<double>(parameters.TurnInt) * parameters.Speed,
            .turnRange = parameters.TurnRange,
            .compass = parameters.Compass,
            .steps = models.steps,
            .turns = models.turns,
            .turnParameter = models.turnParameter,
        });
    } catch (...) {
        cell.failure = std::current_exception();
    }
    return cell;
}

TrackSums SwimBlock(const StudyCell& cell, std::int64_t block, const Halt& halt) {
    switch (ActiveVectorWidth()) {
        case VectorWidth::Avx512:
            return SwimAvx512(cell, block, halt);
        case VectorWidth::Avx2:
            return SwimAvx2(cell, block, halt);
        case VectorWidth::Baseline:
            break;
    }
    return SwimBaseline(cell, block, halt);
}

}  // namespace ostrane::study
