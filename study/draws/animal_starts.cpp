/*
 * Places animals by rejection sampling. Each pending trial gets a Philox block and keeps it if the
 * block's first two words make a point inside the unit disc; otherwise the trial is retried with
 * the next attempt number in its counter. An accepted point gives the direction, and the block's
 * other two words give the radius. The loop repeats over ever fewer trials until none is pending.
 */
#include "study/draws/animal_starts.h"

#include <cmath>
#include <vector>

#include "study/draws/word_uniforms.h"

namespace ostrane::study {

namespace {

constexpr std::uint32_t kStartStream = 3u << 24;

}  // namespace

void DrawAnimalStarts(const StreamKey& key, std::uint64_t firstTrial, std::size_t count,
                      double inner, double outer, AnimalStart* starts, VectorWidth width) {
    // r^2 = inner^2 + u (outer - inner) (outer + inner): no cancellation in a thin ring.
    const double innerSquared = inner * inner;
    const double spread = (outer - inner) * (outer + inner);
    // pending holds the indices into `starts` of the trials not yet accepted.
    std::vector<std::size_t> pending(count);
    for (std::size_t i = 0; i < count; ++i) {
        pending[i] = i;
    }
    std::vector<PhiloxCounters> counters;
    std::vector<PhiloxWords> words;
    for (std::uint32_t attempt = 0; !pending.empty(); ++attempt) {
        // This is a rounded-up division: kPhiloxBatch + 1 pending trials take two batches.
        const std::size_t batches = (pending.size() + kPhiloxBatch - 1) / kPhiloxBatch;
        // assign zeroes every counter, so the unused lanes of the last batch and all c0 words are
        // 0.
        counters.assign(batches, PhiloxCounters{});
        words.resize(batches);
        for (std::size_t k = 0; k < pending.size(); ++k) {
            PhiloxCounters& batch = counters[k / kPhiloxBatch];
            const std::uint64_t trial = firstTrial + pending[k];
            // The 64-bit trial number is split into its low and high 32 bits.
            batch.c1[k % kPhiloxBatch] = static_cast<std::uint32_t>(trial);
            batch.c2[k % kPhiloxBatch] = static_cast<std::uint32_t>(trial >> 32);
            // The attempt is ORed into the low bits of c3 below the stream tag, so each retry
            // draws a fresh block.
            batch.c3[k % kPhiloxBatch] = kStartStream | attempt;
        }
        MakePhiloxWords(key, counters, words, width);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            const PhiloxWords& batch = words[k / kPhiloxBatch];
            const std::size_t i = k % kPhiloxBatch;
            const double x = Signed32(batch.words[0][i]);
            const double y = Signed32(batch.words[1][i]);
            const double s = x * x + y * y;
            // !(s < 1) also rejects NaN. Rejected trials are moved to the front of pending, in
            // their order.
            if (!(s < 1)) {
                pending[kept++] = pending[k];
                continue;
            }
            const double norm = std::sqrt(s);
            const double r =
                std::sqrt(innerSquared + Open52(batch.words[2][i], batch.words[3][i]) * spread);
            starts[pending[k]] = {r * (x / norm), r * (y / norm)};
        }
        pending.resize(kept);
    }
}

}  // namespace ostrane::study
