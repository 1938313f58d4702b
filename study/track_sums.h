// What a block of tracks leaves behind: its count and, in extended, the sum of its net
// displacements and their squared deviations from the block's mean. Combined in block order they
// give the same bits whatever the number of threads or machines.
#pragma once

#include <cstdint>
#include <span>

namespace ostrane::study {

struct TrackSums {
    std::int64_t count = 0;
    long double sum = 0;                // metres
    long double squaredDeviations = 0;  // square metres, about the mean

    // A block's tracks in two passes: their sum, then their squared deviations about its mean,
    // which neither cancels nor divides once a track.
    static TrackSums OfTracks(std::span<const double> displacements) {
        TrackSums sums;
        sums.count = static_cast<std::int64_t>(displacements.size());
        for (const double d : displacements) {
            sums.sum += d;
        }
        if (sums.count > 0) {
            const long double mean = sums.sum / sums.count;
            for (const double d : displacements) {
                sums.squaredDeviations += (d - mean) * (d - mean);
            }
        }
        return sums;
    }

    // Welford's update: the deviations are summed about the running mean, not from the sum of
    // squares, which would cancel when the tracks barely differ.
    void Add(long double displacement) {
        const long double before = count > 0 ? sum / count : 0;
        ++count;
        sum = displacement + sum;
        const long double after = sum / count;
        squaredDeviations += (displacement - before) * (displacement - after);
    }

    // Appends a later block (Chan, Golub and LeVeque's pairwise update).
    void Merge(const TrackSums& later) {
        if (later.count == 0) {
            return;
        }
        if (count == 0) {
            *this = later;
            return;
        }
        const long double n = static_cast<long double>(count);
        const long double m = static_cast<long double>(later.count);
        const long double delta = later.sum / m - sum / n;
        squaredDeviations += later.squaredDeviations + delta * delta * (n * m / (n + m));
        sum = sum + later.sum;
        count += later.count;
    }

    bool operator==(const TrackSums&) const = default;
};

}  // namespace ostrane::study
