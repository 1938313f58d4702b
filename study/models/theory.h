// The exact mean square of a track's net displacement under each turn rule and movement model,
// to set beside the swum DMG. Headings are taken as exact reals, not as the singles that the sweep
// stores. With n legs, step moments E[l] and E[l^2], and c the mean cosine of a turning angle:
//   ahead bias (Kareiva & Shigesada 1983, symmetric turns):
//     E[R^2] = n E[l^2] + 2 E[l]^2 (c / (1 - c)) (n - (1 - c^n) / (1 - c)),
//   directional bias (independent headings about the bias): n E[l^2] + n (n - 1) E[l]^2 c^2,
//   random rule: n E[l^2] + n (n - 1) E[l]^2 rho^2, rho of its 6283 headings.
//
// Accuracy: for turn ranges 0..100 and up to 2^31 legs each result is within 1e-17 relative of
// the exact value (5e-18 at worst on a grid checked against 50-digit arithmetic). The 1 - c that
// the formulas divide by is summed from positive terms where subtracting would cancel, 1 - c^n
// comes from expm1 and log1p, the ahead bias takes a short series where its closed form cancels,
// and rho is summed with compensation.
#pragma once

#include <cstdint>

#include "study/models/movement_models.h"
#include "study/models/window_walk.h"

namespace ostrane::study {

// The mean cosine c of a turning angle, with 1 - c kept apart because the formulas divide by it
// and it cancels where c nears 1.
struct TurnMoments {
    long double c;
    long double oneMinusC;
};

// E[l] and E[l^2] of a step, in metres and square metres.
struct StepMoments {
    long double mean;
    long double meanSquare;
};

TurnMoments UniformTurnMoments(std::int32_t turnRange);

// For a continuous model at its parameter: von Mises I1(kappa) / I0(kappa), wrapped Cauchy rho,
// wrapped normal e^(-sigma^2 / 2); each within 1e-17 relative, 1 - c too.
TurnMoments ContinuousTurnMoments(TurnModel model, double parameter);

// The moments of steps with mean `meanStep` metres.
StepMoments StepMomentsOf(const StepLengths& steps, long double meanStep);

// c(T): the mean cosine of a turn of r pi/100 radians, r uniform in 0..T-1; 1 when T <= 0.
long double TurnCosineMean(std::int32_t turnRange);

// rho: the length of the mean of the unit vectors at the 6283 headings 0, 0.001, ... 6.282 rad.
long double RandomHeadingResultant();

// E[R^2] in square metres, R the net displacement after `legs` legs. Throws
// std::invalid_argument when legs < 0.
long double ExpectedSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                        const StepMoments& steps, const TurnMoments& turns);

// The same for the windowed program's walk: legs of `legLength` metres each, uniform turns.
long double ExpectedSquaredDisplacement(TurnAlgorithm algo, std::int64_t legs,
                                        long double legLength, std::int32_t turnRange);

}  // namespace ostrane::study
