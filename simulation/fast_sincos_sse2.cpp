// The x86-64 baseline, for processors without AVX2.
#include <immintrin.h>
#include <sleef.h>

#include "fast_sincos.h"

namespace ostrane::detail {

void SinCosSse2(const float* headings, double* sines, double* cosines, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) {
        // Loads exactly two floats as 64 bits, so nothing past headings[i + 1] is read, and widens
        // them to the two double lanes SLEEF's SSE2 sincos takes.
        const __m128d h = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(headings + i))));
        const Sleef___m128d_2 sc = Sleef_sincosd2_u10sse2(h);
        _mm_storeu_pd(sines + i, sc.x);
        _mm_storeu_pd(cosines + i, sc.y);
    }
}

}  // namespace ostrane::detail
