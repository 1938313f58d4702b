// The movement models: each sampler against its distribution function, every width giving the
// same bits, the theory of every model against values computed independently and against long
// simulations of every rule.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "block_mean_square.h"
#include "every_width.h"
#include "study/draws/leg_samplers.h"
#include "study/draws/track_draws.h"
#include "study/draws/vector_width.h"
#include "study/engine/study_cell.h"
#include "study/models/movement_models.h"
#include "study/models/theory.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {
namespace {

// Tests the step and turn samplers and the movement theory against independent computations.
// DrawSteps and DrawTurns fill whole chunks from a fixed stream key at a chosen vector width and
// flatten them into a prefix of one deterministic stream. KolmogorovSmirnov then measures each
// sample against a reference distribution function built here, from the incomplete gamma function,
// Simpson's rule, sums over wraps or closed forms. The tail cases do the same with four million
// draws, both for the count beyond a far threshold and for the distribution past it. Other tests
// check that every width reproduces the baseline's bits, that the moments match quad-precision
// series and sums, and that a full study cell's mean square agrees with
// ExpectedSquaredDisplacement.
constexpr long double kPi = std::numbers::pi_v<long double>;
// Every chunk yields kLanes * kLegs values, and every buffer below is sized to hold one whole
// chunk.
constexpr std::size_t kLanes = ChunkSlots::kLanes;
constexpr std::size_t kLegs = ChunkSlots::kMostLegs;

// The chunks of sixteen tracks by 32 legs that hold `count` draws, one after another.
std::vector<ChunkSlots> Chunks(std::size_t count) {
    std::vector<ChunkSlots> chunks;
    // Chunks are added until their capacity reaches count, so a count of 0 gives no chunks. The
    // third field steps by 32 through 64 chunks before the first field advances by 16; chunk 65,
    // for example, is {5, kLanes, 32, kLegs}. A smaller count's chunks are therefore a prefix of a
    // larger count's.
    for (std::uint64_t chunk = 0; chunks.size() * kLanes * kLegs < count; ++chunk) {
        chunks.push_back(
            {1 + 16 * (chunk / 64), kLanes, static_cast<std::uint32_t>(32 * (chunk % 64)), kLegs});
    }
    return chunks;
}

// Step lengths come from the stream keyed by 41, so a million draws are the first million of the
// four million that the tail tests take.
std::vector<double> DrawSteps(const StepLengths& steps, double mean, std::size_t count,
                              VectorWidth width) {
    const StepSampler sampler(steps, mean);
    const StreamKey key = CellStreamKey(41, RunParameters{}, steps);
    std::vector<double> lengths;
    std::vector<double> chunk(kLanes * kLegs);
    for (const ChunkSlots& slots : Chunks(count)) {
        sampler.Sample(key, slots, chunk.data(), width);
        lengths.insert(lengths.end(), chunk.begin(), chunk.end());
    }
    // Drops the surplus of the last chunk, which was sampled whole.
    lengths.resize(count);
    return lengths;
}

// The turns as angles in (-pi, pi].
std::vector<double> DrawTurns(TurnModel model, double parameter, std::size_t count,
                              VectorWidth width) {
    const TurnSampler sampler(model, parameter);
    // Key 43 keeps the turn stream apart from the step stream keyed by 41.
    const StreamKey key = CellStreamKey(43, RunParameters{}, {}, model, parameter);
    std::vector<double> angles;
    std::vector<double> cosines(kLanes * kLegs);
    std::vector<double> sines(kLanes * kLegs);
    for (const ChunkSlots& slots : Chunks(count)) {
        sampler.Sample(key, slots, cosines.data(), sines.data(), width);
        for (std::size_t i = 0; i < cosines.size(); ++i) {
            // atan2 turns each sampled unit vector back into its angle, in (-pi, pi].
            angles.push_back(std::atan2(sines[i], cosines[i]));
        }
    }
    angles.resize(count);
    return angles;
}

// Kolmogorov-Smirnov distance between the sample and a distribution function.
double KolmogorovSmirnov(std::vector<double> values,
                         const std::function<long double(double)>& cdf) {
    // values is taken by value, so sorting leaves the caller's vector untouched.
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    double distance = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double f = static_cast<double>(cdf(values[i]));
        // The empirical function jumps from i/n to (i+1)/n at the i-th sorted value, so both sides
        // of the jump are checked. For n = 4 with F values 0.1, 0.3, 0.6 and 0.9 the largest gap
        // is 0.5 - 0.3 = 0.2, at i = 1.
        distance = std::max({distance, f - i / n, (i + 1) / n - f});
    }
    return distance;
}

