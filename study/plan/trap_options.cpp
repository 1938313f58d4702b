/*
 * Turns a trap study's own parameters (trap radius, attraction radius, start distances and
 * density) into TrapOptions from three sources: command-line options, R or Python parameter items,
 * or a partial file's option words. It then turns those options into a checked TrapDefinition.
 * Setting keeps each value as its text and only checks that it reads as a number. DefineTrapStudy
 * later reads the reals, checks their ranges and duplicates, and checks the start distances
 * against the trap radii. TrapOptionWords writes a study out as option words, and TrapStudyOfWords
 * reads them back through the command line's own setters and checks.
 */
#include "study/plan/trap_options.h"

#include <algorithm>
#include <utility>

#include "study/models/movement_models.h"
#include "study/models/shortest_text.h"
#include "study/plan/states_words.h"

namespace ostrane::study {

namespace {

// The items of a comma-separated list.
std::vector<std::string> ListOf(std::string_view list) {
    // An empty list yields one empty item, and a trailing comma one more: "1,2," gives "1", "2"
    // and "". Items are not trimmed, so any spaces reach the number reader.
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        // comma - start is the item's length; npos takes the rest of the list.
        items.emplace_back(list.substr(start, comma == list.npos ? list.npos : comma - start));
        if (comma == list.npos) {
            return items;
        }
        start = comma + 1;
    }
}

// The command line's note on a decimal comma; R and Python lists are never a text to split.
std::string CommaNote(std::span<const std::string> items, std::size_t i, Spelling spelling) {
    // Every other spelling gets an empty note, so messages for R or Python never speak of a
    // decimal comma.
    return spelling == Spelling::CommandLine ? DecimalCommaNote(items, i) : "";
}

// Each item of a parameter's list read as a real, within [least, most] (above least where
// `above`), or refused with the range `why`; a value named twice is refused too.
std::vector<double> RealsIn(Parameter parameter, std::span<const std::string> items,
                            Spelling spelling, double least, bool above, double most,
                            const char* why) {
    const std::string name = ParameterName(parameter, spelling);
    std::vector<double> values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string note = CommaNote(items, i, spelling);
        const double value = RealNumber(name, items[i], spelling, note);
        // The tests are negated so that a NaN, which fails every comparison, is refused as out of
        // range rather than let through. With `above` set, least itself is refused: a trap radius
        // of 0 fails, while an attraction radius of 0 passes.
        if (!(above ? value > least : value >= least) || !(value <= most)) {
            throw StudyRefused(name + ": " + Shown(items[i], spelling) +
                               " is out of range: " + why + note);
        }
        // Duplicates are found by value, not text, so "1" and "1.0" clash. values and items share
        // indices, which maps the earlier value back to the text as typed for the message.
        if (const auto at = std::find(values.begin(), values.end(), value); at != values.end()) {
            const std::string& first = items[static_cast<std::size_t>(at - values.begin())];
            throw StudyRefused(name + ": " + Shown(items[i], spelling) +
                               (first == items[i]
                                    ? " is given twice"
                                    : " is the same value as " + Shown(first, spelling)) +
                               "; a list names each value once");
        }
        values.push_back(value);
    }
    return values;
}

}  // namespace

bool IsTrapOption(std::string_view name) {
    // Looked up under the command-line spelling only; a name that is a study's option but not a
    // trap's gives false.
    const auto parameter = ParameterNamed(name, Spelling::CommandLine);
    return parameter && IsTrapParameter(*parameter);
}

void SetTrapOption(TrapOptions& options, std::string_view name, std::string_view value) {
    const auto parameter = ParameterNamed(name, Spelling::CommandLine);
    if (!parameter || !IsTrapParameter(*parameter)) {
        throw OptionError("unknown option " + Quoted(name) + " (see --help)");
    }
    // Only the density is kept whole, so a comma in its value is never a separator. "--density
    // 1,5" is one item, while "--trap-radius 1,5" gives the two radii 1 and 5.
    const std::vector<std::string> items = *parameter == Parameter::Density
                                               ? std::vector<std::string>{std::string(value)}
                                               : ListOf(value);
    SetTrapParameter(options, *parameter, items);
}

void SetTrapParameter(TrapOptions& options, Parameter parameter,
                      std::span<const std::string> items) {
    const std::string name = ParameterName(parameter, options.spelling);
    // Each item is read only to check that it is a number, and the value is discarded. The text is
    // what gets stored, and DefineTrapStudy reads it again with the range checks.
    for (std::size_t i = 0; i < items.size(); ++i) {
        RealNumber(name, items[i], options.spelling, CommaNote(items, i, options.spelling));
    }
    // Start distances alone may be given as an empty list, which clears them; every other
    // parameter needs at least one item.
    if (items.empty() && parameter != Parameter::StartDistances) {
        throw OptionError(name + ": no value given");
    }
    switch (parameter) {
        case Parameter::TrapRadius:
            // Assigning replaces the whole list, default included, so a second setting replaces
            // the first rather than extending it.
            options.trapRadii.assign(items.begin(), items.end());
            return;
        case Parameter::AttractionRadius:
            options.attractionRadii.assign(items.begin(), items.end());
            return;
        case Parameter::StartDistances:
            options.startDistances.assign(items.begin(), items.end());
            return;
        case Parameter::Density:
            // Several items can only come from R or Python, since SetTrapOption passes the density
            // as one item.
            if (items.size() != 1) {
                throw OptionError(name + ": one density, not " + std::to_string(items.size()));
            }
            options.density = items[0];
            return;
        // Parameters of the walks are set by SetStudyParameter instead, as TrapOptionsOf routes
        // them.
        default:
            throw OptionError(name + ": not a trap study's own parameter");
    }
}

