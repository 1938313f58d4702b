/*
 * Draws a study's progress on one terminal line, rewriting it in place with a carriage return and
 * an erase-to-end-of-line code. Update is held back by time, and Clear erases the line only if one
 * was drawn.
 */
#include "progress.h"

#include <cstdio>

namespace ostrane::batch {

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietStart = 500ms;  // a study shorter than this shows no line at all
constexpr auto kRedrawEvery = 100ms;

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, std::size_t cells, std::int64_t totalLegs)
    : err_(err),
      cells_(cells),
      totalLegs_(static_cast<double>(totalLegs)),
      start_(Clock::now()),
      lastShown_(start_) {}

void ProgressLine::Update(std::size_t cell, std::int64_t legsDone) {
    const Clock::time_point now = Clock::now();
    // Both times count from construction. A call at 0.6 s draws; one at 0.65 s is skipped, being
    // 50 ms after that draw.
    if (now - start_ < kQuietStart || now - lastShown_ < kRedrawEvery) {
        return;
    }
    lastShown_ = now;
    // At least 500 ms have passed here, so the rate never divides by zero seconds.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char line[128];
    std::snprintf(line, sizeof line, "\rcell %zu/%zu  %3.0f%%  %.3g legs/s ", cell + 1, cells_,
                  100.0 * static_cast<double>(legsDone) / totalLegs_,
                  static_cast<double>(legsDone) / seconds);
    err_ << line << "\x1b[K" << std::flush;
    shown_ = true;
}

void ProgressLine::Clear() {
    if (shown_) {
        err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }
}

}  // namespace ostrane::batch
