// A whole study from the command line, through the same leg kernel and results file as the window.
#pragma once

#include <atomic>
#include <ostream>

#include "batch_options.h"

namespace ostrane::batch {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRunFailed = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

// Runs the study the options describe (or merges partial files): the table goes to out; warnings,
// failures and, when showProgress, the progress line go to err. A raised `stop` ends the study
// cleanly. Returns the exit status.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
             const std::atomic<bool>* stop = nullptr);

}  // namespace ostrane::batch
