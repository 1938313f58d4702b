/*
 * Builds the sine and cosine tables the table rules read and a kernel's turn list, each indexed as
 * the draws give them.
 */
#include "leg_kernel.h"

namespace ostrane {

void HeadingTable::Add(float heading) {
    const SineCosine sc = SinCos(heading);
    sine.push_back(sc.sine);
    cosine.push_back(sc.cosine);
    sineDouble.push_back(static_cast<double>(sc.sine));
    cosineDouble.push_back(static_cast<double>(sc.cosine));
}

const HeadingTable& RandomTurnTable() {
    // Built once on first call, thread-safely, and shared by every RandomTurn kernel.
    static const HeadingTable table = [] {
        HeadingTable t;
        for (std::int32_t d = 0; d < kRandomHeadings; ++d) {
            t.Add(HeadingOfDraw(d));
        }
        return t;
    }();
    return table;
}

LegKernel::LegKernel(const LegPlan& plan) : plan_(plan) {
    switch (plan.algo) {
        case TurnAlgorithm::RandomTurn:
            return;
        case TurnAlgorithm::AheadBias:
        case TurnAlgorithm::DirectionalBias:
            break;
    }
    // A turn range of 0 or less draws r = 0 alone; both sides of a zero turn are kept all the same.
    const std::int32_t indices = 2 * std::max(plan.turnRange, 1);
    for (std::int32_t i = 0; i < indices; ++i) {
        // Indexed by 2r + s: a turn range of 3 gives 0, 0, -0.01 pi, 0.01 pi, -0.02 pi, 0.02 pi.
        turns_.push_back(TurnOfIndex(i));
        turnsDouble_.push_back(static_cast<double>(turns_.back()));
    }
    if (plan.algo == TurnAlgorithm::DirectionalBias) {
        for (const long double turn : turns_) {
            // DirectionalBias headings depend only on the index, so they are tabled once per
            // kernel, as RandomTurn's are.
            directional_.Add(DirectionalBiasHeading(plan.biasAngle, turn));
        }
    }
}

}  // namespace ostrane
