#include "study/models/trap_theory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "study/models/behavioural_states.h"

namespace ostrane::study {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kEulerGamma = std::numbers::egamma_v<long double>;

// The integral of f over [u, v] by the tanh-sinh rule, which converges as fast at an end where f's
// derivative is infinite (as phi's is at r = a and r = a + L) as inside. f is finite everywhere on
// [u, v], its ends included.
template <typename F>
long double TanhSinh(const F& f, long double u, long double v) {
    const long double half = (v - u) / 2;
    if (!(half > 0)) {
        return 0;
    }
    // Beyond t = 4.5 the nodes lie within 1e-60 of the ends and their weights are as small.
    constexpr long double kEnd = 4.5L;
    // The nodes and weights at t and -t: the distance from the end as 2 e / (1 + e), e =
    // exp(-pi sinh t), so that nodes near an end keep their accuracy.
    const auto pair = [&](long double t) {
        const long double e = std::exp(-kPi * std::sinh(t));
        const long double offset = half * 2 * e / (1 + e);
        const long double weight = half * kPi / 2 * std::cosh(t) * 4 * e / ((1 + e) * (1 + e));
        return weight * (f(u + offset) + f(v - offset));
    };
    long double h = 0.5L;
    long double sum = half * kPi / 2 * f(u + half);
    for (long double t = h; t <= kEnd; t += h) {
        sum += pair(t);
    }
    long double estimate = sum * h;
    for (int level = 0; level < 12; ++level) {
        h /= 2;
        for (long double t = h; t <= kEnd; t += 2 * h) {
            sum += pair(t);
        }
        const long double refined = sum * h;
        const bool settled = std::fabs(refined - estimate) <= 1e-16L * std::fabs(refined);
        estimate = refined;
        if (settled && level >= 2) {
            break;
        }
    }
    return estimate;
}

// The ten-point Gauss-Legendre rule on [-1, 1], its nodes found by Newton's method.
struct GaussLegendre {
    static constexpr int kPoints = 10;
    std::array<long double, kPoints> nodes;
    std::array<long double, kPoints> weights;

