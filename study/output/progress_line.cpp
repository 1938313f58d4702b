/*
 * Reports a study's progress on an error stream. Update is called as legs complete. It writes
 * nothing in the first half second or before any leg is done, and no more often than the style
 * allows. Otherwise it writes the cell, the percentage of all legs, the rate and an estimated time
 * left. On a terminal the line is redrawn in place and Clear erases it. In log style each report
 * is a new line and Clear does nothing. The clock is passed in, so a caller can supply its own
 * time.
 */
#include "study/output/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace ostrane::study {

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietStart = 500ms;  // a study shorter than this shows no line at all
constexpr auto kRedrawEvery = 100ms;
constexpr auto kLogEvery = 10s;  // a log gets a line this often, the first after as long

}  // namespace

std::string DurationText(double seconds) {
    // Rounds up to whole seconds, at least one: 0.2 gives "1 s", 59.4 gives 60 and "1 min 00 s".
    // Hours run up to two days, so 90000 s gives "25 h 00 min".
    const long long s = std::llround(std::ceil(std::max(seconds, 1.0)));
    char text[48];
    if (s < 60) {
        std::snprintf(text, sizeof text, "%lld s", s);
    } else if (s < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else if (s < 2 * 86400) {
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s % 3600 / 60);
    } else {
        std::snprintf(text, sizeof text, "%lld d %lld h", s / 86400, s % 86400 / 3600);
    }
    return text;
}

ProgressLine::ProgressLine(std::ostream& err, std::size_t cells, long double totalLegs, Now now,
                           ProgressStyle style)
    : err_(err),
      cells_(cells),
      totalLegs_(totalLegs),
      now_(std::move(now)),
      style_(style),
      start_(now_()),
      lastShown_(start_) {}

void ProgressLine::Update(std::size_t cell, std::int64_t legsDone) {
    const Clock::time_point now = now_();
    const bool terminal = style_ == ProgressStyle::Terminal;
    // Requiring legsDone above zero keeps done positive, so the time left below never divides by
    // zero.
    if (now - start_ < kQuietStart || now - lastShown_ < (terminal ? kRedrawEvery : kLogEvery) ||
        legsDone <= 0) {
        return;
    }
    // Only a line actually written restarts the interval.
    lastShown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The fraction of all legs: 250 of 1000 after 10 s gives 25%, 25 legs/s and 10 * 0.75 / 0.25 =
    // 30 s left.
    const double done = static_cast<double>(legsDone / totalLegs_);
    char line[160];
    std::snprintf(line, sizeof line, "cell %zu/%zu  %3.0f%%  %.3g legs/s  %s left", cell + 1,
                  cells_, 100 * done, static_cast<double>(legsDone) / seconds,
                  DurationText(seconds * (1 - done) / done).c_str());
    if (terminal) {
        // The erase-to-end code clears what a longer earlier line left after this one.
        err_ << '\r' << line << "\x1b[K" << std::flush;
        // Only the terminal style marks the line shown, so Clear never writes to a log.
        shown_ = true;
    } else {
        err_ << line << '\n' << std::flush;
    }
}

void ProgressLine::Clear() {
    if (shown_) {
        err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }
}

}  // namespace ostrane::study
