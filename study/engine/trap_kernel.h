// The trap's kernel: animals that start around a trap swim the cell's walk until they are caught,
// until the trap lies beyond the path they have left, or until the longest soak ends.
//
// An animal swims the legs of the displacement study's track of the same trial, from the same
// draws (walk_kernel.h), wherever no attraction acts: the same headings, the same steps and the
// same positions, summed in the same chunks of 32 legs with their rounding errors carried. Each
// leg is tested as a segment: the animal is caught where any point of the leg, its ends included,
// lies within the trap's radius of its centre, computed in double from the position and the unit
// heading, so a long leg that passes through the trap is caught however far its ends lie. A
// caught animal stays caught. Within the attraction radius the animal heads for the trap by the
// directional rule, the bias being its bearing to the trap at the start of the leg, turned by the
// cell's turn for that leg (the random rule has none and heads straight for it); the ahead bias
// turns on from that heading afterwards.
//
// Tracks stop early, which is what makes far rings cheap: a caught animal, and under fixed steps
// an animal whose distance to the trap, less the radius, exceeds the path it has left (the reach
// test; checked every 32 legs, and at the start). A lane whose animal stops takes the next animal
// of the block, so the lanes stay full.
//
// A walk that switches behavioural states swims each animal's states as its displacement track
// does: each lane carries its own animal's state from chunk to chunk, an animal's first leg takes
// the chain's first distribution, and the rows of a chunk past a lane's last leg are left undrawn,
// so that none of its draws depends on the lanes beside it. The reach test takes the longest step
// of any state, and is off where any state's steps are sampled.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "study/draws/animal_starts.h"
#include "study/draws/leg_samplers.h"
#include "study/draws/track_draws.h"
#include "study/draws/word_uniforms.h"
#include "study/engine/study_cell.h"
#include "study/engine/walk_kernel.h"

namespace ostrane::study {

// An animal that is never caught.
inline constexpr std::int32_t kNeverCaught = std::numeric_limits<std::int32_t>::max();

// What a trap and a ring about it fix for the animals swum towards it.
struct TrapPlan {
    double trapRadius = 1;        // metres
    double attractionRadius = 0;  // metres; 0 for none
    double ringInner = 1;         // the animals start from ringInner to ringOuter metres from the
    double ringOuter = 2;         // trap's centre, uniformly over the ring's area
};

// What became of an animal.
struct AnimalFate {
    std::int32_t caughtInLeg = kNeverCaught;  // legs count from 1
    std::int32_t legsSwum = 0;
    std::int32_t legsSkipped = 0;  // left unswum by the reach test
};

class TrapKernel {
public:
    // The walk is the cell's at its longest soak time.
    TrapKernel(const WalkKernel& walk, const TrapPlan& trap);

    const WalkPlan& Walk() const { return walk_.Plan(); }
    const TrapPlan& Trap() const { return trap_; }
    // Whether tracks stop once the trap is out of their reach: under fixed steps (in every state).
    bool ReachTest() const { return longestLeg_.has_value(); }

    // Most animals swum in one call.
    static constexpr std::size_t kMostAnimals = 256;

    // Swims the animals firstTrial .. firstTrial + count - 1 (count at most kMostAnimals) of the
    // cell of `key`, and calls onAnimal(i, fate) for animal firstTrial + i, in no set order. A
    // raised halt throws StudyInterrupted. Always inlined, so that a caller built for a wider
    // vector unit builds the kernel for it too.
    template <VectorWidth Width, typename OnAnimal>
    [[gnu::always_inline]] inline void Swim(const StreamKey& key, std::uint64_t firstTrial,
                                            std::size_t count, const Halt& halt,
                                            OnAnimal&& onAnimal) const {
        const bool switching = walk_.chain_.has_value();
        const bool sampledTurns = walk_.turns_.has_value() || switching;
        const bool sampledSteps = walk_.steps_.has_value() || switching;
        const bool attract = trap_.attractionRadius > 0;
        switch (walk_.Plan().algo) {
            case TurnAlgorithm::RandomTurn:
                return ByAttraction<TurnAlgorithm::RandomTurn, false, Width>(
                    sampledSteps, attract, key, firstTrial, count, halt, onAnimal);
            case TurnAlgorithm::AheadBias:
                return sampledTurns
                           ? ByAttraction<TurnAlgorithm::AheadBias, true, Width>(
                                 sampledSteps, attract, key, firstTrial, count, halt, onAnimal)
                           : ByAttraction<TurnAlgorithm::AheadBias, false, Width>(
                                 sampledSteps, attract, key, firstTrial, count, halt, onAnimal);
            case TurnAlgorithm::DirectionalBias:
                return sampledTurns
                           ? ByAttraction<TurnAlgorithm::DirectionalBias, true, Width>(
                                 sampledSteps, attract, key, firstTrial, count, halt, onAnimal)
                           : ByAttraction<TurnAlgorithm::DirectionalBias, false, Width>(
                                 sampledSteps, attract, key, firstTrial, count, halt, onAnimal);
        }
    }

private:
    static constexpr std::size_t kLanes = TrackDraws::kSideBySide;
    static constexpr std::size_t kChunk = WalkKernel::kChunkLegs;

