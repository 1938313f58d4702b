#include "study/engine/trap_kernel.h"

#include <numbers>

namespace ostrane::study {

TrapKernel::TrapKernel(const WalkKernel& walk, const TrapPlan& trap)
    : walk_(walk), trap_(trap), longestLeg_(LongestLeg(walk.Plan())) {
    // As the walk kernel reads a uniform turn's index: r hundredths of a half turn, to the left
    // for an even index and to the right for an odd one.
    const std::int32_t indices = 2 * std::max(walk.Plan().turnRange, 1);
    for (std::int32_t i = 0; i < indices; ++i) {
        const std::int32_t r = i / 2;
        const std::int32_t hundredths = i % 2 == 1 ? r : -r;
        deviations_.push_back(SineCosineOf(hundredths * std::numbers::pi_v<long double> / 100));
    }
}

}  // namespace ostrane::study
