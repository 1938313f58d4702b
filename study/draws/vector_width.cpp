/*
 * Finds once, at first use, which vector units the processor has, and keeps the one in use in an
 * atomic that starts at the widest; UseVectorWidth checks a request against the supported list
 * before storing it, and nullopt picks the widest again.
 */
#include "study/draws/vector_width.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace ostrane::study {

namespace {

std::vector<VectorWidth> FindSupported() {
    std::vector<VectorWidth> widths{VectorWidth::Baseline};
    if (__builtin_cpu_supports("avx2")) {
        widths.push_back(VectorWidth::Avx2);
    }
    // Avx512 is listed only when F, DQ, VL and BW all are present.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw")) {
        widths.push_back(VectorWidth::Avx512);
    }
    return widths;
}

std::atomic<VectorWidth>& Active() {
    // The widths are appended in rising order, so back() is the widest, and the function-local
    // static is set once, on first call.
    static std::atomic<VectorWidth> active{SupportedVectorWidths().back()};
    return active;
}

}  // namespace

const std::vector<VectorWidth>& SupportedVectorWidths() {
    static const std::vector<VectorWidth> widths = FindSupported();
    return widths;
}

VectorWidth ActiveVectorWidth() {
    // The width is a lone value that guards no other data, so a relaxed load is enough.
    return Active().load(std::memory_order_relaxed);
}

void UseVectorWidth(std::optional<VectorWidth> width) {
    const std::vector<VectorWidth>& supported = SupportedVectorWidths();
    if (width && std::find(supported.begin(), supported.end(), *width) == supported.end()) {
        throw std::invalid_argument(std::string("this processor has no ") +
                                    VectorWidthName(*width) + " vector unit");
    }
    Active().store(width.value_or(supported.back()));
}

const char* VectorWidthName(VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            return "AVX-512";
        case VectorWidth::Avx2:
            return "AVX2";
        case VectorWidth::Baseline:
            break;
    }
    return "baseline";
}

}  // namespace ostrane::study