    template <TurnAlgorithm Algo, bool SampledTurns, VectorWidth Width, typename OnAnimal>
    [[gnu::always_inline]] inline void ByAttraction(bool sampledSteps, bool attract,
                                                    const StreamKey& key, std::uint64_t firstTrial,
                                                    std::size_t count, const Halt& halt,
                                                    OnAnimal& onAnimal) const {
        if (attract) {
            return sampledSteps ? SwimBy<Algo, SampledTurns, true, true, Width>(
                                      key, firstTrial, count, halt, onAnimal)
                                : SwimBy<Algo, SampledTurns, false, true, Width>(
                                      key, firstTrial, count, halt, onAnimal);
        }
        return sampledSteps ? SwimBy<Algo, SampledTurns, true, false, Width>(key, firstTrial, count,
                                                                             halt, onAnimal)
                            : SwimBy<Algo, SampledTurns, false, false, Width>(
                                  key, firstTrial, count, halt, onAnimal);
    }

    template <TurnAlgorithm Algo, bool SampledTurns, bool SampledSteps, bool Attract,
              VectorWidth Width, typename OnAnimal>
    [[gnu::always_inline]] inline void SwimBy(const StreamKey& key, std::uint64_t firstTrial,
                                              std::size_t count, const Halt& halt,
                                              OnAnimal& onAnimal) const;

    // Legs of a chunk whose span is decided at once.
    static constexpr std::int32_t kSpan = 8;

    // Whether any lane with legs to swim in rows first to end - 1 of the chunk might come within
    // the trap's radius, or its attraction radius, of its centre in them: from (wx, wy) away, with
    // at most the span's path to swim (its legs, or its rows of sampled steps: a lane whose track
    // ends within the span swims fewer, which only makes the answer yes more often). Most spans of
    // most animals lie far from the trap, and are swum without its tests. (The rows are summed
    // whole: GCC 12 builds a sum of only a lane's first legsLeft rows wrongly for AVX2 and
    // AVX-512.)
    template <bool SampledSteps>
    [[gnu::always_inline]] inline bool NearTrap(std::int32_t first, std::int32_t end,
                                                const std::int32_t* legsLeft, const double* wx,
                                                const double* wy, const double* stepLengths) const {
        const double reach = std::max(trap_.trapRadius, trap_.attractionRadius);
        alignas(64) double path[kLanes];
        std::fill_n(path, kLanes, SampledSteps ? 0.0 : (end - first) * Walk().legLength);
        if constexpr (SampledSteps) {
            for (auto leg = static_cast<std::size_t>(first); leg < static_cast<std::size_t>(end);
                 ++leg) {
                for (std::size_t lane = 0; lane < kLanes; ++lane) {
                    path[lane] += stepLengths[leg * kLanes + lane];
                }
            }
        }
        bool near = false;
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const double within = path[lane] + reach;
            near |= (legsLeft[lane] > first) &
                    (wx[lane] * wx[lane] + wy[lane] * wy[lane] <= within * within * (1 + 1e-9));
        }
        return near;
    }

    // Whether an animal `distanceSquared` from the trap's centre cannot reach it with `path`
    // metres left. A margin far above the rounding of either side keeps every animal that could.
    bool OutOfReach(double distanceSquared, double path) const {
        const double reach = path + trap_.trapRadius;
        return distanceSquared > reach * reach * (1 + 1e-9);
    }

    WalkKernel walk_;
    TrapPlan trap_;
    std::optional<double> longestLeg_;  // LongestLeg: where the reach test applies
    // A turn of uniform turns by its index 2r + s, as a deviation from the trap's bearing.
    std::vector<SineCosine2> deviations_;
};

