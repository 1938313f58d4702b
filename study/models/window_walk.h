// Where the study engine meets the windowed program's walk.
//
// Two kernels swim the same walk, on purpose. The window's (simulation/leg_kernel.h) keeps the
// Run's arithmetic bit for bit: positions stored in single, headings in extended, one track after
// another on the program's random source, so that its results file and its drawing never change.
// The study engine's (study/engine/walk_kernel.h) swims in double with each position's rounding
// error carried, many tracks side by side on counter-based streams, so that a study stays right
// past single precision and gives the same bytes on any threads, shards, vector widths and machine.
//
// What the two share is what defines the walk, and the engine takes it from here alone: the
// parameters and turn rules, the legs of a soak, the extended sine and cosine its heading tables
// are made from, and a cell's result as the window's sweep forms it. Where the window holds a soak
// time in single precision, a study holds it exactly (soak_time.h): its legs, its swim count and
// its nominal path all come from the exact soak seconds. For a soak time that is a single, as the
// window's are, they are the window's own, bit for bit.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "simulation/run_parameters.h"
#include "simulation/sweep.h"
#include "study/models/soak_time.h"

namespace ostrane::study {

// The most legs a track swims, and the largest swim count: 32 bits hold them.
inline constexpr std::int64_t kMostLegs = std::numeric_limits<std::int32_t>::max();

// A soak of no whole leg, or of more than kMostLegs.
class LegsOutOfRange : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// The legs a track swims in `soak` at turnInt seconds a leg, and the swim count: the soak seconds
// over the turn interval, truncated and rounded (ties to even), both exactly.
struct SoakLegs {
    std::int64_t legs = 0;
    std::int64_t swimCount = 0;
    bool beyond = false;  // both are more than kMostLegs, and not given
};
SoakLegs LegsAndSwimCount(const SoakTime& soak, std::int32_t turnInt);

// The legs of a track; throws LegsOutOfRange for none, or for a swim count above kMostLegs.
std::int32_t LegsOfSoak(const SoakTime& soak, std::int32_t turnInt);

// The nominal path in metres, soak seconds x speed: the divisor of DMG and of the RMS.
long double NominalPath(const SoakTime& soak, float speed);

// Sine and cosine side by side, so that a leg's pair shares one cache line.
struct SineCosine2 {
    double sine;
    double cosine;
};

// Formed in extended, as the window forms its headings' sines and cosines, and rounded once to
// double.
SineCosine2 SineCosineOf(long double angle);

// A cell's result from the sum of its NofTrials net displacements, as the window's sweep forms it,
// with the soak time `soak`: its swim count the exact one, its DMG over NominalPath, its SoakHrs
// the soak time to extended.
CellResult SweepCellResult(const RunParameters& p, const SoakTime& soak,
                           long double displacementSum);

}  // namespace ostrane::study
