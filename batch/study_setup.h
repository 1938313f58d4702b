// From the command line to a study: every value through the settings window's own rules, with a
// warning for each value they change, and a refusal for a study that cannot run.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>

#include "batch_options.h"
#include "study/study_definition.h"

namespace ostrane::batch {

// A study that cannot run; what() names the values.
class StudyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Warnings go to err. Throws StudyRefused.
study::StudyDefinition DefineStudy(const BatchOptions& options, std::uint64_t seed,
                                   std::ostream& err);

// A seed from the system's entropy source, for a study given none.
std::uint64_t DrawSeed();

}  // namespace ostrane::batch