template <TurnAlgorithm Algo, bool SampledTurns, bool SampledSteps, bool Attract, VectorWidth Width,
          typename OnAnimal>
inline void TrapKernel::SwimBy(const StreamKey& key, std::uint64_t firstTrial, std::size_t count,
                               const Halt& halt, OnAnimal& onAnimal) const {
    constexpr bool kAhead = Algo == TurnAlgorithm::AheadBias;
    constexpr bool kDeviates = Algo != TurnAlgorithm::RandomTurn;
    constexpr std::size_t kSlots = kChunk * kLanes;
    const WalkPlan& plan = walk_.Plan();
    const std::int32_t legCount = plan.legCount;
    const double length = plan.legLength;
    const double longestLeg = longestLeg_.value_or(0);
    const bool switching = walk_.chain_.has_value();
    const double radiusSquared = trap_.trapRadius * trap_.trapRadius;
    const double attractionSquared = trap_.attractionRadius * trap_.attractionRadius;
    const bool reachTest = ReachTest();
    const std::int64_t drawsEach = DrawsPerTrack(plan);
    const SineCosine2* const table = walk_.LegTable<Algo>();
    const double* const hundredths = HundredthPairs().data();
    const SineCosine2* const deviations = deviations_.data();
    const SineCosine2* const headings = HeadingTable().data();

    // Every animal's start; those that cannot reach the trap, or start within it, are done.
    std::array<AnimalStart, kMostAnimals> starts;
    DrawAnimalStarts(key, firstTrial, count, trap_.ringInner, trap_.ringOuter, starts.data(),
                     Width);
    std::array<std::uint16_t, kMostAnimals> swimmers;
    std::size_t swimmerCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double d2 = starts[i].trapX * starts[i].trapX + starts[i].trapY * starts[i].trapY;
        if (d2 <= radiusSquared) {
            onAnimal(i, AnimalFate{1, 0, 0});
        } else if (reachTest && OutOfReach(d2, legCount * longestLeg)) {
            onAnimal(i, AnimalFate{kNeverCaught, 0, legCount});
        } else {
            swimmers[swimmerCount++] = static_cast<std::uint16_t>(i);
        }
    }

    // The lanes: each swims one animal at a time, from the start of its track. Lanes at and past
    // `lanes` never swim.
    const std::size_t lanes = std::min(kLanes, swimmerCount);
    std::array<TrackDraws, kLanes> draws;
    LaneTracks own;
    alignas(64) std::int32_t animal[kLanes];
    alignas(64) std::int32_t legsDone[kLanes] = {};
    alignas(64) std::int32_t legsLeft[kLanes] = {};  // in this chunk; 0 for a lane without one
    alignas(64) std::int32_t caught[kLanes];
    alignas(64) double x[kLanes] = {};
    alignas(64) double y[kLanes] = {};
    alignas(64) double xError[kLanes] = {};
    alignas(64) double yError[kLanes] = {};
    alignas(64) double trapX[kLanes] = {};
    alignas(64) double trapY[kLanes] = {};
    alignas(64) double startSine[kLanes] = {};
    alignas(64) double startCosine[kLanes];
    alignas(64) std::int32_t turned[kLanes] = {};
    // Each lane's animal's state, from chunk to chunk; the slots of its legs in this chunk.
    alignas(64) std::uint8_t laneStates[kLanes] = {};
    alignas(64) std::uint8_t swum[SampledSteps ? kSlots : 1];
    std::fill_n(animal, kLanes, -1);
    std::fill_n(caught, kLanes, kNeverCaught);
    std::fill_n(startCosine, kLanes, 1.0);

    // The next animals' first draws, made for up to kLanes of them together.
    std::array<TrackDraws, kLanes> reserve;
    std::size_t reserveNext = 0;
    std::size_t reserveEnd = 0;
    std::size_t nextSwimmer = 0;
    const auto take = [&](std::size_t lane) {
        if (nextSwimmer == swimmerCount) {
            animal[lane] = -1;
            return;
        }
        if (reserveNext == reserveEnd) {
            std::uint64_t trials[kLanes];
            reserveEnd = std::min(kLanes, swimmerCount - nextSwimmer);
            for (std::size_t k = 0; k < reserveEnd; ++k) {
                trials[k] = firstTrial + swimmers[nextSwimmer + k];
            }
            TrackDraws::StartTracks(key, trials, reserveEnd, drawsEach, reserve.data());
            reserveNext = 0;
        }
        const std::size_t i = swimmers[nextSwimmer++];
        draws[lane] = reserve[reserveNext++];
        animal[lane] = static_cast<std::int32_t>(i);
        own.trials[lane] = firstTrial + i;
        legsDone[lane] = 0;
        caught[lane] = kNeverCaught;
        x[lane] = y[lane] = xError[lane] = yError[lane] = 0;
        trapX[lane] = starts[i].trapX;
        trapY[lane] = starts[i].trapY;
        turned[lane] = 0;
        // The initial heading, drawn as the walk kernel draws it.
        const std::int32_t d = draws[lane].Below(kHeadingDraws);
        startSine[lane] = headings[d].sine;
        startCosine[lane] = headings[d].cosine;
    };
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        take(lane);
    }

    alignas(64) std::int32_t indices[kSlots] = {};
    alignas(64) double stepLengths[SampledSteps ? kSlots : 1];
    alignas(64) double turnCosines[SampledTurns ? kSlots : 1];
    alignas(64) double turnSines[SampledTurns ? kSlots : 1];
    for (;;) {
        std::int32_t rows = 0;
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            legsLeft[lane] =
                animal[lane] < 0 ? 0 : std::min<std::int32_t>(kChunk, legCount - legsDone[lane]);
            own.firstLegs[lane] = static_cast<std::uint32_t>(legsDone[lane]);
            rows = std::max(rows, legsLeft[lane]);
        }
        if (rows == 0) {
            break;
        }
        if (halt.Raised()) {
            throw StudyInterrupted();
        }
        ChunkSlots chunk{firstTrial, lanes, 0, static_cast<std::size_t>(rows), &own};
        if constexpr (SampledSteps) {
            if (switching) {
                for (std::size_t slot = 0; slot < static_cast<std::size_t>(rows) * kLanes; ++slot) {
                    swum[slot] = static_cast<std::int32_t>(slot / kLanes) < legsLeft[slot % kLanes];
                }
                chunk.wanted = swum;
            }
        }
        walk_.DrawChunk<Algo, SampledTurns, SampledSteps, Width>(
            key, chunk, draws.data(), indices, stepLengths, turnCosines, turnSines, laneStates);
        // The chunk's legs in spans of kSpan. Where no lane can come near the trap in a span, it is
        // swum without the trap's tests; otherwise each leg is tested as a segment, with the
        // trap's centre from the leg's start carried from leg to leg within the span (so off by a
        // few ulps of the distance at most) from the position summed with its error. The first
        // leg of the chunk that catches is kept as a real, so that the lanes' loop holds doubles
        // alone.
        alignas(64) double wx[kLanes];
        alignas(64) double wy[kLanes];
        alignas(64) double firstHit[kLanes];
        alignas(64) double chunkX[kLanes] = {};
        alignas(64) double chunkY[kLanes] = {};
        constexpr double kNoHit = kChunk;
        std::fill_n(firstHit, kLanes, kNoHit);
        const auto legsAlone = [&](std::int32_t from, std::int32_t to) {
            for (auto leg = static_cast<std::size_t>(from); leg < static_cast<std::size_t>(to);
                 ++leg) {
                const std::size_t first = leg * kLanes;
                for (std::size_t lane = 0; lane < kLanes; ++lane) {
                    double sine;
                    double cosine;
                    walk_.LegHeading<Algo, SampledTurns>(
                        table, hundredths, first + lane, indices, turnCosines, turnSines,
                        startSine[lane], startCosine[lane], turned[lane], sine, cosine);
                    const double step = SampledSteps ? stepLengths[first + lane] : length;
                    chunkX[lane] += sine * step;
                    chunkY[lane] += cosine * step;
                }
            }
        };
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            wx[lane] = (trapX[lane] - x[lane]) - xError[lane];
            wy[lane] = (trapY[lane] - y[lane]) - yError[lane];
        }
        // The whole chunk at once where it can, in the walk kernel's own loop; else span by span.
        const bool farChunk = !NearTrap<SampledSteps>(0, rows, legsLeft, wx, wy, stepLengths);
        if (farChunk) {
            legsAlone(0, rows);
        }
        for (std::int32_t span = 0; span < rows && !farChunk; span += kSpan) {
            const std::int32_t spanEnd = std::min(rows, span + kSpan);
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                wx[lane] = ((trapX[lane] - x[lane]) - xError[lane]) - chunkX[lane];
                wy[lane] = ((trapY[lane] - y[lane]) - yError[lane]) - chunkY[lane];
            }
            if (!NearTrap<SampledSteps>(span, spanEnd, legsLeft, wx, wy, stepLengths)) {
                legsAlone(span, spanEnd);
                continue;
            }
            for (std::size_t leg = static_cast<std::size_t>(span);
                 leg < static_cast<std::size_t>(spanEnd); ++leg) {
                const std::size_t first = leg * kLanes;
                const double legHere = static_cast<double>(leg);
                for (std::size_t lane = 0; lane < kLanes; ++lane) {
                    const std::size_t slot = first + lane;
                    double sine;
                    double cosine;
                    walk_.LegHeading<Algo, SampledTurns>(
                        table, hundredths, slot, indices, turnCosines, turnSines, startSine[lane],
                        startCosine[lane], turned[lane], sine, cosine);
                    if constexpr (Attract) {
                        const double d2 = wx[lane] * wx[lane] + wy[lane] * wy[lane];
                        const bool attracted = (d2 <= attractionSquared) & (d2 > 0);
                        // Of a sum of squares, so that the compiler needs no branch for a negative
                        // root; at d2 = 0 the bearing is not taken.
                        const double norm = std::sqrt(d2);
                        const double bearingSine = wx[lane] / norm;
                        const double bearingCosine = wy[lane] / norm;
                        double c = 1;
                        double s = 0;
                        if constexpr (SampledTurns) {
                            c = turnCosines[slot];
                            s = turnSines[slot];
                        } else if constexpr (kDeviates) {
                            const SineCosine2 deviation = deviations[indices[slot]];
                            c = deviation.cosine;
                            s = deviation.sine;
                        }
                        sine = Select(attracted, bearingSine * c + bearingCosine * s, sine);
                        cosine = Select(attracted, bearingCosine * c - bearingSine * s, cosine);
                        if constexpr (kAhead) {
                            startSine[lane] = Select(attracted, sine, startSine[lane]);
                            startCosine[lane] = Select(attracted, cosine, startCosine[lane]);
                            turned[lane] = attracted ? 0 : turned[lane];
                        }
                    }
                    const double step = SampledSteps ? stepLengths[slot] : length;
                    const double dx = sine * step;
                    const double dy = cosine * step;
                    // The point of the leg nearest the centre lies `along` from its start,
                    // clamped to the leg, and the square of its distance is across^2 plus the
                    // square of what the clamp took off.
                    const double along = wx[lane] * sine + wy[lane] * cosine;
                    const double across = wx[lane] * cosine - wy[lane] * sine;
                    const double beyond = along - std::min(std::max(along, 0.0), step);
                    const bool hit = across * across + beyond * beyond <= radiusSquared;
                    const double ex = wx[lane] - dx;
                    const double ey = wy[lane] - dy;
                    firstHit[lane] = std::min(firstHit[lane], Select(hit, legHere, kNoHit));
                    wx[lane] = ex;
                    wy[lane] = ey;
                    chunkX[lane] += dx;
                    chunkY[lane] += dy;
                }
            }
        }
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const auto hitLeg = static_cast<std::int32_t>(firstHit[lane]);
            caught[lane] = hitLeg < legsLeft[lane] ? legsDone[lane] + hitLeg + 1 : kNeverCaught;
        }
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            x[lane] = AddCarrying(x[lane], chunkX[lane], xError[lane]);
            y[lane] = AddCarrying(y[lane], chunkY[lane], yError[lane]);
            legsDone[lane] += legsLeft[lane];
        }
        if constexpr (SampledTurns && kAhead) {
            WalkKernel::Renormalise<kLanes>(startSine, startCosine);
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            if (animal[lane] < 0) {
                continue;
            }
            const auto i = static_cast<std::size_t>(animal[lane]);
            if (caught[lane] != kNeverCaught) {
                onAnimal(i, AnimalFate{caught[lane], caught[lane], 0});
            } else if (legsDone[lane] == legCount) {
                onAnimal(i, AnimalFate{kNeverCaught, legCount, 0});
            } else {
                const double ex = (trapX[lane] - x[lane]) - xError[lane];
                const double ey = (trapY[lane] - y[lane]) - yError[lane];
                if (!reachTest ||
                    !OutOfReach(ex * ex + ey * ey, (legCount - legsDone[lane]) * longestLeg)) {
                    continue;
                }
                onAnimal(i, AnimalFate{kNeverCaught, legsDone[lane], legCount - legsDone[lane]});
            }
            take(lane);
        }
    }
}

}  // namespace ostrane::study
