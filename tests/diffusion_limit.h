// The diffusion limit of a trap's catch, computed apart from the program: the number of Brownian
// movers of diffusion coefficient D, at unit density outside a disc of radius a that absorbs them,
// caught by time t, by Gaver and Stehfest's inversion of its Laplace transform
// 2 pi a sqrt(D) K1(q a) / (p^(3/2) K0(q a)), q = sqrt(p / D); in extended, good to about 1e-8.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrane::testing_theory {

inline long double StehfestCatch(long double a, long double diffusion, long double t) {
    constexpr int kTerms = 16;
    constexpr long double kPi = std::numbers::pi_v<long double>;
    const auto factorial = [](int n) {
        long double f = 1;
        for (int i = 2; i <= n; ++i) {
            f *= i;
        }
        return f;
    };
    long double sum = 0;
    const long double ln2 = std::log(2.0L);
    for (int k = 1; k <= kTerms; ++k) {
        long double v = 0;
        for (int j = (k + 1) / 2; j <= std::min(k, kTerms / 2); ++j) {
            v += std::pow(static_cast<long double>(j), kTerms / 2) * factorial(2 * j) /
                 (factorial(kTerms / 2 - j) * factorial(j) * factorial(j - 1) * factorial(k - j) *
                  factorial(2 * j - k));
        }
        v *= (k + kTerms / 2) % 2 == 1 ? -1 : 1;
        const long double p = k * ln2 / t;
        const long double qa = std::sqrt(p / diffusion) * a;
        sum += v * 2 * kPi * a * std::sqrt(diffusion) * std::cyl_bessel_k(1.0L, qa) /
               (std::pow(p, 1.5L) * std::cyl_bessel_k(0.0L, qa));
    }
    return sum * ln2 / t;
}

}  // namespace ostrane::testing_theory
