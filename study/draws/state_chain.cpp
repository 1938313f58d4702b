#include "study/draws/state_chain.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace ostrane::study {

namespace {

constexpr std::size_t kLanes = ChunkSlots::kLanes;
constexpr std::uint32_t kStateStream = 3u << 24;

// floor(cumulative 2^64) for the cumulative sums of a distribution's first states.
void AddThresholds(std::span<const long double> distribution,
                   std::vector<unsigned __int128>& thresholds) {
    long double cumulative = 0;
    for (std::size_t j = 0; j + 1 < distribution.size(); ++j) {
        cumulative += distribution[j];
        const long double scaled = std::floor(std::ldexp(std::min(cumulative, 1.0L), 64));
        thresholds.push_back(
            scaled >= std::ldexp(1.0L, 64)
                ? static_cast<unsigned __int128>(1) << 64
                : static_cast<unsigned __int128>(static_cast<std::uint64_t>(scaled)));
    }
}

// Where the chain's thresholds stand, for a step of every lane.
struct ChainStep {
    const std::uint64_t* thresholds;
    const std::uint8_t* reachable;
    std::size_t last;  // thresholds a row: the states less one
    std::size_t lanes;
};

// Each lane's state at leg `row` of the chunk from its state at the leg before, lane by lane, so
// that the lanes' chains, each waiting on its last state, are in flight together: the state is
// how many of its row's thresholds, which rise, lie at or below the leg's 64-bit uniform u (of
// words 2k and 2k + 1 of its block), counted without a branch, which the chain's draws would
// mispredict at every change of state. A threshold of 2^64 itself no u reaches.
void StepLanes(const ChainStep& step, std::size_t row, const std::uint32_t* firsts,
               const std::uint32_t* const lows[2], const std::uint32_t* const highs[2],
               std::uint8_t* laneStates) {
    for (std::size_t lane = 0; lane < step.lanes; ++lane) {
        const std::uint32_t first = firsts[lane];
        const std::size_t at = first % 2 + row;
        const std::size_t i = at / 2 * kLanes + lane;
        const std::size_t k = at % 2;
        const std::uint64_t u = lows[k][i] | static_cast<std::uint64_t>(highs[k][i]) << 32;
        const std::size_t base = (first + row == 0 ? 0 : 1 + laneStates[lane]) * step.last;
        std::uint32_t next = 0;
        for (std::size_t j = 0; j < step.last; ++j) {
            next += (u >= step.thresholds[base + j] ? 1u : 0u) & step.reachable[base + j];
        }
        laneStates[lane] = static_cast<std::uint8_t>(next);
    }
}

}  // namespace

StateChain::StateChain(std::span<const long double> initial,
                       std::span<const long double> transitions)
    : states_(initial.size()) {
    if (states_ == 0 || states_ > 255 || transitions.size() != states_ * states_) {
        throw std::invalid_argument("a chain of states needs 1 to 255 states and a square matrix");
    }
    std::vector<unsigned __int128> thresholds;
    AddThresholds(initial, thresholds);
    for (std::size_t i = 0; i < states_; ++i) {
        AddThresholds(transitions.subspan(i * states_, states_), thresholds);
    }
    for (const unsigned __int128 threshold : thresholds) {
        const bool reachable = threshold >> 64 == 0;
        thresholds_.push_back(reachable ? static_cast<std::uint64_t>(threshold) : 0);
        reachable_.push_back(reachable ? 1 : 0);
    }
}

void StateChain::Draw(const StreamKey& key, const ChunkSlots& chunk, std::uint8_t* laneStates,
                      std::uint8_t* states, VectorWidth width) const {
    constexpr std::size_t kMostBlocks = kLanes * ChunkSlots::kMostLegs / 2 + kLanes;
    // A chunk starts at an even leg, so its legs pair up in blocks of their own.
    const std::size_t groups = (chunk.firstLeg % 2 + chunk.legs + 1) / 2;
    const std::size_t blocks = groups * kLanes;
    alignas(64) std::array<std::array<std::uint32_t, kMostBlocks>, 4> counters;
    alignas(64) std::array<std::array<std::uint32_t, kMostBlocks>, 4> words;
    const auto trialOf = [&](std::size_t lane) {
        return chunk.own != nullptr ? chunk.own->trials[lane] : chunk.firstTrial + lane;
    };
    const auto firstLegOf = [&](std::size_t lane) {
        return chunk.own != nullptr ? chunk.own->firstLegs[lane] : chunk.firstLeg;
    };
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const std::size_t i = g * kLanes + lane;
            const std::uint64_t trial = trialOf(lane);
            counters[0][i] = static_cast<std::uint32_t>(firstLegOf(lane) / 2 + g);
            counters[1][i] = static_cast<std::uint32_t>(trial);
            counters[2][i] = static_cast<std::uint32_t>(trial >> 32);
            counters[3][i] = kStateStream;
        }
    }
    MakePhiloxWords(
        key, {counters[0].data(), counters[1].data(), counters[2].data(), counters[3].data()},
        {words[0].data(), words[1].data(), words[2].data(), words[3].data()}, blocks, width);
    const ChainStep step{thresholds_.data(), reachable_.data(), states_ - 1, chunk.lanes};
    std::array<std::uint32_t, kLanes> firsts{};
    for (std::size_t lane = 0; lane < chunk.lanes; ++lane) {
        firsts[lane] = firstLegOf(lane);
    }
    const std::uint32_t* const lows[2] = {words[0].data(), words[2].data()};
    const std::uint32_t* const highs[2] = {words[1].data(), words[3].data()};
    for (std::size_t row = 0; row < chunk.legs; ++row) {
        StepLanes(step, row, firsts.data(), lows, highs, laneStates);
        std::copy_n(laneStates, chunk.lanes, states + row * kLanes);
        std::fill(states + row * kLanes + chunk.lanes, states + (row + 1) * kLanes, 0);
    }
}

}  // namespace ostrane::study