// The 1% critical distance for a million draws.
constexpr std::size_t kDraws = 1000000;
// 1.628 / sqrt(1e6) gives 0.001628.
const double kCritical = 1.628 / std::sqrt(static_cast<double>(kDraws));

// P(a, x), the regularised lower incomplete gamma function: its series below a + 1, its continued
// fraction (Lentz) above (Numerical Recipes 6.2).
long double LowerGamma(long double a, long double x) {
    // Besides being the right value for x <= 0, this return keeps log(x) below defined.
    if (x <= 0) {
        return 0;
    }
    // x^a e^-x / Gamma(a) is formed through logarithms, so it cannot overflow even for a shape of
    // 200.
    const long double front = std::exp(a * std::log(x) - x - std::lgamma(a));
    if (x < a + 1) {
        long double term = 1 / a;
        long double sum = term;
        // The series stops once a term falls below 1e-20 of the sum, with a cap on the number of
        // terms.
        for (int n = 1; n < 100000 && term > sum * 1e-20L; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return front * sum;
    }
    // These are the starting values of Lentz's modified method for the continued fraction of Q(a,
    // x) = 1 - P(a, x).
    long double b = x + 1 - a;
    long double c = 1e300L;
    long double d = 1 / b;
    long double h = d;
    for (int i = 1; i < 100000; ++i) {
        // The i-th partial numerator of the fraction, -i (i - a).
        const long double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        c = b + an / c;
        d = 1 / d;
        const long double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-20L) {
            break;
        }
    }
    // h has converged to the fraction, so this gives P = 1 - Q.
    return 1 - front * h;
}

struct StepCase {
    StepLengths steps;
    // The samplers are drawn with mean 1, so each cdf is written for the unit-mean scale.
    std::function<long double(double)> cdf;  // with mean step 1
};

// Each case at every vector width: the widths' rare paths (a ziggurat's wedges and tails, the
// rejections) are their own code.
class StepSamplerTest : public testing::TestWithParam<std::tuple<StepCase, VectorWidth>> {};

TEST_P(StepSamplerTest, FollowsItsDistribution) {
    const auto& [c, width] = GetParam();
    const std::vector<double> lengths = DrawSteps(c.steps, 1, kDraws, width);
    EXPECT_LT(KolmogorovSmirnov(lengths, c.cdf), kCritical) << StepLengthsText(c.steps);
    long double mean = 0;
    for (const double l : lengths) {
        mean += l;
    }
    // The mean step is the speed times the turn interval whatever the model, within four standard
    // errors of the mean of a million draws (the lognormal's of sigma 2.5 is 0.023).
    const long double variance = StepMomentsOf(c.steps, 1).meanSquare - 1;
    // A tolerance of four standard errors, 4 sqrt(variance / n).
    EXPECT_NEAR(static_cast<double>(mean / kDraws), 1,
                static_cast<double>(4 * std::sqrt(variance / kDraws)))
        << StepLengthsText(c.steps);
}

StepCase Gamma(double k) {
    // A gamma with shape k and mean 1 has scale 1/k, so its distribution function is P(k, k x).
    return {{StepModel::Gamma, k}, [k](double x) { return LowerGamma(k, x * k); }};
}

StepCase Weibull(double k) {
    // A scale of 1 / Gamma(1 + 1/k) makes the Weibull's mean lambda Gamma(1 + 1/k) equal to 1.
    const long double lambda = 1 / std::tgamma(1 + 1.0L / k);
    return {{StepModel::Weibull, k},
            [k, lambda](double x) { return 1 - std::exp(-std::pow(x / lambda, k)); }};
}

StepCase Lognormal(double sigma) {
    // exp(mu + sigma^2 / 2) = 1 when mu = -sigma^2 / 2.
    const long double mu = -sigma * sigma / 2;
    return {{StepModel::Lognormal, sigma}, [sigma, mu](double x) {
                // Phi((ln x - mu) / sigma), written as erfc(-z / sqrt 2) / 2.
                return std::erfc(-(std::log(x) - mu) / (sigma * std::sqrt(2.0L))) / 2;
            }};
}

