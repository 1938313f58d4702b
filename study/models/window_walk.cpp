#include "study/models/window_walk.h"

#include "simulation/cell_plan.h"
#include "simulation/sin_cos.h"

namespace ostrane::study {

std::int32_t LegsOfSoak(const RunParameters& p) {
    return LegCount(p);
}

SineCosine2 SineCosineOf(long double angle) {
    const SineCosine sc = SinCos(angle);
    return {static_cast<double>(sc.sine), static_cast<double>(sc.cosine)};
}

CellResult SweepCellResult(const RunParameters& p, long double displacementSum) {
    return FormCellResult(p, displacementSum);
}

}  // namespace ostrane::study
