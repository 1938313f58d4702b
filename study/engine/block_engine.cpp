/*
 * Describes each cell to the generic block scheduler by its block count and leg estimate, then
 * swims each scheduled block with SwimBlock and hands its TrackSums to the sink in study order.
 */
#include "study/engine/block_engine.h"

#include <vector>

#include "study/engine/block_scheduler.h"

namespace ostrane::study {

void SwimStudy(std::span<const StudyCell> cells, const EngineOptions& options, BlockSink& sink) {
    std::vector<CellBlocks> blocks;
    blocks.reserve(cells.size());
    for (const StudyCell& cell : cells) {
        // Legs per track times trials, e.g. 1000 × 500 = 500000; a failed cell counts 0 legs but
        // keeps its blocks.
        blocks.push_back({cell.blocks, cell.Legs() * cell.parameters.NofTrials});
    }
    const auto swim = [&](std::size_t cell, std::int64_t block, const Halt& halt) {
        return SwimBlock(cells[cell], block, halt);
    };
    SwimBlocks<TrackSums>(blocks, options, swim, sink);
}

}  // namespace ostrane::study
