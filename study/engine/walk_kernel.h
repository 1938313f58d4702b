// The study's leg kernel: the tracks of a cell, many side by side, in double precision.
//
// Positions are summed with their rounding errors carried beside them (TwoSum), so a track's
// position is right to a few units in the last place of double however many legs it swims; a
// single-precision position drifts by about n 2^-24 of the path after n legs. Under uniform turns
// headings are exact: every heading a rule can take has its sine and cosine in a table made once,
// and the ahead bias keeps its heading as the initial one plus a whole number of hundredths of a
// half turn, turned by the angle-sum formulas. Continuous turns arrive as the cosine and sine of
// the turn, and the ahead bias turns its direction by them, brought back to unit length after
// every chunk of legs. Every operation is the same at every vector width, so the results do not
// depend on the width, the number of threads or the machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "study/draws/leg_samplers.h"
#include "study/draws/state_chain.h"
#include "study/draws/track_draws.h"
#include "study/models/behavioural_states.h"
#include "study/models/movement_models.h"
#include "study/models/window_walk.h"

namespace ostrane::study {

// What a cell fixes for the legs of all its tracks.
struct WalkPlan {
    TurnAlgorithm algo = TurnAlgorithm::RandomTurn;
    std::int32_t legCount = 0;   // legs per track
    double legLength = 0;        // metres: turn interval x speed, exact in double
    std::int32_t turnRange = 0;  // percent of a half turn
    std::int32_t compass = 0;    // bias direction, whole degrees from the +y axis towards +x
    StepLengths steps;           // with mean legLength
    TurnModel turns = TurnModel::Uniform;
    double turnParameter = 0;  // kappa, rho or sigma of a continuous turning model
    // A walk that switches between two or more behavioural states (null for none): each leg's
    // steps and turns are its state's, and the fields above but the rule, legs and bias unused.
    std::shared_ptr<const StateModel> states;
};

// The random rule's headings d / 1000 radians for d below this.
inline constexpr std::int32_t kHeadingDraws = 6283;

// The draws a track of the plan takes from its main stream: its initial heading, then each leg's
// heading or uniform turn.
std::int64_t DrawsPerTrack(const WalkPlan& plan);

// The longest leg a track of the plan can swim, metres, where its steps are bounded: fixed steps,
// in every state of a walk that switches states. None where any step is sampled.
std::optional<double> LongestLeg(const WalkPlan& plan);

// The sines and cosines of the random rule's headings, made once.
const std::vector<SineCosine2>& HeadingTable();

// The sines and cosines of k hundredths of a half turn, k from 0 to 199, made once.
const std::vector<SineCosine2>& HundredthTable();

// The same as one array, the sine of k at 2k and its cosine at 2k + 1: the lanes gather each from
// one index, which they cannot from a table of pairs.
const std::vector<double>& HundredthPairs();

class TrapKernel;

class WalkKernel {
public:
    // Legs whose draws are made together before the lanes move them.
    static constexpr std::size_t kChunkLegs = 32;

    explicit WalkKernel(const WalkPlan& plan);

    const WalkPlan& Plan() const { return plan_; }

    // Swims `lanes` tracks (lanes <= Lanes) side by side from the origin, lane i on the draws of
    // draws[i], started for this plan as trial firstTrial + i of the cell of `key`; leaves lane
    // i's net displacement in displacements[i]. onLeg(lane, x, y) follows each leg, in leg order
    // for each lane. Always inlined, so that a caller built for a wider vector unit builds the
    // kernel for it too.
    template <std::size_t Lanes, VectorWidth Width, typename OnLeg>
    [[gnu::always_inline]] inline void Swim(const StreamKey& key, std::uint64_t firstTrial,
                                            std::size_t lanes, TrackDraws* draws,
                                            double* displacements, OnLeg&& onLeg) const {
        const Lanes_ at{key, firstTrial, lanes};
        const bool steps = steps_.has_value() || chain_.has_value();
        switch (plan_.algo) {
            case TurnAlgorithm::RandomTurn:
                return steps ? SwimBy<TurnAlgorithm::RandomTurn, false, true, Lanes, Width>(
                                   at, draws, displacements, onLeg)
                             : SwimBy<TurnAlgorithm::RandomTurn, false, false, Lanes, Width>(
                                   at, draws, displacements, onLeg);
            case TurnAlgorithm::AheadBias:
                return SwimByTurns<TurnAlgorithm::AheadBias, Lanes, Width>(at, draws, displacements,
                                                                           onLeg);
            case TurnAlgorithm::DirectionalBias:
                return SwimByTurns<TurnAlgorithm::DirectionalBias, Lanes, Width>(
                    at, draws, displacements, onLeg);
        }
    }

private:
    // The trap's kernel swims the same legs, lane by lane on tracks of their own.
    friend class TrapKernel;

