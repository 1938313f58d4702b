// Built for the baseline, SSE2, which every x86-64 processor has.
#include <immintrin.h>
#include <sleef.h>

#include "study/draws/exact_math.h"

namespace ostrane::study::detail {

namespace {

void Log(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        _mm_storeu_pd(out + i, Sleef_cinz_logd2_u10sse2(_mm_loadu_pd(in + i)));
    }
}

void Exp(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        _mm_storeu_pd(out + i, Sleef_cinz_expd2_u10sse2(_mm_loadu_pd(in + i)));
    }
}

void SinCos(const double* in, double* sines, double* cosines, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        const auto both = Sleef_cinz_sincosd2_u10sse2(_mm_loadu_pd(in + i));
        _mm_storeu_pd(sines + i, both.x);
        _mm_storeu_pd(cosines + i, both.y);
    }
}

void Sqrt(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_loadu_pd(in + i)));
    }
}

}  // namespace

const ExactMath kExactMathSse2{Log, Exp, SinCos, Sqrt};

}  // namespace ostrane::study::detail
