// A trap study's own options, beside a study's, as the command line names them, read and checked
// as a study's are: "--trap-radius", "--attraction-radius", "--start-distances" and "--density".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/plan/study_options.h"
#include "study/plan/trap_definition.h"

namespace ostrane::study {

// The texts as given, checked to be wholly numbers, over the command line's defaults.
struct TrapOptions {
    std::vector<std::string> trapRadii{"1"};        // metres
    std::vector<std::string> attractionRadii{"0"};  // metres
    std::vector<std::string> startDistances;        // metres; none given: each cell's own rings
    std::optional<std::string> density;             // animals per hectare
};

// Whether `name` ("--trap-radius") is one of a trap study's own options.
bool IsTrapOption(std::string_view name);

// Sets the option `name` from its text. Throws OptionError for a value that is not wholly a
// number or a name that is not a trap study's option.
void SetTrapOption(TrapOptions& options, std::string_view name, std::string_view value);

// The trap study the options define with `seed`: the walks as DefineStudy defines them, and the
// trap's values each within its range, the start distances rising from at least the largest trap
// radius. Throws StudyRefused.
TrapDefinition DefineTrapStudy(const StudyOptions& walks, const TrapOptions& trap,
                               std::uint64_t seed);

}  // namespace ostrane::study
