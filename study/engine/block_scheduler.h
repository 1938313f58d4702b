// The engine's scheduling, whatever a block leaves behind: the blocks of a study's cells cut into
// jobs, swum on many threads and handed on in study order, so that what is made of them does not
// depend on the number of threads. block_engine.h and trap_engine.h instantiate it for their sums.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "study/engine/block_engine.h"

namespace ostrane::study::detail {

// About a millisecond of swimming: long enough that handing a job over costs little beside it.
inline constexpr std::int64_t kLegsPerJob = std::int64_t{1} << 20;
inline constexpr std::int64_t kMostBlocksPerJob = 64;
// Each thread should find several jobs, so that they end at about the same time.
inline constexpr std::int64_t kJobsPerThread = 8;
// Jobs swum ahead of the one the sink waits for, per thread.
inline constexpr std::int64_t kJobsAheadPerThread = 4;

struct BlockPlace {
    std::size_t cell;
    std::int64_t block;
};

// The blocks in study order, found from the cells' block counts, and cut into jobs of consecutive
// blocks.
class JobList {
public:
    JobList(std::span<const CellBlocks> cells, std::int64_t firstBlock, int threads)
        : firstBlock_(firstBlock) {
        std::int64_t total = 0;
        std::int64_t legs = 0;
        for (const CellBlocks& cell : cells) {
            starts_.push_back(total);
            total += cell.blocks;
            legs += cell.legs;
        }
        blocks_ = std::max<std::int64_t>(total - firstBlock, 0);
        // The legs of the blocks, as the mean block has them.
        const std::int64_t legsPerBlock = total > 0 ? std::max<std::int64_t>(legs / total, 1) : 1;
        blocksPerJob_ = std::clamp<std::int64_t>(kLegsPerJob / legsPerBlock, 1, kMostBlocksPerJob);
        blocksPerJob_ =
            std::clamp<std::int64_t>(blocks_ / (kJobsPerThread * threads), 1, blocksPerJob_);
    }

    std::int64_t Jobs() const { return (blocks_ + blocksPerJob_ - 1) / blocksPerJob_; }

    // The blocks of job j: first and end among the blocks swum.
    std::int64_t First(std::int64_t job) const { return job * blocksPerJob_; }
    std::int64_t End(std::int64_t job) const {
        return std::min(blocks_, (job + 1) * blocksPerJob_);
    }

    BlockPlace At(std::int64_t swum) const {
        const std::int64_t place = firstBlock_ + swum;
        const auto cell = std::upper_bound(starts_.begin(), starts_.end(), place) - 1;
        return {static_cast<std::size_t>(cell - starts_.begin()), place - *cell};
    }

private:
    std::int64_t firstBlock_;
    std::vector<std::int64_t> starts_;  // the place of each cell's first block
    std::int64_t blocks_ = 0;
    std::int64_t blocksPerJob_ = 1;
};

template <typename Sums>
struct JobResult {
    bool ready = false;
    std::vector<Sums> sums;  // the job's blocks in order, up to any failure
    std::exception_ptr failure;
};

// Every thread takes jobs in order and swims them; whichever thread finds the next job in study
// order finished hands it and those after it to the sink, one thread at a time. A thread that
// would run further ahead than the window waits, so memory does not grow with the study.
// swim(cell, block, halt) swims one block.
template <typename Sums, typename SwimOne>
class Scheduler {
public:
    Scheduler(std::span<const CellBlocks> cells, const EngineOptions& options, const SwimOne& swim,
              BlockSinkOf<Sums>& sink)
        : jobs_(cells, options.firstBlock, std::max(options.threads, 1)),
          swim_(swim),
          stop_(options.stop),
          sink_(sink),
          results_(static_cast<std::size_t>(kJobsAheadPerThread * std::max(options.threads, 1))) {}

    void Work() {
        for (std::int64_t job = next_++; job < jobs_.Jobs(); job = next_++) {
            if (!WaitForRoom(job)) {
                return;
            }
            Finish(job, SwimJob(job));
        }
    }

    // Ends the study where it is: every thread stops after its block.
    void Abandon() {
        const std::lock_guard lock(mutex_);
        HaltAll();
    }

