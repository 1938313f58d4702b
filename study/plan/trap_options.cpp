#include "study/plan/trap_options.h"

#include <algorithm>
#include <cmath>

#include "study/models/shortest_text.h"

namespace ostrane::study {

namespace {

// The items of a comma-separated list.
std::vector<std::string> ListOf(std::string_view list) {
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        items.emplace_back(list.substr(start, comma == list.npos ? list.npos : comma - start));
        if (comma == list.npos) {
            return items;
        }
        start = comma + 1;
    }
}

// Each item of an option's list read as a real, within [least, most] (above least where `above`),
// or refused with the range `why`.
std::vector<double> RealsIn(const char* option, const std::vector<std::string>& items, double least,
                            bool above, double most, const char* why) {
    std::vector<double> values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string note = DecimalCommaNote(items, i);
        const double value = RealNumber(option, items[i], note);
        if (!(above ? value > least : value >= least) || !(value <= most)) {
            throw StudyRefused(std::string(option) + ": " + Quoted(items[i]) +
                               " is out of range: " + why + note);
        }
        values.push_back(value);
    }
    return values;
}

}  // namespace

bool IsTrapOption(std::string_view name) {
    return name == "--trap-radius" || name == "--attraction-radius" ||
           name == "--start-distances" || name == "--density";
}

void SetTrapOption(TrapOptions& options, std::string_view name, std::string_view value) {
    const auto numbers = [&] {
        std::vector<std::string> items = ListOf(value);
        for (std::size_t i = 0; i < items.size(); ++i) {
            RealNumber(name, items[i], DecimalCommaNote(items, i));
        }
        return items;
    };
    if (name == "--trap-radius") {
        options.trapRadii = numbers();
    } else if (name == "--attraction-radius") {
        options.attractionRadii = numbers();
    } else if (name == "--start-distances") {
        options.startDistances = numbers();
    } else if (name == "--density") {
        options.density = std::string(value);
        RealNumber(name, value);
    } else {
        throw OptionError("unknown option " + Quoted(name) + " (see --help)");
    }
}

TrapDefinition DefineTrapStudy(const StudyOptions& walks, const TrapOptions& trap,
                               std::uint64_t seed) {
    TrapDefinition study;
    study.walks = DefineStudy(walks, seed);
    study.trapRadii = RealsIn("--trap-radius", trap.trapRadii, 0, true, 1e6,
                              "a trap radius is above 0 and at most 1000000 metres");
    study.attractionRadii = RealsIn("--attraction-radius", trap.attractionRadii, 0, false, 1e6,
                                    "an attraction radius is 0 (none) to 1000000 metres");
    study.startDistances = RealsIn("--start-distances", trap.startDistances, 0, false, 1e9,
                                   "a start distance is 0 to 1000000000 metres");
    if (trap.density) {
        study.density = RealsIn("--density", {*trap.density}, 0, true, 1e12,
                                "a density is above 0 and at most 1e12 animals a hectare")[0];
    }
    const std::vector<double>& d = study.startDistances;
    if (d.size() == 1) {
        throw StudyRefused("--start-distances: a ring needs an inner and an outer distance (" +
                           trap.startDistances[0] + " is one)");
    }
    for (std::size_t i = 1; i < d.size(); ++i) {
        if (!(d[i] > d[i - 1])) {
            throw StudyRefused("--start-distances: the distances must rise (" +
                               trap.startDistances[i - 1] + " is followed by " +
                               trap.startDistances[i] + ")");
        }
    }
    const double largest = *std::max_element(study.trapRadii.begin(), study.trapRadii.end());
    if (!d.empty() && d[0] < largest) {
        throw StudyRefused("--start-distances: the first, " + trap.startDistances[0] +
                           " m, lies inside the trap of radius " + ShortestText(largest) +
                           " m; the rings start at the trap's edge or beyond");
    }
    return study;
}

}  // namespace ostrane::study