// "3_AVX512": the case's index and the width.
template <typename Case>
std::string CaseAtWidth(const testing::TestParamInfo<std::tuple<Case, VectorWidth>>& info) {
    // Combine varies the width fastest, so dividing the index by the number of widths gives the
    // case; with three widths, index 7 is case 2.
    return std::to_string(info.index / SupportedVectorWidths().size()) + "_" +
           WidthName({std::get<1>(info.param), info.index});
}

// -expm1(-x) is 1 - e^-x, which keeps its precision for the smallest steps.
INSTANTIATE_TEST_SUITE_P(
    Models, StepSamplerTest,
    testing::Combine(testing::Values(StepCase{{StepModel::Exponential, 0},
                                              [](double x) { return -std::expm1(-x); }},
                                     Gamma(0.05), Gamma(0.3), Gamma(1), Gamma(2.5), Gamma(200),
                                     Weibull(0.4), Weibull(1), Weibull(3.5), Lognormal(0.05),
                                     Lognormal(1), Lognormal(2.5)),
                     testing::ValuesIn(SupportedVectorWidths())),
    CaseAtWidth<StepCase>);

struct TurnCase {
    TurnModel model;
    double parameter;
};

// A distribution function of the angle in (-pi, pi], from its values on a fine grid, read between
// them.
std::function<long double(double)> Tabulated(std::vector<long double> values) {
    // The table is shared, so copies of the returned function use one table and do not copy it.
    auto table = std::make_shared<std::vector<long double>>(std::move(values));
    // With size points spanning -pi to pi inclusive there are size - 1 intervals.
    const long double h = 2 * kPi / static_cast<long double>(table->size() - 1);
    return [table, h](double t) {
        // The position of t in grid steps from -pi; t = 0 on a table of 200001 points gives
        // 100000.
        const long double at = (t + kPi) / h;
        // Capping at size - 2 keeps i + 1 inside the table when t reaches pi.
        const std::size_t i =
            std::min<std::size_t>(static_cast<std::size_t>(at), table->size() - 2);
        return (*table)[i] + ((*table)[i + 1] - (*table)[i]) * (at - i);
    };
}

// Made when a test needs them: building them all for every test would cost each a second.
std::function<long double(double)> AngleDistribution(const TurnCase& c) {
    // 200000 intervals, with values[0] left at 0 as the function's value at -pi.
    constexpr int kPoints = 200000;
    const long double h = 2 * kPi / kPoints;
    std::vector<long double> values(kPoints + 1);
    switch (c.model) {
        case TurnModel::VonMises: {
            // Simpson's rule on exp(kappa (cos t - 1)), normalised by its integral over the circle.
            const auto density = [&](long double t) {
                // The -1 in the exponent keeps the density at or below 1. exp(kappa cos t) itself
                // would overflow a long double at kappa 20000, and the constant factor cancels in
                // the normalisation.
                return std::exp(c.parameter * (std::cos(t) - 1));
            };
            for (int i = 0; i < kPoints; ++i) {
                const long double a = -kPi + i * h;
                values[i + 1] =
                    values[i] + h / 6 * (density(a) + 4 * density(a + h / 2) + density(a + h));
            }
            for (long double& v : values) {
                // Dividing by the total over the whole circle makes the function end at exactly 1.
                v /= values.back();
            }
            return Tabulated(std::move(values));
        }
        case TurnModel::WrappedNormal: {
            // Summed over the wraps that reach the circle: beyond them the tail is below 1e-30.
            const int wraps = static_cast<int>(12 * c.parameter / (2 * kPi)) + 2;
            const auto phi = [&](long double x) {
                return std::erfc(-x / (c.parameter * std::sqrt(2.0L))) / 2;
            };
            for (int i = 0; i <= kPoints; i += 1) {
                const long double t = -kPi + i * h;
                for (int k = -wraps; k <= wraps; ++k) {
                    // Each wrap adds the normal's mass that lands between -pi and t, so no
                    // normalisation is needed and the value at i = 0 is 0.
                    values[i] += phi(t + 2 * kPi * k) - phi(-kPi + 2 * kPi * k);
                }
            }
            return Tabulated(std::move(values));
        }
        case TurnModel::WrappedCauchy:
        case TurnModel::Uniform:
            break;
    }
    const double rho = c.parameter;
    return [rho](double t) {
        // The wrapped Cauchy's closed form; rho 0 reduces it to 1/2 + t / 2pi, which is uniform on
        // the circle.
        return 0.5L + std::atan((1 + rho) / (1 - rho) * std::tan(t / 2.0L)) / kPi;
    };
}

class TurnSamplerTest : public testing::TestWithParam<std::tuple<TurnCase, VectorWidth>> {};

