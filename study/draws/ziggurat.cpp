#include "study/draws/ziggurat.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace ostrane::study {

namespace {

constexpr std::size_t kLayers = Ziggurat::kLayers;
constexpr long double kPi = std::numbers::pi_v<long double>;

// A decreasing density on [0, end) with f(0) = 1, and its inverse on (0, 1]: 0 at and above 1,
// `end` at and below f(end).
struct Density {
    long double (*f)(long double x, long double parameter);
    long double (*inverse)(long double y, long double parameter);
    long double parameter;
    long double end = INFINITY;

    // The layer that starts at height y: its width, and its height as the layers take it. Where
    // the width is the inverse's, the height is f of it, so that the layer's fast region lies under
    // f however the inverse rounds; where it is the whole support, the height is y itself.
    std::pair<long double, long double> LayerAt(long double y) const {
        const long double x = inverse(y, parameter);
        return {x, x >= end ? y : f(x, parameter)};
    }
};

// The layers above the base from layer 1, at height y1, each of area v. The height where the top
// layer ends: 1 or more once the layers cover f, below 1 where v is too small. A layer that reaches
// 1 early ends the stack with +infinity: v is too large.
long double Stack(const Density& d, long double v, long double y1,
                  std::array<long double, kLayers + 1>* widths = nullptr,
                  std::array<long double, kLayers + 1>* heights = nullptr) {
    auto [x, y] = d.LayerAt(y1);
    for (std::size_t i = 1;; ++i) {
        if (x <= 0) {
            return INFINITY;
        }
        if (widths != nullptr) {
            (*widths)[i] = x;
            (*heights)[i] = y;
        }
        const long double next = y + v / x;
        if (i + 1 == kLayers) {
            if (widths != nullptr) {
                (*widths)[kLayers] = 0;
                (*heights)[kLayers] = next;
            }
            return next;
        }
        if (next >= 1) {
            return INFINITY;
        }
        std::tie(x, y) = d.LayerAt(next);
    }
}

Ziggurat Rounded(const std::array<long double, kLayers + 1>& widths,
                 const std::array<long double, kLayers + 1>& heights) {
    Ziggurat z;
    for (std::size_t i = 0; i <= kLayers; ++i) {
        z.widths[i] = static_cast<double>(widths[i]);
        z.heights[i] = static_cast<double>(heights[i]);
    }
    return z;
}

// Unbounded support: the tail past r under the envelope f(r) e^(-rate (x - r)). The stack closes
// as r grows smaller (the base, and every layer, grows), so r is the largest that closes.
Ziggurat WithTail(const Density& d, long double (*rate)(long double r), long double low,
                  long double high) {
    const auto top = [&](long double r) {
        const long double fr = d.f(r, d.parameter);
        return Stack(d, r * fr + fr / rate(r), fr);
    };
    for (int i = 0; i < 200 && high - low > high * 1e-18L; ++i) {
        const long double r = (low + high) / 2;
        (top(r) >= 1 ? low : high) = r;
    }
    const long double r = low;
    const long double fr = d.f(r, d.parameter);
    const long double v = r * fr + fr / rate(r);
    std::array<long double, kLayers + 1> widths{};
    std::array<long double, kLayers + 1> heights{};
    if (!(Stack(d, v, fr, &widths, &heights) >= 1)) {
        throw std::logic_error("a ziggurat's layers do not cover its density");
    }
    widths[0] = v / fr;
    heights[0] = 0;
    return Rounded(widths, heights);
}

// Support [0, 1]: the base is [0, 1) x [0, v). The stack closes as v grows, so v is the smallest
// that closes.
Ziggurat Bounded(const Density& d) {
    long double low = 0;
    long double high = 1;
    const auto top = [&](long double v) { return Stack(d, v, v); };
    for (int i = 0; i < 200 && high - low > high * 1e-18L; ++i) {
        const long double v = (low + high) / 2;
        (top(v) >= 1 ? high : low) = v;
    }
    const long double v = high;
    std::array<long double, kLayers + 1> widths{};
    std::array<long double, kLayers + 1> heights{};
    if (!(Stack(d, v, v, &widths, &heights) >= 1)) {
        throw std::logic_error("a ziggurat's layers do not cover its density");
    }
    widths[0] = 1;
    heights[0] = 0;
    return Rounded(widths, heights);
}

long double Normal(long double x, long double) {
    return std::exp(-x * x / 2);
}

long double NormalInverse(long double y, long double) {
    return y >= 1 ? 0 : std::sqrt(-2 * std::log(y));
}

long double Exponential(long double x, long double) {
    return std::exp(-x);
}

long double ExponentialInverse(long double y, long double) {
    return y >= 1 ? 0 : -std::log(y);
}

// exp(-2 kappa sin^2(pi a / 2)): 1 - cos of the angle without its cancellation.
long double VonMises(long double a, long double kappa) {
    const long double s = std::sin(kPi * a / 2);
    return std::exp(-2 * kappa * s * s);
}

long double VonMisesInverse(long double y, long double kappa) {
    if (y >= 1) {
        return 0;
    }
    const long double s2 = -std::log(y) / (2 * kappa);
    return s2 >= 1 ? 1 : 2 / kPi * std::asin(std::sqrt(s2));
}

}  // namespace

const Ziggurat& NormalZiggurat() {
    static const Ziggurat z = WithTail(
        {Normal, NormalInverse, 0}, [](long double r) { return r; }, 3, 4);
    return z;
}

const Ziggurat& ExponentialZiggurat() {
    static const Ziggurat z = WithTail(
        {Exponential, ExponentialInverse, 0}, [](long double) { return 1.0L; }, 6, 9);
    return z;
}

std::shared_ptr<const Ziggurat> VonMisesZiggurat(double kappa) {
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const Ziggurat>> made;
    const std::lock_guard lock(mutex);
    std::shared_ptr<const Ziggurat>& z = made[kappa];
    if (!z) {
        z = std::make_shared<const Ziggurat>(Bounded({VonMises, VonMisesInverse, kappa, 1}));
    }
    return z;
}

}  // namespace ostrane::study
