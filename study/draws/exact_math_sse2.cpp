// Built for the baseline, SSE2, which every x86-64 processor has.
#include <immintrin.h>
#include <sleef.h>

#include "study/draws/exact_math.h"

namespace ostrane::study::detail {

namespace {

// Natural logarithm of each double, two per step, within 1.0 ulp; count is taken as even, since
// each step handles a pair and leaves none over.
void Log(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        // Unaligned loads and stores, so in and out may be the same array, as the samplers call it
        // in place.
        _mm_storeu_pd(out + i, Sleef_cinz_logd2_u10sse2(_mm_loadu_pd(in + i)));
    }
}

// As Log, but within 3.5 ulp.
void Log35(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        _mm_storeu_pd(out + i, Sleef_cinz_logd2_u35sse2(_mm_loadu_pd(in + i)));
    }
}

void Exp(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        _mm_storeu_pd(out + i, Sleef_cinz_expd2_u10sse2(_mm_loadu_pd(in + i)));
    }
}

}  // namespace

// Filled in the order log, log35, exp, the members the samplers call.
const ExactMath kExactMathSse2{Log, Log35, Exp};

}  // namespace ostrane::study::detail
