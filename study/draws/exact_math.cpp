/*
 * Picks the ExactMath table for a vector width; Baseline, or any width the switch does not name,
 * falls back to the SSE2 functions.
 */
#include "study/draws/exact_math.h"

namespace ostrane::study {

const ExactMath& ExactMathAt(VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            return detail::kExactMathAvx512;
        case VectorWidth::Avx2:
            return detail::kExactMathAvx;
        case VectorWidth::Baseline:
            break;
    }
    return detail::kExactMathSse2;
}

}  // namespace ostrane::study
