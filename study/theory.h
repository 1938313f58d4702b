// The exact mean square of a track's net displacement under each turn rule, to set beside the
// swum DMG. Headings are taken as exact reals, not as the singles that the sweep stores.
//
// Accuracy: for turn ranges 0..100 and up to 2^31 legs each result is within 1e-17 relative of
// the exact value (5e-18 at worst on a grid checked against 50-digit arithmetic). The 1 - c that
// the formulas divide by is summed from positive terms where subtracting would cancel, 1 - c^n
// comes from expm1 and log1p, the ahead bias takes a short series where its closed form cancels,
// and rho is summed with compensation.
#pragma once

#include <cstdint>

#include "simulation/run_parameters.h"

namespace ostrane::study {

// c(T): the mean cosine of a turn of r pi/100 radians, r uniform in 0..T-1; 1 when T <= 0.
long double TurnCosineMean(std::int32_t turnRange);

// rho: the length of the mean of the unit vectors at the 6283 headings 0, 0.001, ... 6.282 rad.
long double RandomHeadingResultant();

// E[R^2] in square metres, R the net displacement after `legs` legs of `legLength` metres each.
// Throws std::invalid_argument when legs < 0.
long double ExpectedSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                        long double legLength, std::int32_t turnRange);

}  // namespace ostrane::study