    // After every thread's Work has returned.
    void Conclude() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (delivered_ < jobs_.Jobs()) {
            throw StudyInterrupted();
        }
    }

private:
    std::int64_t Window() const { return static_cast<std::int64_t>(results_.size()); }

    bool WaitForRoom(std::int64_t job) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return halted_ || job < delivered_ + Window(); });
        return !halted_;
    }

    JobResult<Sums> SwimJob(std::int64_t job) const {
        JobResult<Sums> result;
        try {
            for (std::int64_t b = jobs_.First(job); b < jobs_.End(job); ++b) {
                const BlockPlace place = jobs_.At(b);
                result.sums.push_back(swim_(place.cell, place.block, Halt(&haltedFlag_, stop_)));
            }
        } catch (...) {
            result.failure = std::current_exception();
        }
        return result;
    }

    // Stores the job's result; delivers it, and every finished job after it, if it is next and no
    // other thread is delivering (that thread looks again before it stops).
    void Finish(std::int64_t job, JobResult<Sums> result) {
        std::unique_lock lock(mutex_);
        result.ready = true;
        results_[static_cast<std::size_t>(job % Window())] = std::move(result);
        if (delivering_) {
            return;
        }
        delivering_ = true;
        while (!halted_) {
            JobResult<Sums>& next = results_[static_cast<std::size_t>(delivered_ % Window())];
            if (!next.ready) {
                break;
            }
            const JobResult<Sums> taken = std::exchange(next, JobResult<Sums>{});
            const std::int64_t first = jobs_.First(delivered_);
            lock.unlock();
            const bool delivered = Deliver(first, taken);
            lock.lock();
            if (!delivered) {
                HaltAll();
                break;
            }
            ++delivered_;
            room_.notify_all();
        }
        delivering_ = false;
    }

    // Hands the job's blocks to the sink; false where the study ends here.
    bool Deliver(std::int64_t first, const JobResult<Sums>& result) {
        try {
            for (std::size_t i = 0; i < result.sums.size(); ++i) {
                if (stop_ != nullptr && stop_->load()) {
                    return false;
                }
                const BlockPlace place = jobs_.At(first + static_cast<std::int64_t>(i));
                sink_.BlockDone(place.cell, place.block, result.sums[i]);
            }
            if (result.failure) {
                std::rethrow_exception(result.failure);
            }
        } catch (const StudyInterrupted&) {
            return false;
        } catch (...) {
            failure_ = std::current_exception();
            return false;
        }
        return true;
    }

    // With the lock held.
    void HaltAll() {
        halted_ = true;
        haltedFlag_.store(true);
        room_.notify_all();
    }

    const JobList jobs_;
    const SwimOne& swim_;
    const std::atomic<bool>* stop_;
    BlockSinkOf<Sums>& sink_;
    std::atomic<std::int64_t> next_{0};
    std::atomic<bool> haltedFlag_{false};  // halted_, for the swimmers to see without the lock

    std::mutex mutex_;
    std::condition_variable room_;
    std::vector<JobResult<Sums>> results_;  // job j's at j modulo the window
    std::int64_t delivered_ = 0;
    bool delivering_ = false;
    bool halted_ = false;
    std::exception_ptr failure_;  // set by the delivering thread only
};

}  // namespace ostrane::study::detail

namespace ostrane::study {

template <typename Sums, typename Swim>
void SwimBlocks(std::span<const CellBlocks> cells, const EngineOptions& options, const Swim& swim,
                BlockSinkOf<Sums>& sink) {
    detail::Scheduler<Sums, Swim> scheduler(cells, options, swim, sink);
    {
        std::vector<std::jthread> helpers;
        try {
            helpers.reserve(static_cast<std::size_t>(std::max(options.threads - 1, 0)));
            for (int i = 1; i < options.threads; ++i) {
                helpers.emplace_back([&] { scheduler.Work(); });
            }
        } catch (const std::system_error& e) {
            // The helpers started stop at once, and are joined on the way out.
            scheduler.Abandon();
            throw ThreadsNotStarted("could not start " + std::to_string(options.threads) +
                                    " threads: thread " + std::to_string(helpers.size() + 2) +
                                    " failed (" + e.code().message() + "); swim on fewer threads");
        }
        scheduler.Work();
    }
    scheduler.Conclude();
}

}  // namespace ostrane::study