    // The tracks swum side by side.
    struct Lanes_ {
        const StreamKey& key;
        std::uint64_t firstTrial;
        std::size_t lanes;
    };

    template <TurnAlgorithm Algo, std::size_t Lanes, VectorWidth Width, typename OnLeg>
    [[gnu::always_inline]] inline void SwimByTurns(const Lanes_& at, TrackDraws* draws,
                                                   double* displacements, OnLeg& onLeg) const {
        const bool steps = steps_.has_value() || chain_.has_value();
        if (turns_ || chain_) {
            return steps ? SwimBy<Algo, true, true, Lanes, Width>(at, draws, displacements, onLeg)
                         : SwimBy<Algo, true, false, Lanes, Width>(at, draws, displacements, onLeg);
        }
        return steps ? SwimBy<Algo, false, true, Lanes, Width>(at, draws, displacements, onLeg)
                     : SwimBy<Algo, false, false, Lanes, Width>(at, draws, displacements, onLeg);
    }

    template <TurnAlgorithm Algo, bool SampledTurns, bool SampledSteps, std::size_t Lanes,
              VectorWidth Width, typename OnLeg>
    [[gnu::always_inline]] inline void SwimBy(const Lanes_& at, TrackDraws* draws,
                                              double* displacements, OnLeg& onLeg) const;

    // A state's legs: its steps, sampled or of its mean, and its turns, sampled or uniform.
    struct StateLegs {
        std::optional<StepSampler> steps;
        double mean = 0;
        std::optional<TurnSampler> turns;
        std::int32_t turnIndices = 2;  // uniform turns: 2r + s below this
    };

    // The draws of a chunk's legs, in slot leg * kLanes + lane: the sampled step lengths and
    // turns, or the indices of the rule's table. laneStates carries each lane's behavioural
    // state from chunk to chunk where the walk switches states.
    template <TurnAlgorithm Algo, bool SampledTurns, bool SampledSteps, VectorWidth Width>
    [[gnu::always_inline]] inline void DrawChunk(const StreamKey& key, const ChunkSlots& chunk,
                                                 TrackDraws* draws, std::int32_t* indices,
                                                 double* stepLengths, double* turnCosines,
                                                 double* turnSines,
                                                 std::uint8_t* laneStates) const {
        if constexpr (SampledSteps && SampledTurns) {
            if (chain_) {
                return DrawStates(key, chunk, draws, laneStates, stepLengths, turnCosines,
                                  turnSines, Width);
            }
        }
        if constexpr (SampledSteps) {
            steps_->Sample(key, chunk, stepLengths, Width);
        }
        if constexpr (SampledTurns) {
            turns_->Sample(key, chunk, turnCosines, turnSines, Width);
        } else if constexpr (Algo == TurnAlgorithm::RandomTurn) {
            TrackDraws::DrawSideBySide(draws, chunk.lanes, kHeadingDraws, indices, chunk.legs,
                                       Width);
        } else if (plan_.turnRange > 0) {
            TrackDraws::DrawSideBySide(draws, chunk.lanes, 2 * plan_.turnRange, indices, chunk.legs,
                                       Width);
        }
    }

    // A chunk of a walk that switches states: each slot's state by the chain, then each state's
    // steps and turns sampled for its slots alone (ChunkSlots::wanted), so that a leg's draws
    // depend only on its track, leg and state; uniform turns from the track's main stream, one
    // draw for each leg in such a state, as the cosine and sine of the turn. Where the chunk's
    // own `wanted` is given, the slots it leaves out (past a lane's last leg) are not drawn, and
    // swim a step of 0 at no turn, as the lanes without a track do.
    void DrawStates(const StreamKey& key, const ChunkSlots& chunk, TrackDraws* draws,
                    std::uint8_t* laneStates, double* stepLengths, double* turnCosines,
                    double* turnSines, VectorWidth width) const;

