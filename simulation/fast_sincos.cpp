/*
 * Picks the widest SLEEF sincos routine the processor supports, once, and routes every batch call
 * and the name query through that one choice.
 */
#include "fast_sincos.h"

namespace ostrane {

namespace {

struct Dispatch {
    detail::SinCosBatchFunction function;
    const char* name;
};

Dispatch Choose() {
    // Must run before the supports queries so that they read the processor's feature data.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) {
        return {detail::SinCosAvx512, "avx512f"};
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return {detail::SinCosAvx2, "avx2"};
    }
    return {detail::SinCosSse2, "sse2"};
}

const Dispatch& Chosen() {
    static const Dispatch dispatch = Choose();
    return dispatch;
}

}  // namespace

void SinCosDoubles(const float* headings, double* sines, double* cosines, std::size_t count) {
    Chosen().function(headings, sines, cosines, count);
}

const char* SinCosInstructionSet() {
    return Chosen().name;
}

}  // namespace ostrane
