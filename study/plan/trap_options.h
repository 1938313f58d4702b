// A trap study's own parameters, beside a study's, read and checked as a study's are whichever
// front end gives them: the trap radius, the attraction radius, the start distances and the
// density (study_parameters.h), each message naming the parameter as the front end spells it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/plan/study_options.h"
#include "study/plan/study_parameters.h"
#include "study/plan/trap_definition.h"

namespace ostrane::study {

// The values as their texts, checked to be wholly numbers, over the command line's defaults.
struct TrapOptions {
    std::vector<std::string> trapRadii{"1"};        // metres
    std::vector<std::string> attractionRadii{"0"};  // metres
    std::vector<std::string> startDistances;        // metres; none given: each cell's own rings
    std::optional<std::string> density;             // animals per hectare
    Spelling spelling = Spelling::CommandLine;      // how the messages name the parameters
};

// Whether `name` ("--trap-radius") is one of a trap study's own options.
bool IsTrapOption(std::string_view name);

// Sets the option `name` from its text, as the command line gives it. Throws OptionError for a
// value that is not wholly a number, or a name that is not a trap study's option.
void SetTrapOption(TrapOptions& options, std::string_view name, std::string_view value);

// Sets one of a trap study's own parameters from its items, each a number's decimal text. Throws
// OptionError for an item that is not wholly a number, for no trap radius or attraction radius,
// and for a density of more than one.
void SetTrapParameter(TrapOptions& options, Parameter parameter,
                      std::span<const std::string> items);

// A trap study's options as R and Python give them: the walks' and the trap's own.
struct TrapStudyOptions {
    StudyOptions walks;
    TrapOptions trap;
};

// The options the parameters give, over the command line's defaults, each a study's or the trap's
// own, set and checked as OptionsOf sets and checks a study's, each message in `spelling`; `states`
// a binding's behavioural states as values, where given.
TrapStudyOptions TrapOptionsOf(std::span<const ParameterItems> given, Spelling spelling,
                               const StateModel* states = nullptr);

// An option and its value as the command line gives them: {"--speed", "0.2,1"}.
struct OptionWords {
    std::string option;
    std::string value;

    bool operator==(const OptionWords&) const = default;
};

// The options of a trap study as command-line words that define the same study, the values as
// the study takes them (a number's text as typed, or a double's shortest round-trip text), the
// seed among them: what a shard's partial file keeps of its study.
std::vector<OptionWords> TrapOptionWords(const StudyOptions& walks, const TrapOptions& trap);

// The trap study that such words define, by the command line's own reading and checks. Throws
// OptionError for a word that is no option of a trap study or an option given twice, StudyRefused
// as DefineTrapStudy does, and OptionError where no seed is given.
TrapDefinition TrapStudyOfWords(std::span<const OptionWords> words);

// The trap study the options define with `seed`: the walks as DefineStudy defines them, and the
// trap's values each within its range, named once each, the start distances rising from at least
// the largest trap radius. Throws StudyRefused.
TrapDefinition DefineTrapStudy(const StudyOptions& walks, const TrapOptions& trap,
                               std::uint64_t seed);

}  // namespace ostrane::study
