// The three turn rules: a track's new heading before each leg. Headings are radians from the +y
// axis towards +x, stored as single. Draws has Below(n), uniform below n, and TurnIndex(turnRange),
// 2r + s for r below the turn range and the side s (SerialDraws in leg_kernel.h).
#pragma once

#include <cstdint>
#include <numbers>

#include "float_checks.h"
#include "run_parameters.h"

namespace ostrane {

inline constexpr long double kPi = std::numbers::pi_v<long double>;
inline constexpr long double kTwoPi = 2 * kPi;

// RandomTurn's headings 0, 0.001, ... 6.282 radians; 2 pi itself is never drawn.
inline constexpr std::int32_t kRandomHeadings = 6283;

inline float HeadingOfDraw(std::int32_t d) {
    return StoreSingle(d * 0.001L);
}

// r percent of a half turn, to the left for s = 0 and to the right for s = 1.
inline long double SignedTurn(std::int32_t r, std::int32_t s) {
    return (2 * s - 1) * ((r * 0.01L) * kPi);
}

inline long double TurnOfIndex(std::int32_t index) {
    return SignedTurn(index / 2, index % 2);
}

// The previous heading turned; a stored result above 2 pi is brought down once, and a negative
// one is left to drift, since sine and cosine take it as it is.
inline float AheadBiasHeading(float heading, long double turn) {
    const float turned = StoreSingle(heading + turn);
    return turned > kTwoPi ? StoreSingle(turned - kTwoPi) : turned;
}

inline float DirectionalBiasHeading(float biasAngle, long double turn) {
    return StoreSingle(biasAngle + turn);
}

template <typename Draws>
float NextHeading(TurnAlgorithm algo, float heading, float biasAngle, std::int32_t turnRange,
                  Draws& draws) {
    switch (algo) {
        case TurnAlgorithm::RandomTurn:
            return HeadingOfDraw(draws.Below(kRandomHeadings));
        case TurnAlgorithm::AheadBias:
            return AheadBiasHeading(heading, TurnOfIndex(draws.TurnIndex(turnRange)));
        case TurnAlgorithm::DirectionalBias:
            break;
    }
    return DirectionalBiasHeading(biasAngle, TurnOfIndex(draws.TurnIndex(turnRange)));
}

}  // namespace ostrane