    // The heading (sine, cosine) of a lane's leg from its draws in `slot`: the rule's table entry
    // (the random rule, the directional bias), the bias turned by the sampled turn, or the ahead
    // bias's heading turned on from the last (start* and turned are that lane's).
    template <TurnAlgorithm Algo, bool SampledTurns>
    [[gnu::always_inline]] inline void LegHeading(const SineCosine2* table,
                                                  const double* hundredths, std::size_t slot,
                                                  const std::int32_t* indices,
                                                  const double* turnCosines,
                                                  const double* turnSines, double& startSine,
                                                  double& startCosine, std::int32_t& turned,
                                                  double& sine, double& cosine) const {
        if constexpr (SampledTurns && Algo == TurnAlgorithm::AheadBias) {
            const double c = turnCosines[slot];
            const double s = turnSines[slot];
            sine = startSine * c + startCosine * s;
            cosine = startCosine * c - startSine * s;
            startSine = sine;
            startCosine = cosine;
        } else if constexpr (SampledTurns) {
            const double c = turnCosines[slot];
            const double s = turnSines[slot];
            sine = bias_.sine * c + bias_.cosine * s;
            cosine = bias_.cosine * c - bias_.sine * s;
        } else if constexpr (Algo == TurnAlgorithm::AheadBias) {
            // 2r + s turns by r hundredths, to the right for s = 1.
            const std::int32_t index = indices[slot];
            const std::int32_t right = index & 1;
            std::int32_t k = turned + (((index >> 1) ^ (right - 1)) + (1 - right));
            k += k < 0 ? 200 : 0;
            k -= k >= 200 ? 200 : 0;
            turned = k;
            const double turnSine = hundredths[2 * k];
            const double turnCosine = hundredths[2 * k + 1];
            sine = startSine * turnCosine + startCosine * turnSine;
            cosine = startCosine * turnCosine - startSine * turnSine;
        } else {
            const SineCosine2 heading = table[indices[slot]];
            sine = heading.sine;
            cosine = heading.cosine;
        }
    }

    // The table a leg's index reads: the random rule's headings or the directional bias's
    // headings about the bias (the ahead bias turns by HundredthPairs).
    template <TurnAlgorithm Algo>
    const SineCosine2* LegTable() const {
        return Algo == TurnAlgorithm::RandomTurn ? HeadingTable().data() : directional_.data();
    }

    // Each lane's initial heading, drawn as the random rule draws a heading.
    [[gnu::always_inline]] static inline void StartHeadings(TrackDraws* draws, std::size_t lanes,
                                                            double* sine, double* cosine) {
        const SineCosine2* const headings = HeadingTable().data();
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const std::int32_t d = draws[lane].Below(kHeadingDraws);
            sine[lane] = headings[d].sine;
            cosine[lane] = headings[d].cosine;
        }
    }

    // Each lane's distance from the origin, its rounding error carried in at the end.
    [[gnu::always_inline]] static inline void NetDisplacements(std::size_t lanes, const double* x,
                                                               const double* y,
                                                               const double* xError,
                                                               const double* yError,
                                                               double* displacements) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const double dx = x[lane] + xError[lane];
            const double dy = y[lane] + yError[lane];
            displacements[lane] = std::sqrt(dx * dx + dy * dy);
        }
    }

    // Brings each direction (sine, cosine) back to unit length: each turn moves it off 1 by
    // about an ulp.
    template <std::size_t Lanes>
    [[gnu::always_inline]] static inline void Renormalise(double* sine, double* cosine) {
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            const double norm = std::sqrt(sine[lane] * sine[lane] + cosine[lane] * cosine[lane]);
            sine[lane] /= norm;
            cosine[lane] /= norm;
        }
    }

    WalkPlan plan_;
    // The directional bias: bias + each turn, by 2r + s.
    std::vector<SineCosine2> directional_;
    // The bias direction's sine and cosine, for continuous deviations from it.
    SineCosine2 bias_{};
    std::optional<StepSampler> steps_;  // unless the steps are fixed
    std::optional<TurnSampler> turns_;  // for continuous turns of the ahead and directional bias
    // A walk that switches states: the chain and each state's legs.
    std::optional<StateChain> chain_;
    std::vector<StateLegs> stateLegs_;
    std::vector<std::uint8_t> uniformTurns_;  // 1 for a state of uniform turns
    // The bound 2r + s of the uniform states' turns where they share one; 0 where they differ, -1
    // where no state turns uniformly.
    std::int32_t sharedTurnIndices_ = -1;
};

