// A track swum leg by leg straight from the definitions, in extended with the x87 sine and cosine:
// the yardstick that the leg kernel must match bit for bit. Slow; for the tests and benchmarks.
#pragma once

#include <cmath>

#include "heading_rules.h"
#include "leg_kernel.h"
#include "sin_cos.h"

namespace ostrane {

// Swims one track of the plan from `heading`; onLeg(x, y) after each leg. Returns its net
// displacement.
template <typename Draws, typename OnLeg>
long double SwimReferenceTrack(const LegPlan& plan, float heading, Draws& draws, OnLeg&& onLeg) {
    float x = plan.origin;
    float y = plan.origin;
    for (std::int32_t leg = 0; leg < plan.legCount; ++leg) {
        heading = NextHeading(plan.algo, heading, plan.biasAngle, plan.turnRange, draws);
        const SineCosine sc = SinCos(heading);
        x = StoreSingle(sc.sine * plan.legLength + x);
        y = StoreSingle(sc.cosine * plan.legLength + y);
        onLeg(x, y);
    }
    const long double dx = static_cast<long double>(x) - plan.origin;
    const long double dy = static_cast<long double>(y) - plan.origin;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace ostrane
