// The study's draws: counter-based streams from Random123's Philox4x32-10. A track's draws depend
// only on the seed, its cell and its trial number, so any thread or machine can swim any track, in
// any order, and get the same draws.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "study/draws/philox_blocks.h"
#include "study/draws/vector_width.h"
#include "study/models/movement_models.h"
#include "study/models/window_walk.h"

namespace ostrane::study {

// The key of a cell's streams: the seed and every value that defines the cell. Fixed steps and
// uniform turns add nothing, so the windowed program's walk keeps its streams.
StreamKey CellStreamKey(std::uint64_t seed, const RunParameters& cell,
                        const StepLengths& steps = {}, TurnModel turns = TurnModel::Uniform,
                        double turnParameter = 0);

// The key of a cell whose walk switches between two or more behavioural states: the cell's key
// with the digest of the whole model of states mixed in.
StreamKey StatesStreamKey(const StreamKey& cellKey, std::uint64_t modelHash);

// One track's draws, 16 bits at a time: block i of its stream is Philox(key, {i, trial low,
// trial high, 0}), and each of its four words gives its low half, then its high half.
class TrackDraws {
public:
    // A track's stream needs no more blocks than its draws take: told how many draws are to come,
    // each refill makes the blocks those need at one half each (a rejected half costs one more
    // refill). Which halves a track draws does not depend on it.
    static constexpr std::int64_t kUnknownDraws = std::numeric_limits<std::int64_t>::max();

    TrackDraws() = default;
    TrackDraws(StreamKey key, std::uint64_t trial, std::int64_t draws = kUnknownDraws);

    // Starts the tracks firstTrial, firstTrial + 1, ... in draws[0 .. count), count at most
    // kPhiloxBatch, each with `drawsEach` draws to come, making their first blocks together.
    static void StartTracks(const StreamKey& key, std::uint64_t firstTrial, std::size_t count,
                            std::int64_t drawsEach, TrackDraws* draws);
    // The same for the tracks trials[0 .. count), in any order.
    static void StartTracks(const StreamKey& key, const std::uint64_t* trials, std::size_t count,
                            std::int64_t drawsEach, TrackDraws* draws);

    // Uniform below n by Lemire's multiply-and-reject, so exactly uniform: below 2^16 from one
    // 16-bit half unless it is rejected, which is rare for the small bounds of the rules, and
    // beyond from two. n <= 0 gives 0 and still takes a half.
    std::int32_t Below(std::int32_t n) {
        const DrawTaken taken(drawsLeft_);
        if (n > static_cast<std::int32_t>(kHalfRange)) [[unlikely]] {
            return BelowWide(static_cast<std::uint32_t>(n));
        }
        const std::uint32_t range = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        std::uint32_t product = std::uint32_t{NextHalf()} * range;
        if ((product & 0xFFFFu) < range) [[unlikely]] {
            const std::uint32_t threshold = (kHalfRange - range) % range;  // 2^16 mod range
            while ((product & 0xFFFFu) < threshold) {
                product = std::uint32_t{NextHalf()} * range;
            }
        }
        return static_cast<std::int32_t>(product >> 16);
    }

    // A turn of r below turnRange and its side s as 2r + s, from one draw; with no turns to make,
    // no draw.
    std::int32_t TurnIndex(std::int32_t turnRange) {
        return turnRange > 0 ? Below(2 * turnRange) : 0;
    }

