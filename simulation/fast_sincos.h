// Sine and cosine of many headings at once in double precision, with SLEEF's 1.0-ulp functions on
// the widest vector unit the processor has.
#pragma once

#include <cstddef>

namespace ostrane {

// Lanes of the widest vector unit: counts handed to SinCosDoubles are padded to a multiple.
inline constexpr std::size_t kSinCosBatch = 8;

// sines[i] and cosines[i] of headings[i] for i < count; count is a multiple of kSinCosBatch. Each
// result lies within 1.0 ulp of the true value (SLEEF's published bound for |h| <= 1e299).
void SinCosDoubles(const float* headings, double* sines, double* cosines, std::size_t count);

// The instruction set SinCosDoubles runs on: "avx512f", "avx2" or "sse2".
const char* SinCosInstructionSet();

namespace detail {
using SinCosBatchFunction = void (*)(const float*, double*, double*, std::size_t);
void SinCosAvx512(const float* headings, double* sines, double* cosines, std::size_t count);
void SinCosAvx2(const float* headings, double* sines, double* cosines, std::size_t count);
void SinCosSse2(const float* headings, double* sines, double* cosines, std::size_t count);
}  // namespace detail

}  // namespace ostrane
