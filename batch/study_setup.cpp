#include "study_setup.h"

#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "simulation/box_access.h"
#include "simulation/float_checks.h"
#include "simulation/number_text.h"
#include "simulation/parameter_handlers.h"
#include "simulation/text_readers.h"
#include "study/shortest_text.h"

namespace ostrane::batch {

namespace {

// One value of an option's list, and where it stands in the list.
struct ListItem {
    const char* option;
    std::span<const std::string> items;
    std::size_t index;

    const std::string& Text() const { return items[index]; }

    [[noreturn]] void Refuse(const std::string& why) const {
        throw StudyRefused(std::string(option) + ": \"" + Text() + "\" is out of range: " + why +
                           DecimalCommaNote(items, index));
    }
};

// The settings window's boxes and handlers, stand-alone: each value is entered into its box, and
// the field its handler stores is the value used. A value that the handler changes lies outside
// the window's range and is refused, so a study runs exactly the values typed.
class WindowRules {
public:
    WindowRules() : handlers_(p_, boxes_) { handlers_.FormCreate(); }

    float Real(const ListItem& item, Box box, float RunParameters::*field, const char* range) {
        float typed = 0;
        try {
            typed = StoreSingle(TextToReal(item.Text()));
        } catch (const FloatingPointError& e) {
            item.Refuse(std::string(e.what()) + " (single precision holds up to " +
                        RealToText(std::numeric_limits<float>::max()) + ")");
        }
        Enter(box, item.Text());
        if (p_.*field != typed) {
            item.Refuse(range);
        }
        return typed;
    }

    std::int32_t Integer(const ListItem& item, Box box, std::int32_t RunParameters::*field,
                         const char* range) {
        Enter(box, item.Text());
        if (p_.*field != TextToInt(item.Text())) {
            item.Refuse(range);
        }
        return p_.*field;
    }

private:
    // The value is read before the handler runs; past its store, a handler fails only in its
    // read-outs, which derive from the window's other boxes and not from the study's cells. The
    // cells plan their own arithmetic.
    void Enter(Box box, const std::string& text) {
        try {
            boxes_.Enter(box, text);
        } catch (const FloatingPointError&) {
        }
    }

    RunParameters p_;
    StandaloneBoxes boxes_;
    ParameterHandlers handlers_;
};

// Every cell must swim at least one leg: soak hours x 3600 / turn interval of 1 or more.
void CheckWholeLegs(const study::StudyDefinition& study) {
    for (const study::ParameterSet& set : study.sets) {
        for (const float hours : study.soakHours) {
            if (static_cast<long double>(hours) * 3600 / set.turnInt < 1) {
                throw StudyRefused(
                    "soak hours " + study::ShortestText(hours) + " with turn interval " +
                    IntToText(set.turnInt) + " s give no whole leg (" +
                    RealToText(static_cast<long double>(hours) * 3600) + " s of soak)");
            }
        }
    }
}

template <typename T, typename Read>
std::vector<T> EachOf(const char* option, const std::vector<std::string>& items, Read read) {
    std::vector<T> values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        values.push_back(read(ListItem{option, items, i}));
    }
    return values;
}

}  // namespace

study::StudyDefinition DefineStudy(const BatchOptions& options, std::uint64_t seed) {
    WindowRules rules;
    const auto speeds = EachOf<float>("--speed", options.speeds, [&](const ListItem& item) {
        return rules.Real(item, Box::SpeedEdit, &RunParameters::Speed,
                          "a speed is 0.01 m/s or more");
    });
    const auto turnIntervals =
        EachOf<std::int32_t>("--turn-interval", options.turnIntervals, [&](const ListItem& item) {
            return rules.Integer(item, Box::TurnIntEdit, &RunParameters::TurnInt,
                                 "a turn interval is 2 to 28800 s");
        });
    const auto biases = EachOf<std::int32_t>("--bias", options.biases, [&](const ListItem& item) {
        return rules.Integer(item, Box::CompassEdit, &RunParameters::Compass,
                             "a bias is at most 359 degrees");
    });
    study::StudyDefinition study;
    study.trials = options.trials;
    study.soakHours = EachOf<float>("--soak-hours", options.soakHours, [&](const ListItem& item) {
        return rules.Real(item, Box::SoakHrsEdit, &RunParameters::SoakHrs,
                          "a soak time is more than 0.01 hours");
    });
    study.turns = options.turns;
    if (options.turns == study::TurnModel::Uniform) {
        study.turnRanges = options.turnRanges;
    } else {
        study.turnParameters = options.turnParameters;
    }
    study.seed = seed;
    for (const TurnAlgorithm algo : options.algorithms) {
        for (const float speed : speeds) {
            for (const std::int32_t turnInt : turnIntervals) {
                for (const std::int32_t compass : biases) {
                    for (const study::StepLengths& steps : options.steps) {
                        study.sets.push_back({algo, speed, turnInt, compass, steps});
                    }
                }
            }
        }
    }
    CheckWholeLegs(study);
    return study;
}

std::uint64_t DrawSeed() {
    std::random_device device;
    return ((std::uint64_t{device()} << 32) | device()) & study::kMostSeed;
}

}  // namespace ostrane::batch
