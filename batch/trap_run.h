// A trap study from the command line: swum here, as a shard, or merged from the partial files of
// its shards.
#pragma once

#include <atomic>
#include <ostream>

#include "batch_options.h"

namespace ostrane::batch {

// As RunBatch, for options whose action is Trap: the study swum here, or a shard of it.
int RunTrap(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
            const std::atomic<bool>* stop);

// As RunBatch, for a merge of the partial files of a trap study's shards.
int MergeTrap(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
              const std::atomic<bool>* stop);

}  // namespace ostrane::batch
