// What a block of tracks leaves behind: its count and, in extended, the sums of its net
// displacements R and of their squares R², each with its squared deviations from the block's
// mean. Combined in block order they give the same bits whatever the number of threads or
// machines.
#pragma once

#include <cstdint>
#include <span>

namespace ostrane::study {

struct TrackSums {
    std::int64_t count = 0;
    long double sum = 0;                // metres
    long double squaredDeviations = 0;  // square metres, about the mean
    long double squares = 0;            // the sum of R², square metres
    long double squaresDeviations = 0;  // of R² about its mean, metres to the fourth

    // A block's tracks in two passes: the sums, then the squared deviations about the block's
    // means, which neither cancel nor divide once a track.
    static TrackSums OfTracks(std::span<const double> displacements) {
        TrackSums sums;
        sums.count = static_cast<std::int64_t>(displacements.size());
        if (sums.count == 0) {
            return sums;
        }
        for (const double d : displacements) {
            const long double r = d;
            sums.sum += r;
            sums.squares += r * r;
        }
        const long double mean = sums.sum / sums.count;
        const long double meanSquare = sums.squares / sums.count;
        for (const double d : displacements) {
            const long double r = d;
            sums.squaredDeviations += (r - mean) * (r - mean);
            sums.squaresDeviations += (r * r - meanSquare) * (r * r - meanSquare);
        }
        return sums;
    }

    void Add(long double displacement) {
        ++count;
        Accumulate(displacement, sum, squaredDeviations);
        Accumulate(displacement * displacement, squares, squaresDeviations);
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
        Combine(n, m, later.sum, later.squaredDeviations, sum, squaredDeviations);
        Combine(n, m, later.squares, later.squaresDeviations, squares, squaresDeviations);
        count += later.count;
    }

    bool operator==(const TrackSums&) const = default;

private:
    // Welford's update by x, the count-th value: the deviations are summed about the running
    // mean, not from the sum of squares, which would cancel when the values barely differ.
    void Accumulate(long double x, long double& total, long double& deviations) const {
        const long double before = count > 1 ? total / (count - 1) : 0;
        total = x + total;
        const long double after = total / count;
        deviations += (x - before) * (x - after);
    }

    // Adds m values of the given total and deviations to n values.
    static void Combine(long double n, long double m, long double laterTotal,
                        long double laterDeviations, long double& total, long double& deviations) {
        const long double delta = laterTotal / m - total / n;
        deviations += laterDeviations + delta * delta * (n * m / (n + m));
        total = total + laterTotal;
    }
};

}  // namespace ostrane::study
