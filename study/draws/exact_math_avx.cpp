// Built with -mavx; called only where the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include "study/draws/exact_math.h"

namespace ostrane::study::detail {

namespace {

// Each step handles four doubles with unaligned loads and stores, so count must be a multiple of
// 4; the kMathBatch padding of 8 gives that.
void Log(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4) {
        _mm256_storeu_pd(out + i, Sleef_cinz_logd4_u10avx(_mm256_loadu_pd(in + i)));
    }
}

// This is the same loop as Log, but with SLEEF's 3.5-ulp logarithm.
void Log35(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4) {
        _mm256_storeu_pd(out + i, Sleef_cinz_logd4_u35avx(_mm256_loadu_pd(in + i)));
    }
}

// The 1.0-ulp exponential, four lanes per step.
void Exp(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4) {
        _mm256_storeu_pd(out + i, Sleef_cinz_expd4_u10avx(_mm256_loadu_pd(in + i)));
    }
}

}  // namespace

// The order Log, Log35, Exp matches ExactMath's fields log, log35 and exp.
const ExactMath kExactMathAvx{Log, Log35, Exp};

}  // namespace ostrane::study::detail
