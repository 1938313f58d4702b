// Logarithm and exponential over arrays, with the same bits at every vector width and on every
// machine: SLEEF's deterministic functions (no fused multiply-add, within 1.0 ulp, or for `log35`
// within 3.5 ulp at less than half the cost), which the study's samplers need so that a seeded
// study never depends on the processor.
#pragma once

#include <cstddef>

#include "study/draws/vector_width.h"

namespace ostrane::study {

// Counts handed to these functions are padded to a multiple of this.
inline constexpr std::size_t kMathBatch = 8;

struct ExactMath {
    void (*log)(const double* in, double* out, std::size_t count);
    void (*log35)(const double* in, double* out, std::size_t count);
    void (*exp)(const double* in, double* out, std::size_t count);
};

const ExactMath& ExactMathAt(VectorWidth width);

namespace detail {
extern const ExactMath kExactMathSse2;
extern const ExactMath kExactMathAvx;
extern const ExactMath kExactMathAvx512;
}  // namespace detail

}  // namespace ostrane::study
