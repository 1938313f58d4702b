/*
 * Turns run parameters into a soak pass's legs, path, drawing scale and bias angle, and a cell's
 * summed displacements into its result.
 */
#include "cell_plan.h"

#include "float_checks.h"
#include "heading_rules.h"

namespace ostrane {

namespace {

constexpr long double kOneOver180 = 1.0L / 180;
constexpr int kPixels = 600;

long double SoakSeconds(const RunParameters& p) {
    return static_cast<long double>(p.SoakHrs) * 3600;
}

}  // namespace

std::int32_t LegCount(const RunParameters& p) {
    return TruncToInt(Divide(SoakSeconds(p), p.TurnInt));
}

PassPlan PlanPass(const RunParameters& p) {
    PassPlan pass{};
    pass.legCount = LegCount(p);
    pass.legLength = StoreSingle(static_cast<long double>(p.TurnInt) * p.Speed);
    pass.totalDist = StoreSingle(static_cast<long double>(pass.legCount) * pass.legLength);
    // Tracks start at (totalDist, totalDist) and move at most totalDist from it, so 2 totalDist
    // spans 600 pixels: 1 hour at TurnInt 10 and Speed 0.5 gives 360 legs of 5 m and a scale of
    // 1/6.
    pass.scale = StoreSingle(Divide(kPixels, 2 * static_cast<long double>(pass.totalDist)));
    pass.biasAngle = StoreSingle(p.Compass * kPi * kOneOver180);
    return pass;
}

LegPlan PlanLegs(const RunParameters& p, const PassPlan& pass) {
    return LegPlan{
        .algo = p.Algo,
        .legCount = pass.legCount,
        .legLength = pass.legLength,
        .origin = pass.totalDist,
        .biasAngle = pass.biasAngle,
        .turnRange = p.TurnRange,
    };
}

CellResult FormCellResult(const RunParameters& p, long double displacementSum) {
    const long double meanDisplacement = Divide(displacementSum, p.NofTrials);
    // SwimCount rounds where LegCount truncates: 1 hour at TurnInt 13 is 276.9, swum as 276 legs
    // but reported as 277. DMG divides by the full soak at Speed, not by totalDist.
    return CellResult{
        .Algo = static_cast<std::int32_t>(p.Algo),
        .SwimCount = RoundToInt(Divide(SoakSeconds(p), p.TurnInt)),
        .SoakHrs = p.SoakHrs,
        .TurnRange = p.TurnRange,
        .DMG = Divide(meanDisplacement, SoakSeconds(p) * p.Speed),
    };
}

}  // namespace ostrane
