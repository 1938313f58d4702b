// From the command line to a study: every value through the settings window's own rules, a
// refusal for a value they would change, and for a study that cannot run.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "batch_options.h"
#include "study/study_definition.h"

namespace ostrane::batch {

// A study that cannot run; what() names the values.
class StudyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws StudyRefused.
study::StudyDefinition DefineStudy(const BatchOptions& options, std::uint64_t seed);

// A seed from the system's entropy source, for a study given none: up to study::kMostSeed.
std::uint64_t DrawSeed();

}  // namespace ostrane::batch