TEST_P(TurnSamplerTest, FollowsItsDistribution) {
    const auto& [c, width] = GetParam();
    const std::vector<double> angles = DrawTurns(c.model, c.parameter, kDraws, width);
    // The reference function is built only here, once for each test that runs.
    EXPECT_LT(KolmogorovSmirnov(angles, AngleDistribution(c)), kCritical)
        << TurnModelName(c.model) << " " << c.parameter;
}

INSTANTIATE_TEST_SUITE_P(
    Models, TurnSamplerTest,
    testing::Combine(
        testing::Values(
            TurnCase{TurnModel::VonMises, 0}, TurnCase{TurnModel::VonMises, 1e-6},
            TurnCase{TurnModel::VonMises, 0.5}, TurnCase{TurnModel::VonMises, 3},
            TurnCase{TurnModel::VonMises, 40}, TurnCase{TurnModel::VonMises, 500},
            TurnCase{TurnModel::VonMises, 20000}, TurnCase{TurnModel::WrappedCauchy, 0},
            TurnCase{TurnModel::WrappedCauchy, 1e-4}, TurnCase{TurnModel::WrappedCauchy, 0.5},
            TurnCase{TurnModel::WrappedCauchy, 0.99}, TurnCase{TurnModel::WrappedNormal, 0.01},
            TurnCase{TurnModel::WrappedNormal, 0.8}, TurnCase{TurnModel::WrappedNormal, 4}),
        testing::ValuesIn(SupportedVectorWidths())),
    CaseAtWidth<TurnCase>);

// The extremes, which a million draws barely reach: the draws beyond a point far out in a tail
// (past where the normal's and the exponential's ziggurats hand over to their tails, near the
// von Mises's half turn, the smallest gamma steps, which the boost's exponential tail makes), in
// their number within four standard errors and in their distribution there by Kolmogorov-Smirnov,
// against the tail of the distribution function. Each draw is read as a value y whose tail is
// y > threshold, with survival function P(Y > y).
struct TailCase {
    std::string name;
    std::function<std::vector<double>(VectorWidth, std::size_t)> draw;
    double threshold;
    std::function<long double(double)> survival;
};

class TailTest : public testing::TestWithParam<std::tuple<TailCase, VectorWidth>> {};

TEST_P(TailTest, FollowsItsDistributionFarOut) {
    const auto& [c, width] = GetParam();
    // Four times the draws of the other tests, because each tail holds only a few in ten thousand
    // of them.
    constexpr std::size_t kTailDraws = 4000000;
    std::vector<double> beyond;
    for (const double y : c.draw(width, kTailDraws)) {
        if (y > c.threshold) {
            beyond.push_back(y);
        }
    }
    // p is the chance that a single draw lies beyond the threshold.
    const long double p = c.survival(c.threshold);
    const double expected = static_cast<double>(kTailDraws * p);
    // The count beyond the threshold is binomial, so the tolerance is four of its standard
    // deviations, 4 sqrt(n p (1 - p)).
    EXPECT_NEAR(static_cast<double>(beyond.size()), expected,
                4 * std::sqrt(expected * static_cast<double>(1 - p)))
        << c.name;
    // Stops the test here when too few draws fall in the tail for the distance below to mean
    // anything.
    ASSERT_GT(beyond.size(), 500u) << c.name;
    // The distribution of Y given Y > threshold: 1 - S(y) / p, which is 0 at the threshold.
    const auto cdf = [&](double y) { return 1 - c.survival(y) / p; };
    // The 1% critical distance, computed from the number of draws that actually fell beyond the
    // threshold.
    EXPECT_LT(KolmogorovSmirnov(beyond, cdf), 1.628 / std::sqrt(static_cast<double>(beyond.size())))
        << c.name;
}

// |ln l - mu| / sigma of lognormal steps of mean 1: the standard normal's absolute value.
TailCase LognormalTail(double sigma) {
    return {"lognormal:" + std::to_string(sigma),
            [sigma](VectorWidth width, std::size_t count) {
                std::vector<double> z = DrawSteps({StepModel::Lognormal, sigma}, 1, count, width);
                for (double& l : z) {
                    // ln l is normal with mean -sigma^2 / 2 at mean step 1, so this recovers |Z|.
                    l = std::fabs((std::log(l) + sigma * sigma / 2) / sigma);
                }
                return z;
            },
            3.6, [](double z) { return std::erfc(z / std::sqrt(2.0L)); }};
}

