/*
 * Runs the swim function on the thread that the constructor starts, catches whatever it throws,
 * and marks its end under the mutex so that WaitFor and Ended can see it. Progress keeps the
 * swim's position in atomics, which TakeProgress turns into progress text on the caller's thread.
 */
#include "study/api/background_swim.h"

#include <utility>

namespace ostrane::study {

BackgroundSwim::BackgroundSwim(std::size_t cells, long double legs, ProgressStyle style,
                               std::function<void(const std::atomic<bool>* stop)> swim)
    : progress_(progressText_, cells, legs, ProgressLine::Clock::now, style),
      swimmer_(&BackgroundSwim::Swim, this, std::move(swim)) {}

BackgroundSwim::~BackgroundSwim() {
    Stop();
    swimmer_.join();
}

void BackgroundSwim::Swim(const std::function<void(const std::atomic<bool>*)>& swim) {
    try {
        swim(&stop_);
    } catch (...) {
        failure_ = std::current_exception();
    }
    // done_ is set under the mutex after failure_ is stored, so Ended finds the failure once it
    // sees done_.
    const std::lock_guard lock(mutex_);
    done_ = true;
    ended_.notify_all();
}

void BackgroundSwim::Progress(std::size_t cell, std::int64_t legsDone) {
    cell_.store(cell);
    legsDone_.store(legsDone);
}

bool BackgroundSwim::WaitFor(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, period, [&] { return done_; });
}

std::string BackgroundSwim::TakeProgress() {
    if (WaitFor(std::chrono::milliseconds(0))) {
        progress_.Clear();
    } else {
        progress_.Update(cell_.load(), legsDone_.load());
    }
    std::string text = progressText_.str();
    // Emptying the stream makes each call return only the text written since the previous one.
    progressText_.str("");
    return text;
}

void BackgroundSwim::Ended() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return done_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

}  // namespace ostrane::study
