// The layers of Marsaglia and Tsang's ziggurat (2000): a decreasing density f on x >= 0 covered by
// kLayers rectangles of equal area, layer i spanning x in [0, widths[i]) and y in [heights[i],
// heights[i + 1]), with heights[i] = f(widths[i]) and widths[kLayers] = 0. A layer drawn uniformly
// and a point uniform in it is a point uniform under the cover: x = u widths[i] lies under f
// outright where x < widths[i + 1] (nearly always), and otherwise where y < f(x) (the wedge). The
// samplers draw again where a point lies above f, so the cover need only hold f.
//
// Layer 0 is the base. Where f's support is bounded (the von Mises in half turns, on [0, 1]) it is
// the rectangle [0, widths[0]) x [0, heights[1]) with widths[0] the support, and a point past the
// curve is tested as in a wedge. Where it is not (the normal, the exponential), the base is
// [0, r) x [0, f(r)) beside the tail past r = widths[1], and widths[0] = area / f(r): a point with
// x >= r stands for the tail, drawn under the envelope f(r) e^(-r (x - r)), which covers the
// normal's tail and is the exponential's own; the base's area counts the envelope's, f(r) / r.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace ostrane::study {

struct Ziggurat {
    static constexpr std::size_t kLayers = 256;

    std::array<double, kLayers + 1> widths{};
    std::array<double, kLayers + 1> heights{};
};

// The standard normal's half, f(x) = exp(-x^2 / 2), made once.
const Ziggurat& NormalZiggurat();

// The standard exponential, f(x) = exp(-x), made once.
const Ziggurat& ExponentialZiggurat();

// The von Mises turn of concentration kappa > 0 in half turns, a = |angle| / pi in [0, 1]:
// f(a) = exp(-2 kappa sin^2(pi a / 2)). Made once for each kappa and kept.
std::shared_ptr<const Ziggurat> VonMisesZiggurat(double kappa);

}  // namespace ostrane::study