namespace {

// Joins with commas and no spaces, the form ListOf splits back: {"1","5"} gives "1,5", and an
// empty span gives "".
std::string Joined(std::span<const std::string> texts) {
    std::string list;
    for (const std::string& text : texts) {
        list.append(list.empty() ? "" : ",").append(text);
    }
    return list;
}

std::string OptionName(Parameter parameter) {
    return ParameterName(parameter, Spelling::CommandLine);
}

// A partial file's word for a model of behavioural states, which no command line gives.
constexpr const char* kStatesWord = "states";

// Trials are always written, but the seed only when set; TrapStudyOfWords refuses words that carry
// none.
void AddWholes(const StudyOptions& walks, std::vector<OptionWords>& words) {
    words.push_back({OptionName(Parameter::Trials), std::to_string(walks.trials)});
    if (walks.seed) {
        words.push_back({OptionName(Parameter::Seed), std::to_string(*walks.seed)});
    }
}

// Radii are always written; start distances and density only when given, so their absence reads
// back as the defaults.
void AddTrap(const TrapOptions& trap, std::vector<OptionWords>& words) {
    words.push_back({OptionName(Parameter::TrapRadius), Joined(trap.trapRadii)});
    words.push_back({OptionName(Parameter::AttractionRadius), Joined(trap.attractionRadii)});
    if (!trap.startDistances.empty()) {
        words.push_back({OptionName(Parameter::StartDistances), Joined(trap.startDistances)});
    }
    if (trap.density) {
        words.push_back({OptionName(Parameter::Density), *trap.density});
    }
}

}  // namespace

// With a states model, speed, steps and turns are left out and the model is written whole under
// kStatesWord. Without one, the step models follow, then either the turn ranges for uniform
// turning or the turn model and its parameters. The whole numbers and the trap's values close both
// lists.
std::vector<OptionWords> TrapOptionWords(const StudyOptions& walks, const TrapOptions& trap) {
    const auto name = OptionName;
    std::vector<OptionWords> words;
    std::vector<std::string> texts;
    for (const TurnAlgorithm algo : walks.algorithms) {
        texts.emplace_back(AlgorithmName(algo));
    }
    words.push_back({name(Parameter::Algorithm), Joined(texts)});
    if (walks.states == nullptr) {
        words.push_back({name(Parameter::Speed), Joined(walks.speeds)});
    }
    words.push_back({name(Parameter::TurnInterval), Joined(walks.turnIntervals)});
    words.push_back({name(Parameter::Bias), Joined(walks.biases)});
    words.push_back({name(Parameter::SoakHours), Joined(walks.soakHours)});
    if (walks.states != nullptr) {
        // The model exactly, not the file's name, which may hold another model by the merge.
        words.push_back(
            {kStatesWord, StatesWords({*walks.states, walks.statesFile, walks.statesChecksum})});
        AddWholes(walks, words);
        AddTrap(trap, words);
        return words;
    }
    texts.clear();
    for (const StepLengths& steps : walks.steps) {
        std::string text = StepModelName(steps.model);
        if (HasShape(steps.model)) {
            text.append(":").append(NumberText(steps.shape));
        }
        texts.push_back(std::move(text));
    }
    words.push_back({name(Parameter::Steps), Joined(texts)});
    texts.clear();
    // Uniform turning is written as its turn ranges, as whole numbers. Any other turn model is
    // written as its name, plus its values under the option they were given as, where one was
    // given.
    if (walks.turns == TurnModel::Uniform) {
        for (const std::int32_t range : walks.turnRanges) {
            texts.push_back(std::to_string(range));
        }
        words.push_back({name(Parameter::TurnRanges), Joined(texts)});
    } else {
        words.push_back({name(Parameter::Turns), TurnModelName(walks.turns)});
        for (const double parameter : walks.turnParameters) {
            texts.push_back(NumberText(parameter));
        }
        if (walks.turnParameterGiven) {
            words.push_back({name(*walks.turnParameterGiven), Joined(texts)});
        }
    }
    AddWholes(walks, words);
    AddTrap(trap, words);
    return words;
}