// a + b exactly as the rounded sum plus its rounding error, added to `error` (Knuth's TwoSum,
// which needs no ordering of a and b). Without a branch, so that lanes side by side vectorise.
[[gnu::always_inline]] inline double AddCarrying(double a, double b, double& error) {
    const double sum = a + b;
    const double bPart = sum - a;
    error += (a - (sum - bPart)) + (b - bPart);
    return sum;
}

template <TurnAlgorithm Algo, bool SampledTurns, bool SampledSteps, std::size_t Lanes,
          VectorWidth Width, typename OnLeg>
inline void WalkKernel::SwimBy(const Lanes_& at, TrackDraws* draws, double* displacements,
                               OnLeg& onLeg) const {
    constexpr bool kAhead = Algo == TurnAlgorithm::AheadBias;
    static_assert(Lanes == TrackDraws::kSideBySide && Lanes == ChunkSlots::kLanes &&
                  kChunkLegs == ChunkSlots::kMostLegs && kChunkLegs % Lanes == 0);
    constexpr std::size_t kSlots = kChunkLegs * Lanes;
    const std::size_t lanes = at.lanes;
    const double length = plan_.legLength;
    const SineCosine2* const table = LegTable<Algo>();
    const double* const hundredths = HundredthPairs().data();

    // Lanes without a track swim too, at heading 0, and are never reported. A chunk's draws are
    // in slot leg * Lanes + lane.
    alignas(64) std::int32_t indices[kSlots] = {};
    alignas(64) double stepLengths[SampledSteps ? kSlots : 1];
    alignas(64) double turnCosines[SampledTurns ? kSlots : 1];
    alignas(64) double turnSines[SampledTurns ? kSlots : 1];
    alignas(64) double x[Lanes] = {};
    alignas(64) double y[Lanes] = {};
    alignas(64) double xError[Lanes] = {};
    alignas(64) double yError[Lanes] = {};
    // The ahead bias: the initial heading's sine and cosine, and under uniform turns the
    // hundredths turned since, under continuous turns the heading's sine and cosine.
    alignas(64) double startSine[Lanes] = {};
    alignas(64) double startCosine[Lanes];
    alignas(64) std::int32_t turned[Lanes] = {};
    alignas(64) std::uint8_t laneStates[Lanes] = {};
    std::fill_n(startCosine, Lanes, 1.0);
    StartHeadings(draws, lanes, startSine, startCosine);

    for (std::int32_t done = 0; done < plan_.legCount;) {
        const std::size_t legs =
            std::min<std::size_t>(kChunkLegs, static_cast<std::size_t>(plan_.legCount - done));
        const ChunkSlots chunk{at.firstTrial, lanes, static_cast<std::uint32_t>(done), legs};
        DrawChunk<Algo, SampledTurns, SampledSteps, Width>(
            at.key, chunk, draws, indices, stepLengths, turnCosines, turnSines, laneStates);
        // The chunk's legs summed plainly, from 0: at most 32 steps, whose sum is right to about
        // 32 ulps of a step; the chunk then joins the position with its rounding error carried.
        alignas(64) double chunkX[Lanes] = {};
        alignas(64) double chunkY[Lanes] = {};
        for (std::size_t leg = 0; leg < legs; ++leg) {
            const std::size_t first = leg * Lanes;
            // Every lane at once, in the vector unit where the compiler can.
            for (std::size_t lane = 0; lane < Lanes; ++lane) {
                double sine;
                double cosine;
                LegHeading<Algo, SampledTurns>(table, hundredths, first + lane, indices,
                                               turnCosines, turnSines, startSine[lane],
                                               startCosine[lane], turned[lane], sine, cosine);
                const double step = SampledSteps ? stepLengths[first + lane] : length;
                chunkX[lane] += sine * step;
                chunkY[lane] += cosine * step;
            }
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                onLeg(lane, x[lane] + (xError[lane] + chunkX[lane]),
                      y[lane] + (yError[lane] + chunkY[lane]));
            }
        }
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            x[lane] = AddCarrying(x[lane], chunkX[lane], xError[lane]);
            y[lane] = AddCarrying(y[lane], chunkY[lane], yError[lane]);
        }
        if constexpr (SampledTurns && kAhead) {
            Renormalise<Lanes>(startSine, startCosine);
        }
        done += static_cast<std::int32_t>(legs);
    }

    NetDisplacements(lanes, x, y, xError, yError, displacements);
}

}  // namespace ostrane::study
