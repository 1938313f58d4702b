// The floor: the same walk as the study engine's, written only for speed, with none of its
// demands: float positions that drift, a polynomial sine and cosine good to about 1e-6, a 32-bit
// generator with a slightly biased turn, and no streams per track. What the engine costs beyond
// this is the price of its exactness and reproducibility.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numbers>

#include "simulation/run_parameters.h"

namespace ostrane::bench {

inline constexpr std::size_t kFloorLanes = 16;

// Sixteen lanes as one value, so that the compiler keeps them in vector registers.
using Floats = float __attribute__((vector_size(64)));
using Words = std::uint32_t __attribute__((vector_size(64)));
using Ints = std::int32_t __attribute__((vector_size(64)));

// sin and cos of h for |h| up to about 2^20, by reduction to [-pi, pi] and Taylor polynomials.
[[gnu::always_inline]] inline void FloorSinCos(Floats h, Floats& sine, Floats& cosine) {
    constexpr float kInvTwoPi = 1 / (2 * std::numbers::pi_v<float>);
    constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
    const Floats turns = h * kInvTwoPi;
    const Floats half = turns < 0 ? Floats{} - 0.5f : Floats{} + 0.5f;
    const Floats nearest =
        __builtin_convertvector(__builtin_convertvector(turns + half, Ints), Floats);
    const Floats a = h - nearest * kTwoPi;
    const Floats a2 = a * a;
    sine = a * (1 + a2 * (-1.f / 6 +
                          a2 * (1.f / 120 + a2 * (-1.f / 5040 +
                                                  a2 * (1.f / 362880 + a2 * (-1.f / 39916800))))));
    cosine =
        1 + a2 * (-0.5f +
                  a2 * (1.f / 24 +
                        a2 * (-1.f / 720 + a2 * (1.f / 40320 +
                                                 a2 * (-1.f / 3628800 + a2 * (1.f / 479001600))))));
}

// Swims kFloorLanes tracks of `legs` legs side by side and returns the sum of their net
// displacements.
template <TurnAlgorithm Algo>
[[gnu::always_inline]] inline float FloorWalk(std::uint32_t seed, std::int32_t legs,
                                              float legLength, float biasAngle,
                                              std::int32_t turnRange) {
    const float turnScale = 2 * turnRange * (std::numbers::pi_v<float> / 100);
    Words state;
    for (std::size_t lane = 0; lane < kFloorLanes; ++lane) {
        state[lane] = seed * 2654435761u + static_cast<std::uint32_t>(lane) * 40503u + 1;
    }
    Floats heading{};
    Floats x{};
    Floats y{};
    for (std::int32_t leg = 0; leg < legs; ++leg) {
        state = state * 1664525u + 1013904223u;
        const Floats u = __builtin_convertvector(state >> 8, Floats) * 0x1p-24f;
        if constexpr (Algo == TurnAlgorithm::RandomTurn) {
            heading = u * (2 * std::numbers::pi_v<float>);
        } else if constexpr (Algo == TurnAlgorithm::AheadBias) {
            heading = heading + (u - 0.5f) * turnScale;
        } else {
            heading = biasAngle + (u - 0.5f) * turnScale;
        }
        Floats sine;
        Floats cosine;
        FloorSinCos(heading, sine, cosine);
        x += sine * legLength;
        y += cosine * legLength;
    }
    float sum = 0;
    for (std::size_t lane = 0; lane < kFloorLanes; ++lane) {
        sum += __builtin_sqrtf(x[lane] * x[lane] + y[lane] * y[lane]);
    }
    return sum;
}

}  // namespace ostrane::bench