    // count draws below n (as Below) into out[0], out[stride], ...: the kernel's way, with the
    // stream's place kept in a register and the rejection bound formed once.
    void DrawBelow(std::int32_t n, std::int32_t* out, std::size_t count, std::size_t stride) {
        if (n <= 0 || n > static_cast<std::int32_t>(kHalfRange)) [[unlikely]] {
            for (std::size_t i = 0; i < count; ++i) {
                out[i * stride] = Below(n);
            }
            return;
        }
        const std::uint32_t range = static_cast<std::uint32_t>(n);
        const std::uint32_t threshold = (kHalfRange - range) % range;  // 2^16 mod range
        std::size_t next = next_;
        for (std::size_t i = 0; i < count;) {
            if (next == filled_) [[unlikely]] {
                Refill(drawsLeft_ - static_cast<std::int64_t>(i));
                next = 0;
            }
            // A rejected half leaves its draw to the next one: stored, but not counted.
            for (; next < filled_ && i < count; ++next) {
                const std::uint32_t product = std::uint32_t{halves_[next]} * range;
                out[i * stride] = static_cast<std::int32_t>(product >> 16);
                i += (product & 0xFFFFu) >= threshold ? 1 : 0;
            }
        }
        next_ = next;
        drawsLeft_ -= static_cast<std::int64_t>(count);
    }

    // Tracks whose draws DrawSideBySide makes together.
    static constexpr std::size_t kSideBySide = 16;

    // count draws below n (as DrawBelow) for each of draws[0 .. lanes), lanes at most
    // kSideBySide, into out[i * kSideBySide + lane], in the vector unit `width`. out has room for
    // count rounded up to a multiple of kSideBySide rows; rows past count, and lanes past
    // `lanes`, hold draws of no track.
    static void DrawSideBySide(TrackDraws* draws, std::size_t lanes, std::int32_t n,
                               std::int32_t* out, std::size_t count, VectorWidth width);

    // count turns (as TurnIndex) into out[0], out[stride], ...
    void DrawTurns(std::int32_t turnRange, std::int32_t* out, std::size_t count,
                   std::size_t stride) {
        if (turnRange <= 0) {
            for (std::size_t i = 0; i < count; ++i) {
                out[i * stride] = 0;
            }
            return;
        }
        DrawBelow(2 * turnRange, out, count, stride);
    }

    std::uint16_t NextHalf() {
        if (next_ == filled_) [[unlikely]] {
            Refill(drawsLeft_);
        }
        return halves_[next_++];
    }

private:
    static constexpr std::uint32_t kHalfRange = 0x10000;

    // Counts a draw as taken once it is made, so that refills within it still see it to come.
    class DrawTaken {
    public:
        explicit DrawTaken(std::int64_t& drawsLeft) : drawsLeft_(drawsLeft) {}
        DrawTaken(const DrawTaken&) = delete;
        DrawTaken& operator=(const DrawTaken&) = delete;
        ~DrawTaken() { --drawsLeft_; }

    private:
        std::int64_t& drawsLeft_;
    };

    std::int32_t BelowWide(std::uint32_t range);
    // count draws below range, 1 <= range <= 2^16, into out[0 .. count), sixteen halves at a time.
    void DrawBelowAvx512(std::uint32_t range, std::int32_t* out, std::size_t count);
    static void DrawSideBySideAvx512(TrackDraws* draws, std::size_t lanes, std::uint32_t range,
                                     std::int32_t* out, std::size_t count);
    // Refills, all in one call so that their blocks are made together, the tracks with fewer than
    // `halves` halves left, keeping those they have. All the tracks are of one cell.
    static void TopUp(TrackDraws* draws, std::size_t lanes, std::size_t halves);
    // The counters of the track's next batch of blocks.
    void NextCounters(PhiloxCounters& counters) const;
    // The blocks that drawsToCome draws need, at one half each: at least one, at most a batch.
    static std::size_t BlocksFor(std::int64_t drawsToCome);
    // Makes the blocks that drawsToCome draws need.
    void Refill(std::int64_t drawsToCome);

    StreamKey key_{};
    std::uint64_t trial_ = 0;
    std::uint32_t nextBlock_ = 0;
    std::int64_t drawsLeft_ = kUnknownDraws;
    alignas(64) std::array<std::uint16_t, 8 * kPhiloxBatch> halves_{};  // low half, then high
    std::size_t filled_ = 0;  // halves made by the last refill
    std::size_t next_ = 0;
};

}  // namespace ostrane::study
