// The states file's reader on any bytes: it gives a model that the model's own checks accept, whose
// first leg's distribution sums to 1 and whose theory is finite, or refuses the text with
// StatesFileError, never anything else.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "study/models/switching_theory.h"
#include "study/plan/states_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrane;
    using namespace ostrane::study;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    StateModel model;
    try {
        model = ParseStatesFile(text, "input");
    } catch (const StatesFileError&) {
        return 0;
    } catch (...) {
        ostrane::fuzz::Broken("the reader threw something other than StatesFileError", text);
    }
    try {
        CheckStateModel(model);
    } catch (...) {
        ostrane::fuzz::Broken("an accepted model passes the model's checks", text);
    }
    long double total = 0;
    for (const long double p : InitialDistribution(model)) {
        ostrane::fuzz::Check(p >= 0, "no state starts with a negative probability", text);
        total += p;
    }
    ostrane::fuzz::Check(std::fabs(total - 1) < 1e-12L, "the first leg's distribution sums to 1",
                         text);
    for (const TurnAlgorithm algo : {TurnAlgorithm::AheadBias, TurnAlgorithm::DirectionalBias}) {
        const long double square = SwitchingSquaredDisplacement(algo, 50, model);
        ostrane::fuzz::Check(std::isfinite(square) && square >= 0,
                             "the theory is finite and not negative", text);
    }
    return 0;
}
