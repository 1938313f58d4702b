#include "study/engine/study_cell.h"

#include <algorithm>
#include <array>
#include <string>

#include "study/models/shortest_text.h"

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
    // Long tracks look at the halt flags as they go, lane 0 counting the legs; the look costs a
    // few percent, which short tracks, looking between each kLanes of them, do not pay.
    const bool longTracks = kernel.Plan().legCount > kLongTrackLegs;
    std::uint32_t legsToLook = kLegsBetweenLooks;
    const auto lookForHalt = [&](std::size_t lane, double, double) {
        if (lane == 0 && --legsToLook == 0) {
            legsToLook = kLegsBetweenLooks;
            if (halt.Raised()) {
                throw StudyInterrupted();
            }
        }
    };
    for (std::int64_t trial = first; trial < end; trial += kLanes) {
        if (halt.Raised()) {
            throw StudyInterrupted();
        }
        const std::size_t lanes = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kLanes), end - trial));
        TrackDraws::StartTracks(cell.key, static_cast<std::uint64_t>(trial), lanes, drawsEach,
                                draws.data());
        double* const swum = displacements.data() + (trial - first);
        const auto trialNumber = static_cast<std::uint64_t>(trial);
        if (longTracks) {
            kernel.Swim<kLanes, Width>(cell.key, trialNumber, lanes, draws.data(), swum,
                                       lookForHalt);
        } else {
            kernel.Swim<kLanes, Width>(cell.key, trialNumber, lanes, draws.data(), swum,
                                       noLegShown);
        }
    }
    return TrackSums::OfTracks(
        std::span<const double>(displacements.data(), static_cast<std::size_t>(end - first)));
}

// The seed that keys a cell's streams beside its parameters, whose soak time is its single. A soak
// time that is not the shortest text of its single (0.70000001 beside 0.7) would share that
// single's streams: its own text keys it apart. Any other keeps the streams it had as a single.
std::uint64_t KeySeed(std::uint64_t seed, const SoakTime& soak) {
    if (SoakTime::OfText(ShortestText(soak.Single())) == soak) {
        return seed;
    }
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : soak.Text()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return seed ^ hash;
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

StudyCell MakeStudyCell(const RunParameters& parameters, const SoakTime& soak, std::uint64_t seed,
                        const CellModels& models, const CellStates& states) {
    StudyCell cell;
    cell.parameters = parameters;
    cell.parameters.SoakHrs = soak.Single();
    cell.soak = soak;
    cell.models = models;
    cell.states = states;
    cell.blocks = BlocksFor(parameters.NofTrials);
    // One state is the walk of its own models, with the streams that walk has without states.
    CellModels walk = models;
    double legLength = static_cast<double>(parameters.TurnInt) * parameters.Speed;
    const bool switching = states != nullptr && states->states.size() > 1;
    if (states != nullptr && states->states.size() == 1) {
        const BehaviouralState& state = states->states.front();
        walk = CellModels{state.steps.lengths, state.turns,
                          state.turns == TurnModel::Uniform ? 0 : state.turnParameter};
        if (state.turns == TurnModel::Uniform) {
            cell.parameters.TurnRange = static_cast<std::int32_t>(state.turnParameter);
        }
        legLength = state.steps.mean;
        cell.models = walk;
    }
    cell.key = CellStreamKey(KeySeed(seed, soak), cell.parameters, walk.steps, walk.turns,
                             walk.turnParameter);
    if (switching) {
        cell.key = StatesStreamKey(cell.key, StateModelHash(*states));
    }
    try {
        cell.kernel.emplace(WalkPlan{
            .algo = parameters.Algo,
            .legCount = LegsOfSoak(soak, parameters.TurnInt),
            .legLength = legLength,
            .turnRange = cell.parameters.TurnRange,
            .compass = parameters.Compass,
            .steps = walk.steps,
            .turns = walk.turns,
            .turnParameter = walk.turnParameter,
            .states = switching ? states : nullptr,
        });
    } catch (...) {
        cell.failure = std::current_exception();
    }
    return cell;
}

StudyCell MakeStudyCell(const RunParameters& parameters, std::uint64_t seed,
                        const CellModels& models, const CellStates& states) {
    return MakeStudyCell(parameters, SoakTime::OfSingle(parameters.SoakHrs), seed, models, states);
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
