// A cell's mean square net displacement as the engine swims it, with a standard error taken from
// the spread of its blocks' own mean squares: what the tests hold against the theory.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "study/engine/study_cell.h"

namespace ostrane::study {

struct MeanSquare {
    long double mean;           // square metres
    long double standardError;  // of the mean
};

inline MeanSquare BlockMeanSquare(const StudyCell& cell) {
    std::vector<long double> blocks;
    for (std::int64_t block = 0; block < cell.blocks; ++block) {
        const TrackSums sums = SwimBlock(cell, block);
        const long double n = static_cast<long double>(sums.count);
        blocks.push_back((sums.squaredDeviations + sums.sum * sums.sum / n) / n);
    }
    long double mean = 0;
    for (const long double ms : blocks) {
        mean += ms;
    }
    const long double count = static_cast<long double>(blocks.size());
    mean /= count;
    long double spread = 0;
    for (const long double ms : blocks) {
        spread += (ms - mean) * (ms - mean);
    }
    return {mean, std::sqrt(spread / (count - 1) / count)};
}

}  // namespace ostrane::study