// |angle|, of a turning model whose angle is symmetric about 0.
TailCase AngleTail(TurnModel model, double parameter, double threshold) {
    const TurnCase turn{model, parameter};
    // The distribution is built on the first call to the survival function, so it is built only
    // when the test runs. The shared pointer lets every copy of the case reuse it.
    const auto distribution = std::make_shared<std::function<long double(double)>>();
    return {std::string(TurnModelName(model)) + " " + std::to_string(parameter),
            [turn](VectorWidth width, std::size_t count) {
                std::vector<double> angles = DrawTurns(turn.model, turn.parameter, count, width);
                for (double& a : angles) {
                    a = std::fabs(a);
                }
                return angles;
            },
            threshold,
            [turn, distribution](double a) {
                if (!*distribution) {
                    *distribution = AngleDistribution(turn);
                }
                // For an angle symmetric about 0, P(|A| > a) = 2 (1 - F(a)).
                return 2 * (1 - (*distribution)(a));
            }};
}

INSTANTIATE_TEST_SUITE_P(
    Extremes, TailTest,
    testing::Combine(
        testing::Values(
            TailCase{"exponential",
                     [](VectorWidth width, std::size_t count) {
                         return DrawSteps({StepModel::Exponential, 0}, 1, count, width);
                     },
                     7.6, [](double x) { return std::exp(-static_cast<long double>(x)); }},
            // The Weibull's power of the exponential's tail.
            TailCase{"weibull:0.4",
                     [](VectorWidth width, std::size_t count) {
                         return DrawSteps({StepModel::Weibull, 0.4}, 1, count, width);
                     },
                     static_cast<double>(std::pow(7.6L, 2.5L) / std::tgamma(3.5L)),
                     [](double x) { return std::exp(-std::pow(x * std::tgamma(3.5L), 0.4L)); }},
            // The smallest gamma steps, read as -l: P(-l > y) = P(l < -y).
            TailCase{"gamma:0.3",
                     [](VectorWidth width, std::size_t count) {
                         std::vector<double> lengths =
                             DrawSteps({StepModel::Gamma, 0.3}, 1, count, width);
                         for (double& l : lengths) {
                             l = -l;
                         }
                         return lengths;
                     },
                     -1e-10, [](double y) { return LowerGamma(0.3L, -0.3L * y); }},
            LognormalTail(0.5), LognormalTail(2.5),
            TailCase{"wrapped normal 0.05, |angle| / sigma",
                     [](VectorWidth width, std::size_t count) {
                         std::vector<double> z =
                             DrawTurns(TurnModel::WrappedNormal, 0.05, count, width);
                         for (double& a : z) {
                             // At sigma 0.05, 3.6 sigma is 0.18 radians, where the other wraps add
                             // nothing the test can see, so |angle| / sigma is read as |Z|.
                             a = std::fabs(a / 0.05);
                         }
                         return z;
                     },
                     3.6, [](double z) { return std::erfc(z / std::sqrt(2.0L)); }},
            AngleTail(TurnModel::VonMises, 3, 2.6), AngleTail(TurnModel::VonMises, 40, 0.6)),
        testing::ValuesIn(SupportedVectorWidths())),
    CaseAtWidth<TailCase>);

// Each turn is a unit vector to within a few units of the last place, however concentrated the
// model.
TEST(TurnSampler, TurnsAreUnitVectors) {
    for (const TurnCase& c :
         {TurnCase{TurnModel::VonMises, 20000}, TurnCase{TurnModel::VonMises, 0.5},
          TurnCase{TurnModel::WrappedCauchy, 0.99}, TurnCase{TurnModel::WrappedNormal, 0.01}}) {
        const TurnSampler sampler(c.model, c.parameter);
        std::vector<double> cosines(kLanes * kLegs);
        std::vector<double> sines(kLanes * kLegs);
        // One whole chunk at the running machine's width, using the highest parameter values and
        // the most concentrated cases in the list.
        sampler.Sample(CellStreamKey(3, RunParameters{}), ChunkSlots{1, kLanes, 0, kLegs},
                       cosines.data(), sines.data(), ActiveVectorWidth());
        for (std::size_t i = 0; i < cosines.size(); ++i) {
            // The tolerance of 2e-15 on cos^2 + sin^2 allows about ten units of the last place.
            EXPECT_NEAR(cosines[i] * cosines[i] + sines[i] * sines[i], 1, 2e-15)
                << TurnModelName(c.model) << " " << c.parameter;
        }
    }
}

