// The steps every kind of study takes from the command line to its exit status: its outputs held,
// its work run, and what ended it told.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "study/output/output_file.h"

namespace ostrane::batch {

inline constexpr const char* kProgram = "ostrane-batch: ";
inline constexpr const char* kOutOfMemory =
    "out of memory: the study needs more than this process may have";

// The outputs named, held from their checks; the refusal of one is the study's, said on `err`.
std::optional<study::StudyOutputs> HoldOutputs(const std::vector<study::NamedOutput>& outputs,
                                               std::span<const std::string> inputs,
                                               std::ostream& err, const std::atomic<bool>* stop);

// Runs what writes and swims, and turns what ends it into the exit status: after a stop or a
// failure, `abandon` first, then the message (`interrupted` after a stop).
int Ending(std::ostream& err, const std::function<void()>& abandon,
           const std::function<void()>& work, const char* interrupted);

}  // namespace ostrane::batch
