/*
 * Sets up one study cell and swims its trials block by block. MakeStudyCell derives the cell's
 * stream key and block count, then plans its pass and leg kernel, keeping any set-up exception in
 * the cell instead of throwing it. SwimBlock rethrows that exception for each block, so the
 * failure surfaces wherever a block is swum. Within a block, trials are swum kLanes at a time,
 * each lane drawing from the cell key and its own trial number, so a trial's track does not depend
 * on its lane.
 */
#include "study_cell.h"

#include <algorithm>
#include <array>

#include "simulation/heading_rules.h"

namespace ostrane::study {

namespace {

// Tracks swum side by side: enough independent chains to keep a core busy.
constexpr std::size_t kLanes = 32;

// Built for each vector width, so the kernel's lanes move in the widest vector unit the processor
// has: the operations, and so the results, are the same in each.
__attribute__((target_clones("avx512f", "avx2", "default"))) TrackSums SwimLanes(
    const StudyCell& cell, std::int64_t block, KernelCounts& counts,
    const std::atomic<bool>* halt) {
    if (cell.failure) {
        std::rethrow_exception(cell.failure);
    }
    // Trials are numbered from 1. With NofTrials 600 there are 3 blocks; block 2 runs trials 513
    // to 600, end being min(769, 601), in lanes of 32, 32 and 24.
    const std::int64_t first = block * kTrialsPerBlock + 1;
    const std::int64_t end = std::min<std::int64_t>(first + kTrialsPerBlock,
                                                    std::int64_t{cell.parameters.NofTrials} + 1);
    TrackSums sums;
    const auto noLegShown = [](std::size_t, float, float) {};
    for (std::int64_t trial = first; trial < end; trial += kLanes) {
        // The halt is polled once per group of lanes, so a stop takes effect before the next group
        // starts.
        if (halt != nullptr && halt->load(std::memory_order_relaxed)) {
            throw StudyInterrupted();
        }
        const std::size_t lanes = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kLanes), end - trial));
        std::array<TrackDraws, kLanes> draws;
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            draws[lane] = TrackDraws(cell.key, static_cast<std::uint64_t>(trial) + lane);
        }
        std::array<float, kLanes> headings{};
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            headings[lane] = HeadingOfDraw(draws[lane].Below(kRandomHeadings));
        }
        std::array<long double, kLanes> displacements{};
        cell.kernel->Swim<kLanes>(lanes, headings.data(), draws.data(), displacements.data(),
                                  noLegShown, counts);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            sums.Add(displacements[lane]);
        }
    }
    return sums;
}

}  // namespace

StudyCell MakeStudyCell(const RunParameters& parameters, std::uint64_t seed) {
    StudyCell cell;
    cell.parameters = parameters;
    cell.key = CellStreamKey(seed, parameters);
    cell.blocks = BlocksFor(parameters.NofTrials);
    try {
        cell.pass = PlanPass(parameters);
        cell.kernel.emplace(PlanLegs(parameters, *cell.pass));
    } catch (...) {
        cell.failure = std::current_exception();
    }
    return cell;
}

TrackSums SwimBlock(const StudyCell& cell, std::int64_t block, KernelCounts& counts,
                    const std::atomic<bool>* halt) {
    return SwimLanes(cell, block, counts, halt);
}

}  // namespace ostrane::study
