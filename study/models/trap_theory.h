// What theory says of a trap's catch: exactly, for tracks that never turn, and in the diffusion
// limit for tracks that turn at random.
//
// Straight tracks. An animal that starts r from the centre of a trap of radius a and swims a
// straight path of length L, at a heading uniform about its bearing to the trap, is caught when
// its heading lies within phi of that bearing: its track comes within a of the centre either
// where it passes the tangent point, phi = asin(a / r) once L reaches sqrt(r^2 - a^2), or at its
// end, where a^2 = r^2 + L^2 - 2 r L cos phi. It is caught with probability phi / pi, and summed
// over the plane outside the trap the expected catch per unit density, the effective area, is
// 2 a L: the stadium a disc sweeps along the path, less the disc itself.
//
// The diffusion limit. Brownian movers of diffusion coefficient D, spread at unit density outside
// a disc of radius a that absorbs every one that reaches it, enter it at the rate (Carslaw and
// Jaeger 1959, section 13.5)
//   Q(t) = (8 D / pi) integral_0^inf exp(-D u^2 t) / (u (J0(u a)^2 + Y0(u a)^2)) du,
// so that the number caught by time t, per unit density, is
//   N(t) = (8 a^2 / pi) integral_0^inf (1 - exp(-tau x^2)) / (x^3 (J0(x)^2 + Y0(x)^2)) dx,
// tau = D t / a^2. It is the limit of a walk whose legs are much shorter than the trap's radius,
// never the catch of a discrete walk.
#pragma once

#include <optional>
#include <span>

#include "study/models/switching_theory.h"
#include "study/models/theory.h"

namespace ostrane::study {

// phi, radians: the half-angle of the headings at which a straight path of length L from r
// catches an animal in a trap of radius a; pi where r <= a, 0 where r - a >= L.
long double StraightCatchAngle(long double r, long double a, long double L);

// The expected catch per unit density of the animals started over the ring inner <= r <= outer
// (square metres): the integral of 2 pi r phi(r) / pi over the ring, to within 1e-14 relative.
long double StraightRingArea(long double inner, long double outer, long double a, long double L);

// The probability that an animal started uniformly over the ring's area is caught.
long double StraightRingProbability(long double inner, long double outer, long double a,
                                    long double L);

// N(t) above, square metres, to within 1e-12 relative; 0 for t = 0.
long double DiffusionCatchArea(long double a, long double diffusion, long double seconds);

// Diffusion coefficients, square metres a second, of walks that take a leg every `interval`
// seconds: the random rule's E[l^2] / (4 interval), and the ahead bias's at long times, from the
// slope of its E[R^2], (E[l^2] + 2 E[l]^2 c / (1 - c)) / (4 interval). The ahead bias has none
// where c = 1.
long double RandomRuleDiffusion(const StepMoments& steps, long double interval);
long double AheadBiasDiffusion(const StepMoments& steps, const TurnMoments& turns,
                               long double interval);

// The same of the ahead bias when the walk switches between behavioural states by the transition
// matrix P (row by row), at long times, whatever its first leg's state: a quarter of what each
// further leg adds to E[R^2] once the chain has forgotten its start, per `interval`. Of the
// recursion in switching_theory.h, with the states' distribution at its stationary pi and a_k at
// its fixed point a = a P C + pi M1 (C = diag(c), M1 = diag(m1)), each leg adds
//   pi . m2 + 2 b . m1,   b = a P C,
// which for one state is the single walk's m2 + 2 m1^2 c / (1 - c). a solves a (I - P C) = pi M1,
// whose matrix is an M-matrix with row sums sum_j P_ij (1 - c_j): it is eliminated as Grassmann,
// Taksar and Heyman reduce a chain, each pivot kept as its row's sum plus its off-diagonal terms,
// so that nothing cancels and nearly absorbing states keep their accuracy. None where the chain's
// closed class never turns (every c = 1 there): its tracks go straight, without a diffusion.
std::optional<long double> SwitchingAheadBiasDiffusion(std::span<const StateMoments> states,
                                                       std::span<const long double> transitions,
                                                       long double interval);

}  // namespace ostrane::study
