// What a sweep cell is made of, formed from the run parameters the way the sweep forms it: the
// window's Run and the batch runner's studies share it.
#pragma once

#include <cstdint>

#include "leg_kernel.h"
#include "run_parameters.h"
#include "sweep.h"

namespace ostrane {

// What a soak pass fixes for all its tracks.
struct PassPlan {
    std::int32_t legCount;
    float legLength;  // metres
    float totalDist;  // legCount x legLength, metres: the path each track really swims
    float scale;      // pixels per metre
    float biasAngle;  // radians
};

// The legs a track swims in p.SoakHrs at p.TurnInt: the soak seconds over the turn interval,
// truncated. Fails when that is 2^31 or more.
std::int32_t LegCount(const RunParameters& p);

// The pass of p.SoakHrs for p.Speed, p.TurnInt and p.Compass. Fails, as the sweep does, when the
// leg length or the path overflows single or the soak time holds no countable legs.
PassPlan PlanPass(const RunParameters& p);

// The legs of the cell of p.TurnRange under p.Algo within the pass.
LegPlan PlanLegs(const RunParameters& p, const PassPlan& pass);

// The cell's result from the sum of its NofTrials net displacements.
CellResult FormCellResult(const RunParameters& p, long double displacementSum);

}  // namespace ostrane
