// The study engine: swims the blocks of a study's cells on many threads and hands them on in study
// order, so that what is made of them does not depend on the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "study/engine/study_cell.h"
#include "study/engine/track_sums.h"

namespace ostrane::study {

// Shard `index` of `count`: a contiguous run of the study's blocks (shard_plan.h).
struct Shard {
    std::int64_t index = 0;
    std::int64_t count = 1;
};

// Takes the blocks in study order: cell by cell, each cell's blocks in order, each block's Sums.
// Called from one thread at a time, not always the same one.
template <typename Sums>
class BlockSinkOf {
public:
    virtual ~BlockSinkOf() = default;
    virtual void BlockDone(std::size_t cell, std::int64_t block, const Sums& sums) = 0;
};

// The blocks of a displacement study.
using BlockSink = BlockSinkOf<TrackSums>;

struct EngineOptions {
    int threads = 1;              // the calling thread is one of them
    std::int64_t firstBlock = 0;  // of the first cell: the blocks before it are left out
    const std::atomic<bool>* stop = nullptr;  // raised from outside, e.g. by Ctrl-C
};

// What the engine needs to know of a cell to share its blocks among the threads.
struct CellBlocks {
    std::int64_t blocks = 0;
    std::int64_t legs = 0;  // about how many its blocks swim, together
};

// The threads asked for could not all be started (a memory limit leaves no room for their stacks).
class ThreadsNotStarted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Swims every block of the cells, from the first cell's firstBlock on. A failure (a cell whose
// set-up failed, or one the sink throws) is thrown after every block before it in study order has
// reached the sink; a raised stop throws StudyInterrupted, and no block reaches the sink after it
// is seen. Memory stays bounded however many blocks there are. Throws ThreadsNotStarted, once the
// threads that did start have stopped, where not every thread could start.
void SwimStudy(std::span<const StudyCell> cells, const EngineOptions& options, BlockSink& sink);

}  // namespace ostrane::study
