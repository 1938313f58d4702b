// The window's leg kernel: every leg of every track of the Run. It gives the positions that the
// extended-precision computation gives, bit for bit:
//   x' = sin(heading) x leg length + x, y' = cos(heading) x leg length + y,
// product and sum rounded to extended, the result stored as single; and it gets there fast by
// computing in double with a proven error bound, falling back to extended where the bound cannot
// decide the rounding to single.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fast_sincos.h"
#include "float_checks.h"
#include "heading_rules.h"
#include "random_source.h"
#include "run_parameters.h"
#include "sin_cos.h"

namespace ostrane {

// What a cell fixes for the legs of all its tracks.
struct LegPlan {
    TurnAlgorithm algo = TurnAlgorithm::RandomTurn;
    std::int32_t legCount = 0;   // legs per track
    float legLength = 0;         // metres
    float origin = 0;            // every track starts at (origin, origin): TotalDist, metres
    float biasAngle = 0;         // radians
    std::int32_t turnRange = 0;  // percent of a half turn
};

// How many legs the kernel swam, and how many of them took the extended path.
struct KernelCounts {
    std::int64_t legs = 0;
    std::int64_t exactLegs = 0;
};

// The sine and cosine of every heading a table rule can take, in extended as fsincos gives them and
// rounded to double for the fast path.
struct HeadingTable {
    std::vector<long double> sine;
    std::vector<long double> cosine;
    // Sine and cosine side by side, so that a leg's pair shares one cache line.
    std::vector<double> sineCosineDouble;

    void Add(float heading);
};

// The 6283 headings of RandomTurn, built once.
const HeadingTable& RandomTurnTable();

// Draws from the program's RandomSource in the order the sweep defines: a turn is r below the turn
// range, then the side. A source that answers outside its bound is a fault of the source.
class SerialDraws {
public:
    explicit SerialDraws(RandomSource& random) : random_(random) {}
    std::int32_t Below(std::int32_t n) {
        const std::int32_t d = random_.RandomBelow(n);
        if (d < 0 || d >= std::max(n, 1)) [[unlikely]] {
            throw std::out_of_range("the random source drew outside its bound");
        }
        return d;
    }
    // 2r + s for r below turnRange and the side s, as the rules' tables are indexed.
    std::int32_t TurnIndex(std::int32_t turnRange) {
        const std::int32_t r = Below(turnRange);
        return 2 * r + Below(2);
    }

    // count draws, one after another, into out[0 .. count).
    void DrawBelow(std::int32_t n, std::int32_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = Below(n);
        }
    }
    void DrawTurns(std::int32_t turnRange, std::int32_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = TurnIndex(turnRange);
        }
    }

private:
    RandomSource& random_;
};

class LegKernel {
public:
    // Legs swum per step: their headings are drawn, then their sines and cosines formed together,
    // then the track moves. A multiple of kSinCosBatch.
    static constexpr std::size_t kChunkLegs = 32;

    explicit LegKernel(const LegPlan& plan);

    // Swims a track from initialHeading on the draws of `draws` and returns its net
    // displacement. Within a chunk all headings are drawn before the track moves; onLeg(x, y)
    // follows each leg, and a failure (a store that overflows) comes after the onLeg calls of the
    // legs before it. Draws has DrawBelow(n, out, count) and DrawTurns(turnRange, out, count), as
    // SerialDraws.
    template <typename Draws, typename OnLeg>
    [[gnu::always_inline]] inline long double Swim(float initialHeading, Draws& draws,
                                                   OnLeg&& onLeg, KernelCounts& counts) const {
        switch (plan_.algo) {
            case TurnAlgorithm::RandomTurn:
                return SwimBy<TurnAlgorithm::RandomTurn>(initialHeading, draws, onLeg, counts);
            case TurnAlgorithm::AheadBias:
                return SwimBy<TurnAlgorithm::AheadBias>(initialHeading, draws, onLeg, counts);
            case TurnAlgorithm::DirectionalBias:
                break;
        }
        return SwimBy<TurnAlgorithm::DirectionalBias>(initialHeading, draws, onLeg, counts);
    }

private:
    template <TurnAlgorithm Algo, typename Draws, typename OnLeg>
    [[gnu::always_inline]] inline long double SwimBy(float initialHeading, Draws& draws,
                                                     OnLeg& onLeg, KernelCounts& counts) const;

    // The ahead bias: the headings of a chunk's legs, each turned from the one before.
    [[gnu::always_inline]] inline void TurnChunk(float& heading, const std::int32_t* indices,
                                                 std::size_t legs, float* headings) const;

