// Built with -mavx512f; called only where the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include "fast_sincos.h"

namespace ostrane::detail {

void SinCosAvx512(const float* headings, double* sines, double* cosines, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        // The zero-masking form: the plain one trips a false -Wmaybe-uninitialized in GCC 12.
        const __m512d h = _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(headings + i));
        const Sleef___m512d_2 sc = Sleef_sincosd8_u10avx512f(h);
        _mm512_storeu_pd(sines + i, sc.x);
        _mm512_storeu_pd(cosines + i, sc.y);
    }
}

}  // namespace ostrane::detail
