// Built with -mavx2 -mfma; called only where the processor has both.
#include <immintrin.h>
#include <sleef.h>

#include "fast_sincos.h"

namespace ostrane::detail {

void SinCosAvx2(const float* headings, double* sines, double* cosines, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 4) {
        const __m256d h = _mm256_cvtps_pd(_mm_loadu_ps(headings + i));
        const Sleef___m256d_2 sc = Sleef_sincosd4_u10avx2(h);
        _mm256_storeu_pd(sines + i, sc.x);
        _mm256_storeu_pd(cosines + i, sc.y);
    }
}

}  // namespace ostrane::detail