    // The leg from (x, y) at the heading of entry `index` of `table` (a table rule) or at
    // `heading` with its double sine and cosine (the ahead bias); the extended path where double
    // cannot decide.
    template <TurnAlgorithm Algo>
    [[gnu::always_inline]] inline void Leg(const HeadingTable& table, std::int32_t index,
                                           float heading, double sine, double cosine, float& x,
                                           float& y, KernelCounts& counts) const;

    const HeadingTable& Table() const {
        return plan_.algo == TurnAlgorithm::RandomTurn ? RandomTurnTable() : directional_;
    }

    LegPlan plan_;
    std::vector<long double> turns_;   // AheadBias and DirectionalBias, by 2r + s
    std::vector<double> turnsDouble_;  // the same rounded to double
    HeadingTable directional_;         // DirectionalBias: bias angle + each turn
};

// Headings beyond this take the extended path (see below).
inline constexpr float kLargestFastHeading = 0x1p20f;

// The double-precision step and why it may be trusted.
//
// Let h be the stored heading, L the leg length and x the position (singles, so exact in double and
// in extended), and u = sin(h) L + x exactly. The extended path gives v8 = ext(ext(s8 L) + x), the
// fast path v = dbl(dbl(sd L) + x), and the stored result is the single nearest each.
//   s8: for a table rule, the table's fsincos value itself, and sd is s8 rounded to double:
//       |sd - s8| <= 2^-53 |s8|. For AheadBias, fsincos of h: its argument reduction uses a
//       66-bit pi, within 2^-66 of pi, so reducing by k ~ |h| / (pi/2) quarter turns errs by at
//       most (|h| + 2) 2^-67, and the polynomial adds about an ulp of extended (2^-63 for values
//       up to 1): |s8 - sin h| <= 2^-61 + |h| 2^-64 with margin. sd is SLEEF's sincos, within
//       1.0 ulp of double: |sd - sin h| <= 2^-52 (|sin h| <= 1, plus DBL_MIN near 0).
//   Roundings: ext(s8 L) and the sum in extended err by 2^-64 L and 2^-64 |v8|; dbl(sd L) and the
//       sum in double by 2^-53 L and 2^-53 |v|.
// So |v8 - v| <= L (2^-52 + 2^-53 + 2^-61 + 2^-63 + |h| 2^-64) + |v| (2^-53 + 2^-63) + tiny
//             <= 2^-50 (L + |v|) + L |h| 2^-64 (the |h| term for AheadBias only).
// E = 2^-49 (L + |v|) + L |h| 2^-63 is twice that. Both v8 and v lie in [v - E/2, v + E/2].
// Rounding to single is monotonic, so if v - E and v + E, computed in double (off by at most
// 2^-53 (|v| + E) < E/2 each), round to the same finite single, then v8 rounds to it too.
// Otherwise the extended path decides; it also takes headings beyond 2^20 radians, where the
// reduction bound stops being worth having, and any store that overflows, which it reports.
//
// headingTerm is L |h| 2^-63, or 0 for a table rule. Returns false where the bound cannot decide.
inline bool Advance(double t, double legLength, double c, double headingTerm, float& next) {
    const double v = t * legLength + c;
    const double e = 0x1p-49 * (legLength + std::fabs(v)) + headingTerm;
    const float below = static_cast<float>(v - e);
    const float above = static_cast<float>(v + e);
    next = below;
    // Without a branch, so that lanes side by side make one vector loop.
    return (below == above) & (std::fabs(below) <= FLT_MAX);
}

// The ahead-bias turn in double: next is the single nearest ext(h + t) for the stored heading h
// and the extended turn t, given here as turn, t rounded to double; then, above 2 pi, the single
// nearest ext(that - 2 pi). Returns false where double cannot decide, for the extended path.
//   v = dbl(h + turn) errs from h + t by at most 2^-53 |t| + 2^-53 |v|, and ext(h + t) by
//   2^-64 |h + t|: both lie within 2^-52 (|t| + |v|) of v, and E = 2^-51 (|t| + |v|) is twice
//   that, so as for the legs the rounding is decided when v - E and v + E round alike.
//   w = dbl(turned - dbl(2 pi)) errs from turned - 2 pi by 2^-53 (2 pi) + 2^-53 |w|, and
//   ext(turned - 2 pi) by 2^-64 |w|: E = 2^-51 (2 pi + |w|) is again twice the bound.
//   The singles next to 2 pi lie more than 1e-7 from it, so comparing with 2 pi in double or in
//   extended agrees.
// Without a branch, so that lanes side by side make one vector loop.
inline bool AheadBiasTurn(float heading, double turn, float& next) {
    constexpr double kTwoPiDouble = static_cast<double>(kTwoPi);
    const double v = static_cast<double>(heading) + turn;
    const double e = 0x1p-51 * (std::fabs(turn) + std::fabs(v));
    const float turned = static_cast<float>(v - e);
    int decided = (turned == static_cast<float>(v + e)) & (std::fabs(turned) <= FLT_MAX);
    const double w = static_cast<double>(turned) - kTwoPiDouble;
    const double e2 = 0x1p-51 * (kTwoPiDouble + std::fabs(w));
    const float reduced = static_cast<float>(w - e2);
    const int above = turned > kTwoPiDouble;
    decided &= (above ^ 1) | (reduced == static_cast<float>(w + e2));
    next = above ? reduced : turned;
    return decided != 0;
}

