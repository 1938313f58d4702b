#include "study_setup.h"

#include <random>
#include <string>

#include "simulation/box_access.h"
#include "simulation/float_checks.h"
#include "simulation/message_text.h"
#include "simulation/number_text.h"
#include "simulation/parameter_handlers.h"
#include "simulation/text_readers.h"

namespace ostrane::batch {

namespace {

constexpr const char* kProgram = "ostrane-batch: ";

// The settings window's boxes and handlers, stand-alone: each value is entered into its box, and
// the field its handler stores is the value used.
class WindowRules {
public:
    WindowRules(std::ostream& err) : handlers_(p_, boxes_), err_(err) { handlers_.FormCreate(); }

    float Speed(const std::string& text) {
        Enter("--speed", Box::SpeedEdit, text);
        if (StoreSingle(TextToReal(text)) != p_.Speed) {
            Warn("--speed", text, RealToText(p_.Speed));
        }
        return p_.Speed;
    }

    std::int32_t Integer(const char* option, Box box, const std::string& text) {
        Enter(option, box, text);
        const std::string shown = boxes_.Text(box);
        if (TextToInt(text) != TextToInt(shown)) {
            Warn(option, text, shown);
        }
        return TextToInt(shown);
    }

    // Soak hours are read strictly: a value that is not positive cannot be swum. Below 0.01 the
    // window's rule makes them 1.
    float SoakHours(const std::string& text) {
        float hours = 0;
        try {
            hours = StoreSingle(TextToReal(text));
        } catch (const FloatingPointError& e) {
            throw StudyRefused(std::string("--soak-hours ") + text + ": " +
                               MessageForDisplay(e.what()));
        }
        if (!(hours > 0)) {
            throw StudyRefused("--soak-hours " + text + ": a soak time must be above 0 hours");
        }
        if (hours < 0.01L) {
            Warn("--soak-hours", text, "1");
            hours = 1;
        }
        return hours;
    }

private:
    void Enter(const char* option, Box box, const std::string& text) {
        try {
            boxes_.Enter(box, text);
        } catch (const FloatingPointError& e) {
            throw StudyRefused(std::string(option) + ' ' + text + ": " +
                               MessageForDisplay(e.what()));
        }
    }

    void Warn(const char* option, const std::string& text, const std::string& used) {
        err_ << kProgram << "warning: " << option << ' ' << text << " is out of range; using "
             << used << '\n';
    }

    RunParameters p_;
    StandaloneBoxes boxes_;
    ParameterHandlers handlers_;
    std::ostream& err_;
};

// Every cell must swim at least one leg: soak hours x 3600 / turn interval of 1 or more.
void CheckWholeLegs(const study::StudyDefinition& study) {
    for (const study::ParameterSet& set : study.sets) {
        for (const float hours : study.soakHours) {
            if (static_cast<long double>(hours) * 3600 / set.turnInt < 1) {
                throw StudyRefused("soak hours " + RealToText(hours) + " with turn interval " +
                                   IntToText(set.turnInt) + " s give no whole leg (" +
                                   RealToText(static_cast<long double>(hours) * 3600) +
                                   " s of soak)");
            }
        }
    }
}

}  // namespace

study::StudyDefinition DefineStudy(const BatchOptions& options, std::uint64_t seed,
                                   std::ostream& err) {
    WindowRules rules(err);
    std::vector<float> speeds;
    for (const std::string& text : options.speeds) {
        speeds.push_back(rules.Speed(text));
    }
    std::vector<std::int32_t> turnIntervals;
    for (const std::string& text : options.turnIntervals) {
        turnIntervals.push_back(rules.Integer("--turn-interval", Box::TurnIntEdit, text));
    }
    std::vector<std::int32_t> biases;
    for (const std::string& text : options.biases) {
        biases.push_back(rules.Integer("--bias", Box::CompassEdit, text));
    }
    study::StudyDefinition study;
    study.trials = rules.Integer("--trials", Box::NofTrialsEdit, options.trials);
    for (const std::string& text : options.soakHours) {
        study.soakHours.push_back(rules.SoakHours(text));
    }
    study.turnRanges = options.turnRanges;
    study.seed = seed;
    for (const TurnAlgorithm algo : options.algorithms) {
        for (const float speed : speeds) {
            for (const std::int32_t turnInt : turnIntervals) {
                for (const std::int32_t compass : biases) {
                    study.sets.push_back({algo, speed, turnInt, compass, {}});
                }
            }
        }
    }
    CheckWholeLegs(study);
    return study;
}

std::uint64_t DrawSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

}  // namespace ostrane::batch