class SamplersAtEveryWidth : public testing::TestWithParam<VectorWidth> {};

// A short chunk with empty lanes, of every model: the bits of the baseline.
TEST_P(SamplersAtEveryWidth, GiveTheBitsOfTheBaseline) {
    const StreamKey key = CellStreamKey(5, RunParameters{});
    // 11 lanes and 19 legs fall short of a full chunk, so the samplers must handle partly filled
    // chunks.
    const ChunkSlots chunk{1000, 11, 64, 19};
    const auto compare = [&](const std::function<void(VectorWidth, double*, double*)>& sample,
                             const std::string& what) {
        // Both buffers start at zero and are compared whole, so a width that writes outside the
        // chunk's slots also fails.
        std::vector<double> a(2 * kLanes * kLegs);
        std::vector<double> b(2 * kLanes * kLegs);
        // Step samplers fill only the first half. Turn samplers put cosines there and sines in the
        // second half.
        sample(VectorWidth::Baseline, a.data(), a.data() + kLanes * kLegs);
        sample(GetParam(), b.data(), b.data() + kLanes * kLegs);
        EXPECT_EQ(a, b) << what;
    };
    for (const StepLengths steps :
         {StepLengths{StepModel::Exponential, 0}, StepLengths{StepModel::Gamma, 0.4},
          StepLengths{StepModel::Gamma, 7}, StepLengths{StepModel::Weibull, 2},
          StepLengths{StepModel::Lognormal, 0.6}}) {
        const StepSampler sampler(steps, 3.5);
        compare([&](VectorWidth width, double* out,
                    double*) { sampler.Sample(key, chunk, out, width); },
                StepLengthsText(steps));
    }
    for (const auto& [model, parameter] :
         {std::pair{TurnModel::VonMises, 0.0}, std::pair{TurnModel::VonMises, 1.5},
          std::pair{TurnModel::WrappedCauchy, 0.7}, std::pair{TurnModel::WrappedNormal, 0.3}}) {
        const TurnSampler sampler(model, parameter);
        compare([&](VectorWidth width, double* cosines,
                    double* sines) { sampler.Sample(key, chunk, cosines, sines, width); },
                TurnModelName(model));
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, SamplersAtEveryWidth, testing::ValuesIn(SupportedVectorWidths()),
                         WidthName);

// I1(kappa) / I0(kappa) and 1 minus it from the power series of both in quad precision: every
// term positive, so nothing cancels but the final 1 - ratio, which quad precision has digits for.
std::pair<__float128, __float128> BesselRatioBySeries(double kappa) {
    const __float128 x = kappa;
    // I0 sums (x^2/4)^k / (k!)^2 and I1 sums (x/2) (x^2/4)^k / (k! (k+1)!), so each term follows
    // from the last by these two factors.
    const __float128 quarter = x * x / 4;
    __float128 t0 = 1;
    __float128 t1 = x / 2;
    __float128 s0 = t0;
    __float128 s1 = t1;
    for (int k = 1; k < 1000000; ++k) {
        t0 *= quarter / (static_cast<__float128>(k) * k);
        t1 *= quarter / (static_cast<__float128>(k) * (k + 1));
        s0 += t0;
        s1 += t1;
        // Terms keep growing until k passes kappa, so the series may stop only after that, once a
        // term is below 1e-36 of the sum.
        if (k > kappa && t0 < s0 * static_cast<__float128>(1e-36)) {
            break;
        }
    }
    // Only s0 - s1 cancels, and quad precision keeps enough digits for it.
    return {s1 / s0, (s0 - s1) / s0};
}

TEST(TurnMoments, VonMisesMeetsItsSeriesToWithin1e17) {
    for (const double kappa :
         {1e-9, 1e-3, 0.3, 1.0, 2.0, 7.5, 99.0, 499.0, 500.0, 501.0, 2000.0, 10000.0}) {
        const auto [c, oneMinusC] = BesselRatioBySeries(kappa);
        const TurnMoments m = ContinuousTurnMoments(TurnModel::VonMises, kappa);
        // The tolerance is relative, so 1 - c is judged by its own size even where it is tiny at
        // large kappa.
        EXPECT_LT(std::fabs(static_cast<double>((static_cast<__float128>(m.c) - c) / c)), 1e-17)
            << kappa;
        EXPECT_LT(std::fabs(static_cast<double>((static_cast<__float128>(m.oneMinusC) - oneMinusC) /
                                                oneMinusC)),
                  1e-17)
            << kappa;
    }
    // kappa 0 must give exactly 0 here.
    EXPECT_EQ(ContinuousTurnMoments(TurnModel::VonMises, 0).c, 0);
}

// E[R^2] against its defining sum n E[l^2] + 2 E[l]^2 sum (n - k) c^k, summed term by term in
// quad precision, for turns from none to nearly straight.
TEST(ExpectedSquaredDisplacement, MeetsItsDefiningSumForEveryModel) {
    // Gamma steps of shape 0.7 with mean 3.
    const StepMoments steps = StepMomentsOf({StepModel::Gamma, 0.7}, 3);
    for (const auto& [model, parameter] :
         {std::pair{TurnModel::VonMises, 0.0}, std::pair{TurnModel::VonMises, 0.8},
          std::pair{TurnModel::VonMises, 10000.0}, std::pair{TurnModel::WrappedCauchy, 0.999999},
          std::pair{TurnModel::WrappedNormal, 1e-4}, std::pair{TurnModel::WrappedNormal, 2.0}}) {
        const TurnMoments turns = ContinuousTurnMoments(model, parameter);
        for (const std::int64_t n : {1, 2, 37, 5000}) {
            const __float128 c = turns.c;
            __float128 power = 1;
            __float128 ahead = 0;
            // ahead is sum over k from 1 to n - 1 of (n - k) c^k; for n = 2 it is just c. For n =
            // 1 the loop is empty and all three expectations reduce to E[l^2].
            for (std::int64_t k = 1; k < n; ++k) {
                power *= c;
                ahead += (n - k) * power;
            }
            const __float128 mean2 = static_cast<__float128>(steps.mean) * steps.mean;
            const __float128 own = static_cast<__float128>(n) * steps.meanSquare;
            // The array is indexed by the enum's value, so its order must match RandomTurn,
            // AheadBias, DirectionalBias as 0, 1, 2.
            const __float128 expected[] = {
                own + mean2 * n * (n - 1) * static_cast<__float128>(RandomHeadingResultant()) *
                          static_cast<__float128>(RandomHeadingResultant()),
                own + 2 * mean2 * ahead,
                own + mean2 * n * (n - 1) * c * c,
            };
            for (const TurnAlgorithm algo : {TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                                             TurnAlgorithm::DirectionalBias}) {
                const __float128 want = expected[static_cast<int>(algo)];
                const __float128 got = ExpectedSquaredDisplacement(algo, n, steps, turns);
                // Relative error below 1e-15, kept from n = 1 up to 5000 legs.
                EXPECT_LT(std::fabs(static_cast<double>((got - want) / want)), 1e-15)
                    << TurnModelName(model) << " " << parameter << ", n " << n << ", algo "
                    << static_cast<int>(algo);
            }
        }
    }
}

TEST(StepMoments, EveryModelHasItsMeanAndSecondMoment) {
    struct Case {
        StepLengths steps;
        // Gamma k gives 1 + 1/k, which is 1.25 at k = 4. Weibull 2 gives Gamma(2) / Gamma(1.5)^2 =
        // 4 / pi. The lognormal gives exp(sigma^2).
        long double ratio;  // E[l^2] / E[l]^2
    };
    for (const Case& c : {Case{{StepModel::Fixed, 0}, 1}, Case{{StepModel::Exponential, 0}, 2},
                          Case{{StepModel::Gamma, 4}, 1.25L}, Case{{StepModel::Weibull, 1}, 2},
                          Case{{StepModel::Weibull, 2}, 4 / kPi},
                          Case{{StepModel::Lognormal, 0.5}, std::exp(0.25L)}}) {
        const StepMoments m = StepMomentsOf(c.steps, 2.5);
        // The mean is required to equal 2.5 exactly.
        EXPECT_EQ(m.mean, 2.5L);
        // E[l^2] = 2.5^2 times the ratio, which is 6.25 times the ratio.
        EXPECT_NEAR(static_cast<double>(m.meanSquare / (6.25L * c.ratio)), 1, 1e-17)
            << StepLengthsText(c.steps);
    }
}

TEST(MovementModels, ValuesOutsideTheirDomainAreRefusedWithTheDomain) {
    EXPECT_THROW(
        {
            try {
                CheckTurnParameter(TurnModel::WrappedCauchy, 1);
            } catch (const std::invalid_argument& e) {
                // The message must state the domain in full, and rethrowing lets EXPECT_THROW see
                // the exception.
                EXPECT_STREQ(e.what(), "rho 1 is outside 0 to 1 (0 or more, below 1)");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_THROW(CheckTurnParameter(TurnModel::VonMises, -0.5), std::invalid_argument);
    EXPECT_THROW(CheckTurnParameter(TurnModel::WrappedNormal, std::nan("")), std::invalid_argument);
    EXPECT_THROW(CheckStepLengths({StepModel::Gamma, 0}), std::invalid_argument);
    EXPECT_THROW(CheckStepLengths({StepModel::Lognormal, -1}), std::invalid_argument);
    EXPECT_NO_THROW(CheckStepLengths({StepModel::Weibull, 0.3}));
    EXPECT_EQ(StepModelNamed("gamma"), StepModel::Gamma);
    EXPECT_EQ(TurnModelNamed("wrapped-cauchy"), TurnModel::WrappedCauchy);
    // The spelling "von-mises" is not accepted as a name.
    EXPECT_EQ(TurnModelNamed("von-mises"), std::nullopt);
}

// Every step model under every turning model and rule: the engine's mean square meets the theory
// within four standard errors, taken from the spread of 32 blocks of 256 tracks of 40 legs.
using Combination = std::tuple<TurnAlgorithm, StepLengths, std::pair<TurnModel, double>>;

class ModelTheoryTest : public testing::TestWithParam<Combination> {};

TEST_P(ModelTheoryTest, TheMeanSquareMeetsTheTheory) {
    const auto& [algo, steps, turn] = GetParam();
    RunParameters p;
    p.Algo = algo;
    p.Speed = 0.5f;
    p.TurnInt = 90;
    p.Compass = 200;
    // 3600 s at one turn per 90 s gives 40 legs, and 0.5 m/s times 90 s gives 45 m per leg.
    p.SoakHrs = 1;  // 40 legs of 45 m on average
    // Only the uniform model takes its range through the run parameters, truncated to an integer.
    // The other models pass their parameter through CellModels instead.
    p.TurnRange = turn.first == TurnModel::Uniform ? static_cast<std::int32_t>(turn.second) : 0;
    // 32 blocks of 256 tracks, matching the blocks whose spread gives the standard error.
    p.NofTrials = 32 * 256;
    const CellModels models{steps, turn.first, turn.first == TurnModel::Uniform ? 0 : turn.second};
    const StudyCell cell = MakeStudyCell(p, 11, models);
    const MeanSquare engine = BlockMeanSquare(cell);
    const TurnMoments turns = turn.first == TurnModel::Uniform
                                  ? UniformTurnMoments(p.TurnRange)
                                  : ContinuousTurnMoments(turn.first, turn.second);
    const long double theory =
        ExpectedSquaredDisplacement(algo, 40, StepMomentsOf(steps, 45), turns);
    EXPECT_NEAR(static_cast<double>(engine.mean), static_cast<double>(theory),
                static_cast<double>(4 * engine.standardError))
        << "standard error " << static_cast<double>(engine.standardError);
}

std::string CombinationName(const testing::TestParamInfo<Combination>& info) {
    const auto& [algo, steps, turn] = info.param;
    std::string name = std::string(AlgorithmName(algo)) + "_" + StepLengthsText(steps) + "_" +
                       TurnModelName(turn.first);
    for (char& ch : name) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'.
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

// 3 rules times 7 step models times 4 turn models gives 84 cells.
INSTANTIATE_TEST_SUITE_P(
    Combinations, ModelTheoryTest,
    testing::Combine(
        testing::Values(TurnAlgorithm::RandomTurn, TurnAlgorithm::AheadBias,
                        TurnAlgorithm::DirectionalBias),
        testing::Values(StepLengths{StepModel::Fixed, 0}, StepLengths{StepModel::Exponential, 0},
                        StepLengths{StepModel::Gamma, 0.5}, StepLengths{StepModel::Gamma, 3},
                        StepLengths{StepModel::Weibull, 0.7}, StepLengths{StepModel::Weibull, 2.2},
                        StepLengths{StepModel::Lognormal, 0.8}),
        testing::Values(std::pair{TurnModel::Uniform, 30.0}, std::pair{TurnModel::VonMises, 2.0},
                        std::pair{TurnModel::WrappedCauchy, 0.6},
                        std::pair{TurnModel::WrappedNormal, 0.9})),
    CombinationName);

}  // namespace
}  // namespace ostrane::study