template <TurnAlgorithm Algo, typename Draws, typename OnLeg>
inline long double LegKernel::SwimBy(float initialHeading, Draws& draws, OnLeg& onLeg,
                                     KernelCounts& counts) const {
    static_assert(kChunkLegs % kSinCosBatch == 0);
    constexpr bool kAhead = Algo == TurnAlgorithm::AheadBias;
    alignas(64) std::int32_t indices[kChunkLegs];
    alignas(64) float headings[kChunkLegs] = {};
    alignas(64) double sines[kAhead ? kChunkLegs : 1];
    alignas(64) double cosines[kAhead ? kChunkLegs : 1];
    const HeadingTable& table = Table();
    float heading = initialHeading;
    float x = plan_.origin;
    float y = plan_.origin;
    for (std::int32_t done = 0; done < plan_.legCount;) {
        const std::size_t legs =
            std::min<std::size_t>(kChunkLegs, static_cast<std::size_t>(plan_.legCount - done));
        if constexpr (Algo == TurnAlgorithm::RandomTurn) {
            draws.DrawBelow(kRandomHeadings, indices, legs);
        } else {
            draws.DrawTurns(plan_.turnRange, indices, legs);
        }
        if constexpr (kAhead) {
            TurnChunk(heading, indices, legs, headings);
            SinCosDoubles(headings, sines, cosines,
                          (legs + kSinCosBatch - 1) / kSinCosBatch * kSinCosBatch);
        }
        for (std::size_t leg = 0; leg < legs; ++leg) {
            Leg<Algo>(table, indices[leg], headings[leg], kAhead ? sines[leg] : 0,
                      kAhead ? cosines[leg] : 0, x, y, counts);
            onLeg(x, y);
        }
        counts.legs += static_cast<std::int64_t>(legs);
        done += static_cast<std::int32_t>(legs);
    }
    const long double dx = static_cast<long double>(x) - plan_.origin;
    const long double dy = static_cast<long double>(y) - plan_.origin;
    return std::sqrt(dx * dx + dy * dy);
}

inline void LegKernel::TurnChunk(float& heading, const std::int32_t* indices, std::size_t legs,
                                 float* headings) const {
    for (std::size_t leg = 0; leg < legs; ++leg) {
        const std::size_t index = static_cast<std::size_t>(indices[leg]);
        float next;
        if (!AheadBiasTurn(heading, turnsDouble_[index], next)) [[unlikely]] {
            next = AheadBiasHeading(heading, turns_[index]);
        }
        heading = next;
        headings[leg] = next;
    }
}

template <TurnAlgorithm Algo>
inline void LegKernel::Leg(const HeadingTable& table, std::int32_t index, float heading,
                           double sine, double cosine, float& x, float& y,
                           KernelCounts& counts) const {
    constexpr bool kAhead = Algo == TurnAlgorithm::AheadBias;
    const double length = plan_.legLength;
    double headingTerm = 0;
    bool decided = true;
    if constexpr (kAhead) {
        headingTerm = length * 0x1p-63 * std::fabs(heading);
        decided = std::fabs(heading) <= kLargestFastHeading;
    } else {
        const double* const pairs = table.sineCosineDouble.data();
        sine = pairs[2 * static_cast<std::size_t>(index)];
        cosine = pairs[2 * static_cast<std::size_t>(index) + 1];
    }
    float nextX;
    float nextY;
    // Both computed, without a branch between them, as the fast path always is.
    decided &= Advance(sine, length, x, headingTerm, nextX);
    decided &= Advance(cosine, length, y, headingTerm, nextY);
    if (!decided) [[unlikely]] {
        ++counts.exactLegs;
        long double exactSine;
        long double exactCosine;
        if constexpr (kAhead) {
            const SineCosine sc = SinCos(heading);
            exactSine = sc.sine;
            exactCosine = sc.cosine;
        } else {
            exactSine = table.sine[static_cast<std::size_t>(index)];
            exactCosine = table.cosine[static_cast<std::size_t>(index)];
        }
        nextX = StoreSingle(exactSine * plan_.legLength + x);
        nextY = StoreSingle(exactCosine * plan_.legLength + y);
    }
    x = nextX;
    y = nextY;
}

}  // namespace ostrane
