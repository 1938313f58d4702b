// Philox words made into uniform reals, exactly, and a select by bits: what the samplers and the
// animals' starts share.
#pragma once

#include <bit>
#include <cstdint>

namespace ostrane::study {

// The conversions go through the signed one, which every vector unit has, and are exact.

// Uniform in (0, 1): (2w + 1) 2^-33.
[[gnu::always_inline]] inline double Open32(std::uint32_t word) {
    return static_cast<double>(static_cast<std::int32_t>(word ^ 0x80000000u)) * 0x1p-32 +
           (0.5 + 0x1p-33);
}

// Uniform in (0, 1) from the word's top 23 bits, m: (2m + 1) 2^-24.
[[gnu::always_inline]] inline double Open23(std::uint32_t word) {
    return static_cast<double>(static_cast<std::int32_t>(word >> 9)) * 0x1p-23 + 0x1p-24;
}

// Uniform in (-1, 1): (2w + 1) 2^-32 - 1.
[[gnu::always_inline]] inline double Signed32(std::uint32_t word) {
    return static_cast<double>(static_cast<std::int32_t>(word ^ 0x80000000u)) * 0x1p-31 + 0x1p-32;
}

// Uniform in (0, 1) from the high word and the low word's top 20 bits, m: (2m + 1) 2^-53, never 0
// or 1, so that its logarithm is finite and reaches down to 2^-53.
[[gnu::always_inline]] inline double Open52(std::uint32_t low, std::uint32_t high) {
    return (static_cast<double>(static_cast<std::int32_t>(high ^ 0x80000000u)) * 0x1p-32 + 0.5) +
           (static_cast<double>(static_cast<std::int32_t>(low >> 12)) * 0x1p-52 + 0x1p-53);
}

// a where `condition`, else b, by their bits: under a plain ?: the compiler may compute the value
// not chosen behind a branch, which keeps the whole loop out of the vector unit.
[[gnu::always_inline]] inline double Select(bool condition, double a, double b) {
    const std::uint64_t mask = std::uint64_t{0} - condition;
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                                 (std::bit_cast<std::uint64_t>(b) & ~mask));
}

}  // namespace ostrane::study
