// The progress line of a long study: redrawn in place on a terminal, and in a log (a file, a pipe,
// a notebook) a plain line now and then, with no carriage return or terminal code.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace ostrane::study {

enum class ProgressStyle { Terminal, Log };

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // totalLegs weighs every cell by its legs, so the percentage and the time left follow the time
    // a study takes.
    ProgressLine(std::ostream& err, std::size_t cells, long double totalLegs, Now now = Clock::now,
                 ProgressStyle style = ProgressStyle::Terminal);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(std::size_t cell, std::int64_t legsDone);

    // Removes the line from a terminal, if one is shown.
    void Clear();

private:
    std::ostream& err_;
    std::size_t cells_;
    long double totalLegs_;
    Now now_;
    ProgressStyle style_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    bool shown_ = false;
};

// A time left as a person reads it: "8 s", "3 min 05 s", "2 h 07 min", "12 d 3 h".
std::string DurationText(double seconds);

}  // namespace ostrane::study
