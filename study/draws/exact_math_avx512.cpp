// Built with -mavx512f; called only where the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include "study/draws/exact_math.h"

namespace ostrane::study::detail {

namespace {

// Each step handles eight doubles, so a count padded to kMathBatch is a whole number of steps; the
// nofma variant avoids fused multiply-add.
void Log(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        _mm512_storeu_pd(out + i, Sleef_cinz_logd8_u10avx512fnofma(_mm512_loadu_pd(in + i)));
    }
}

// This is the same loop as Log, with the 3.5-ulp logarithm and no fused multiply-add.
void Log35(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        _mm512_storeu_pd(out + i, Sleef_cinz_logd8_u35avx512fnofma(_mm512_loadu_pd(in + i)));
    }
}

// The 1.0-ulp exponential, eight lanes per step, without fused multiply-add.
void Exp(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        _mm512_storeu_pd(out + i, Sleef_cinz_expd8_u10avx512fnofma(_mm512_loadu_pd(in + i)));
    }
}

}  // namespace

// Filled in the order of ExactMath's fields: log, log35, exp.
const ExactMath kExactMathAvx512{Log, Log35, Exp};

}  // namespace ostrane::study::detail
