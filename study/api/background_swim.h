// A swim on threads of its own, for a caller whose thread must stay free (an R or Python session):
// it waits a little at a time, and between waits polls for interrupts, shows progress and may stop
// the swim. The studies of the front end (front_end.h, trap_front_end.h) each swim through one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "study/output/progress_line.h"

namespace ostrane::study {

class BackgroundSwim {
public:
    // Swims what `swim` swims, on a thread of its own, with the flag that Stop raises. The progress
    // line counts `cells` cells of `legs` legs in all, and is written for `style`.
    BackgroundSwim(std::size_t cells, long double legs, ProgressStyle style,
                   std::function<void(const std::atomic<bool>* stop)> swim);
    // Stops the swim if it goes on, and waits for its thread.
    ~BackgroundSwim();
    BackgroundSwim(const BackgroundSwim&) = delete;
    BackgroundSwim& operator=(const BackgroundSwim&) = delete;

    // Waits until the swim has ended or `period` has passed; true once it has ended.
    bool WaitFor(std::chrono::milliseconds period);

    // Ends the swim within a block or so.
    void Stop() { stop_.store(true); }

    // Where the swim is, from its threads, for the progress line.
    void Progress(std::size_t cell, std::int64_t legsDone);

    // The progress line's text since the last call, to write as it is: nothing for a short swim;
    // once the swim has ended, what clears the line from a terminal.
    std::string TakeProgress();

    // Waits for the swim's end, and throws what ended it: StudyInterrupted after Stop, or its
    // failure.
    void Ended();

private:
    void Swim(const std::function<void(const std::atomic<bool>*)>& swim);

    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> cell_{0};
    std::atomic<std::int64_t> legsDone_{0};
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::ostringstream progressText_;
    ProgressLine progress_;
    std::thread swimmer_;  // last: it starts once everything above is in place
};

}  // namespace ostrane::study
