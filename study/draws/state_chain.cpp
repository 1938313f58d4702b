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

}  // namespace

StateChain::StateChain(std::span<const long double> initial,
                       std::span<const long double> transitions)
    : states_(initial.size()) {
    if (states_ == 0 || states_ > 255 || transitions.size() != states_ * states_) {
        throw std::invalid_argument("a chain of states needs 1 to 255 states and a square matrix");
    }
    AddThresholds(initial, thresholds_);
    for (std::size_t i = 0; i < states_; ++i) {
        AddThresholds(transitions.subspan(i * states_, states_), thresholds_);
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
    const std::size_t last = states_ - 1;
    // Lane by lane within each leg, so that the lanes' chains, each waiting on its last state,
    // are in flight together.
    std::array<std::uint32_t, kLanes> firsts{};
    for (std::size_t lane = 0; lane < chunk.lanes; ++lane) {
        firsts[lane] = firstLegOf(lane);
    }
    for (std::size_t row = 0; row < chunk.legs; ++row) {
        for (std::size_t lane = 0; lane < chunk.lanes; ++lane) {
            const std::uint32_t first = firsts[lane];
            const std::size_t at = first % 2 + row;
            const std::size_t i = at / 2 * kLanes + lane;
            const std::size_t k = at % 2;
            const unsigned __int128 u =
                words[2 * k][i] | static_cast<std::uint64_t>(words[2 * k + 1][i]) << 32;
            const unsigned __int128* thresholds =
                thresholds_.data() + (first + row == 0 ? 0 : 1 + laneStates[lane]) * last;
            // The thresholds rise, so the state is how many lie at or below u: counted without a
            // branch, which the chain's draws would mispredict at every change of state.
            std::size_t next = 0;
            for (std::size_t j = 0; j < last; ++j) {
                next += u >= thresholds[j] ? 1 : 0;
            }
            laneStates[lane] = static_cast<std::uint8_t>(next);
            states[row * kLanes + lane] = static_cast<std::uint8_t>(next);
        }
        std::fill(states + row * kLanes + chunk.lanes, states + (row + 1) * kLanes, 0);
    }
}

}  // namespace ostrane::study
