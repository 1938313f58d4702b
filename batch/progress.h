// The progress line of a long study, redrawn in place on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace ostrane::batch {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // totalLegs weighs every cell by its legs, so the percentage follows the time a study takes.
    ProgressLine(std::ostream& err, std::size_t cells, std::int64_t totalLegs);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(std::size_t cell, std::int64_t legsDone);

    // Removes the line, if one is shown.
    void Clear();

private:
    std::ostream& err_;
    std::size_t cells_;
    double totalLegs_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    bool shown_ = false;
};

}  // namespace ostrane::batch
