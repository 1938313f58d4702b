// The sine and cosine of an angle given in half turns, pi a: the samplers' turns, without a call to
// a sine or cosine. a = (j + f) / 256 for the whole j nearest 256 a and |f| <= 1/2, both exact (a
// times 256 is exact), so the angle needs no reduction; the sine and cosine of j / 256 half turns
// come from a table, those of d = pi f / 256, |d| < 0.0062, from their Taylor series, and the two
// are joined by the angle-sum formulas. The series leave out terms below 1e-23 of their sum, the
// table is rounded once from extended with its axes exact, and the joining rounds four times, so
// each result is within about two units in the last place, and each is near a zero of its own
// (where j / 256 is on an axis); the same operations run at every vector width, so the results
// are the same bits.
#pragma once

#include <cstdint>
#include <numbers>

namespace ostrane::study {

// sin(pi j / 256) at 2 j and cos(pi j / 256) at 2 j + 1, for j below 512: zero and one where they
// are.
const double* HalfTurnTable();

// sine and cosine of pi a, for 0 <= a < 2^22 (a wrapped normal of sigma 1000 reaches a of about
// 5000 at most). `table` is HalfTurnTable().
[[gnu::always_inline]] inline void SineCosineOfHalfTurns(const double* table, double a,
                                                         double& sine, double& cosine) {
    const double t = a * 256;
    const auto j = static_cast<std::int32_t>(t + 0.5);
    const double d = (t - j) * (std::numbers::pi / 256);
    const double d2 = d * d;
    const double sinD = d + d * (d2 * (-1.0 / 6 + d2 * (1.0 / 120 - d2 * (1.0 / 5040))));
    const double cosDLessOne = d2 * (-0.5 + d2 * (1.0 / 24 - d2 * (1.0 / 720)));
    const std::int32_t at = 2 * (j & 511);
    const double s = table[at];
    const double c = table[at + 1];
    sine = s + (s * cosDLessOne + c * sinD);
    cosine = c + (c * cosDLessOne - s * sinD);
}

}  // namespace ostrane::study