    GaussLegendre() {
        for (int i = 0; i < kPoints; ++i) {
            long double x = std::cos(kPi * (i + 0.75L) / (kPoints + 0.5L));
            long double derivative = 1;
            for (int step = 0; step < 100; ++step) {
                long double p0 = 1;
                long double p1 = x;
                for (int n = 2; n <= kPoints; ++n) {
                    const long double p2 = ((2 * n - 1) * x * p1 - (n - 1) * p0) / n;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = kPoints * (x * p1 - p0) / (x * x - 1);
                const long double next = x - p1 / derivative;
                const bool settled = std::fabs(next - x) <= 1e-19L;
                x = next;
                if (settled) {
                    break;
                }
            }
            nodes[static_cast<std::size_t>(i)] = x;
            weights[static_cast<std::size_t>(i)] = 2 / ((1 - x * x) * derivative * derivative);
        }
    }
};

// The diffusion integral in s = ln x, on panels of unit width from kFirstPanel to kEndPanel, each
// by the ten-point rule: x^-2 / (J0(x)^2 + Y0(x)^2) and the weight at each node, made once for
// every tau. The integrand is smooth in s (J0^2 + Y0^2 falls without oscillating), and at most
// about as steep as exp(-2 s) or as 1 - exp(-tau e^(2 s)).
constexpr int kFirstPanel = -140;  // x from e^-140
constexpr int kEndPanel = 19;      // to e^19, about 1.8e8

struct DiffusionNode {
    long double x2;      // x^2
    long double weight;  // the rule's weight times x^-2 / (J0^2 + Y0^2)
};

const std::vector<DiffusionNode>& DiffusionNodes() {
    static const std::vector<DiffusionNode> nodes = [] {
        const GaussLegendre rule;
        std::vector<DiffusionNode> made;
        for (int panel = kFirstPanel; panel < kEndPanel; ++panel) {
            for (int i = 0; i < GaussLegendre::kPoints; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const long double s = panel + (rule.nodes[k] + 1) / 2;
                const long double x = std::exp(s);
                const long double j0 = std::cyl_bessel_j(0.0L, x);
                const long double y0 = std::cyl_neumann(0.0L, x);
                made.push_back({x * x, rule.weights[k] / 2 / (x * x * (j0 * j0 + y0 * y0))});
            }
        }
        return made;
    }();
    return nodes;
}

// Below this tau the first terms of the series for short times are exact to double, and above it
// the integral's panels reach far enough out.
constexpr long double kShortTime = 1e-10L;

// N / (pi a^2) for short times, from Carslaw and Jaeger's series of the rate into a cylinder:
// 4 sqrt(tau / pi) + tau - tau^(3/2) / (3 sqrt(pi)) + tau^2 / 8, the next term of order tau^(5/2).
long double ShortTimeCatch(long double tau) {
    const long double root = std::sqrt(tau);
    return 4 * root / std::sqrt(kPi) + tau - tau * root / (3 * std::sqrt(kPi)) + tau * tau / 8;
}

}  // namespace

long double StraightCatchAngle(long double r, long double a, long double L) {
    if (r <= a) {
        return kPi;
    }
    if (r - a >= L) {
        return 0;
    }
    if (L * L >= r * r - a * a) {
        return std::asin(a / r);
    }
    // At the end of the path: 1 - cos phi = (a^2 - (r - L)^2) / (2 r L), without cancellation.
    const long double sineHalf = std::sqrt((a + L - r) * (a - L + r) / (4 * r * L));
    return 2 * std::asin(std::min(sineHalf, 1.0L));
}

long double StraightRingArea(long double inner, long double outer, long double a, long double L) {
    long double area = 0;
    if (inner < a) {
        // Inside the trap every animal is caught.
        const long double top = std::min(outer, a);
        area += kPi * (top * top - inner * inner);
        inner = top;
    }
    const long double reach = a + L;
    const long double lo = inner;
    const long double hi = std::min(outer, reach);
    if (!(hi > lo)) {
        return area;
    }
    const auto density = [&](long double r) { return 2 * r * StraightCatchAngle(r, a, L); };
    // phi has a corner where the tangent point leaves the path's reach.
    const long double corner = std::sqrt(L * L + a * a);
    if (corner > lo && corner < hi) {
        return area + TanhSinh(density, lo, corner) + TanhSinh(density, corner, hi);
    }
    return area + TanhSinh(density, lo, hi);
}

long double StraightRingProbability(long double inner, long double outer, long double a,
                                    long double L) {
    return StraightRingArea(inner, outer, a, L) / (kPi * (outer - inner) * (outer + inner));
}

long double DiffusionCatchArea(long double a, long double diffusion, long double seconds) {
    const long double tau = diffusion * seconds / (a * a);
    if (!(tau > 0)) {
        return 0;
    }
    if (tau < kShortTime) {
        return kPi * a * a * ShortTimeCatch(tau);
    }
    // Below x0 the integrand is tau / (x (1 + (2/pi)^2 (ln(x/2) + gamma)^2)) to within x0^2 and
    // tau x0^2, both below 1e-16, and integrates in closed form; above the last panel, past 1e8,
    // it is pi / (2 x^2) to within 1e-16.
    const int firstPanel =
        std::max(kFirstPanel,
                 static_cast<int>(std::floor(std::log(1e-8L) - std::max(0.0L, std::log(tau) / 2))));
    const long double x0 = std::exp(static_cast<long double>(firstPanel));
    const long double log0 = std::log(x0 / 2) + kEulerGamma;
    long double sum = tau * kPi / 2 * (std::atan(2 * log0 / kPi) + kPi / 2);
    const std::vector<DiffusionNode>& nodes = DiffusionNodes();
    const std::size_t first =
        static_cast<std::size_t>(firstPanel - kFirstPanel) * GaussLegendre::kPoints;
    for (std::size_t i = first; i < nodes.size(); ++i) {
        sum += -std::expm1(-tau * nodes[i].x2) * nodes[i].weight;
    }
    sum += kPi / 2 / std::exp(static_cast<long double>(kEndPanel));
    return 8 * a * a / kPi * sum;
}

long double RandomRuleDiffusion(const StepMoments& steps, long double interval) {
    return steps.meanSquare / (4 * interval);
}

long double AheadBiasDiffusion(const StepMoments& steps, const TurnMoments& turns,
                               long double interval) {
    if (turns.oneMinusC == 0) {
        return 0;
    }
    return (steps.meanSquare + 2 * steps.mean * steps.mean * turns.c / turns.oneMinusC) /
           (4 * interval);
}

std::optional<long double> SwitchingAheadBiasDiffusion(std::span<const StateMoments> states,
                                                       std::span<const long double> transitions,
                                                       long double interval) {
    const std::size_t n = states.size();
    const std::vector<long double> pi = StationaryDistribution(transitions, n);
    // The matrix I - P C as its off-diagonal magnitudes O_ij = P_ij c_j and each row's surplus
    // s_i = sum_j P_ij (1 - c_j); its diagonal is s_i + sum_(j != i) O_ij. The right-hand side
    // is r = pi M1, and the equations are a_j D_j - sum_(i != j) a_i O_ij = r_j, one per column.
    std::vector<long double> off(n * n);
    std::vector<long double> surplus(n);
    std::vector<long double> right(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const long double p = transitions[i * n + j];
            off[i * n + j] = i == j ? 0 : p * states[j].turns.c;
            surplus[i] += p * states[j].turns.oneMinusC;
        }
        right[i] = pi[i] * states[i].steps.mean;
    }
    const auto pivot = [&](std::size_t k, std::size_t rows) {
        long double d = surplus[k];
        for (std::size_t j = 0; j < rows; ++j) {
            d += off[k * n + j];
        }
        return d;
    };
    // Eliminate a_k from the last state down: a_k = (r_k + sum_(i < k) a_i O_ik) / D_k.
    std::vector<long double> pivots(n);
    for (std::size_t k = n; k-- > 0;) {
        pivots[k] = pivot(k, k);
        if (!(pivots[k] > 0)) {
            return std::nullopt;
        }
        for (std::size_t j = 0; j < k; ++j) {
            const long double share = off[k * n + j] / pivots[k];
            right[j] += right[k] * share;
            surplus[j] += off[j * n + k] * surplus[k] / pivots[k];
            for (std::size_t i = 0; i < k; ++i) {
                if (i != j) {
                    off[i * n + j] += off[i * n + k] * share;
                }
            }
        }
    }
    std::vector<long double> a(n);
    for (std::size_t k = 0; k < n; ++k) {
        long double sum = right[k];
        for (std::size_t i = 0; i < k; ++i) {
            sum += a[i] * off[i * n + k];
        }
        a[k] = sum / pivots[k];
    }
    long double perLeg = 0;
    for (std::size_t j = 0; j < n; ++j) {
        long double aP = 0;
        for (std::size_t i = 0; i < n; ++i) {
            aP += a[i] * transitions[i * n + j];
        }
        perLeg +=
            pi[j] * states[j].steps.meanSquare + 2 * aP * states[j].turns.c * states[j].steps.mean;
    }
    return perLeg / (4 * interval);
}

}  // namespace ostrane::study