// Each option may appear once. The string_views in `given` point into the words' own strings,
// which outlive the loop.
TrapDefinition TrapStudyOfWords(std::span<const OptionWords> words) {
    StudyOptions walks;
    TrapOptions trap;
    std::vector<std::string_view> given;
    for (const OptionWords& word : words) {
        if (std::find(given.begin(), given.end(), word.option) != given.end()) {
            throw OptionError(word.option + ": given twice");
        }
        given.push_back(word.option);
        // The states word is no command-line option, so it is matched before the option lookups.
        // The reader's invalid_argument becomes an OptionError like every other bad word.
        if (word.option == kStatesWord) {
            StatesOfStudy states;
            try {
                states = ReadStatesWords(word.value);
            } catch (const std::invalid_argument& e) {
                throw OptionError(e.what());
            }
            SetStudyStates(walks, std::move(states.model));
            walks.statesFile = std::move(states.file);
            walks.statesChecksum = states.checksum;
        } else if (IsStudyOption(word.option)) {
            SetStudyOption(walks, word.option, word.value);
        } else if (IsTrapOption(word.option)) {
            SetTrapOption(trap, word.option, word.value);
        } else {
            throw OptionError(Quoted(word.option) + " is no option of a trap study");
        }
    }
    // No default seed is used here; the study is defined with exactly the seed the words carry.
    if (!walks.seed) {
        throw OptionError("no --seed given");
    }
    // The walks are checked as a whole only after every word is set, so checks across options see
    // the final values.
    CheckStudyOptions(walks);
    return DefineTrapStudy(walks, trap, *walks.seed);
}

TrapStudyOptions TrapOptionsOf(std::span<const ParameterItems> given, Spelling spelling,
                               const StateModel* states) {
    // Both halves take the caller's spelling before any setter runs, since the setters name
    // parameters in it in their messages.
    TrapStudyOptions options;
    options.walks.spelling = spelling;
    options.trap.spelling = spelling;
    for (const ParameterItems& parameter : given) {
        if (IsTrapParameter(parameter.parameter)) {
            SetTrapParameter(options.trap, parameter.parameter, parameter.items);
        } else {
            SetStudyParameter(options.walks, parameter.parameter, parameter.items);
        }
    }
    // The states model is applied after every parameter has been set and before the whole is
    // checked.
    if (states != nullptr) {
        SetStudyStates(options.walks, *states);
    }
    CheckStudyOptions(options.walks);
    return options;
}

TrapDefinition DefineTrapStudy(const StudyOptions& walks, const TrapOptions& trap,
                               std::uint64_t seed) {
    const Spelling spelling = trap.spelling;
    const auto named = [&](Parameter parameter) { return ParameterName(parameter, spelling); };
    TrapDefinition study;
    // The walks are defined first, so their refusals come before any of the trap's.
    study.walks = DefineStudy(walks, seed);
    study.trapRadii = RealsIn(Parameter::TrapRadius, trap.trapRadii, spelling, 0, true, 1e6,
                              "a trap radius is above 0 and at most 1000000 metres");
    study.attractionRadii =
        RealsIn(Parameter::AttractionRadius, trap.attractionRadii, spelling, 0, false, 1e6,
                "an attraction radius is 0 (none) to 1000000 metres");
    study.startDistances = RealsIn(Parameter::StartDistances, trap.startDistances, spelling, 0,
                                   false, 1e9, "a start distance is 0 to 1000000000 metres");
    if (trap.density) {
        // The density is passed as a one-item span over the optional's own string, and its single
        // value is taken back out.
        study.density = RealsIn(Parameter::Density, std::span(&*trap.density, 1), spelling, 0, true,
                                1e12, "a density is above 0 and at most 1e12 animals a hectare")[0];
    }
    const std::vector<double>& d = study.startDistances;
    // A single distance is refused because a ring needs both an inner and an outer distance; no
    // distances at all pass.
    if (d.size() == 1) {
        throw StudyRefused(named(Parameter::StartDistances) +
                           ": a ring needs an inner and an outer distance (" +
                           Shown(trap.startDistances[0], spelling) + " is one)");
    }
    // Equal neighbours never reach this test, since RealsIn has already refused repeated values;
    // it catches falling order such as "10,5".
    for (std::size_t i = 1; i < d.size(); ++i) {
        if (!(d[i] > d[i - 1])) {
            throw StudyRefused(named(Parameter::StartDistances) + ": the distances must rise (" +
                               Shown(trap.startDistances[i - 1], spelling) + " is followed by " +
                               Shown(trap.startDistances[i], spelling) + ")");
        }
    }
    // trapRadii is not empty when the options were set through SetTrapParameter, which refuses an
    // empty list, and the default holds "1".
    const double largest = *std::max_element(study.trapRadii.begin(), study.trapRadii.end());
    // Only the first distance needs checking, as the rest rise from it. With trap radii 1 and 3,
    // the distances "2,5" are refused because 2 < 3, while "3,5" passes, the trap's edge itself
    // being allowed.
    if (!d.empty() && d[0] < largest) {
        throw StudyRefused(named(Parameter::StartDistances) + ": the first, " + ShortestText(d[0]) +
                           " m, lies inside the trap of radius " + ShortestText(largest) +
                           " m; the rings start at the trap's edge or "
                           "beyond");
    }
    return study;
}

}  // namespace ostrane::study
