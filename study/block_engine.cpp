#include "block_engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ostrane::study {

namespace {

using namespace std::chrono_literals;

struct Job {
    std::size_t cell;
    std::int64_t block;
};

// The shard's blocks in study order, found from the cells' block counts.
class JobList {
public:
    JobList(std::span<const StudyCell> cells, const Shard& shard) : shard_(shard) {
        std::int64_t total = 0;
        for (const StudyCell& cell : cells) {
            starts_.push_back(total);
            total += cell.blocks;
        }
        count_ = total > shard.index ? (total - shard.index - 1) / shard.count + 1 : 0;
    }

    std::int64_t Count() const { return count_; }

    Job At(std::int64_t j) const {
        const std::int64_t place = shard_.index + j * shard_.count;
        const auto cell = std::upper_bound(starts_.begin(), starts_.end(), place) - 1;
        return {static_cast<std::size_t>(cell - starts_.begin()), place - *cell};
    }

private:
    Shard shard_;
    std::vector<std::int64_t> starts_;  // the place of each cell's first block
    std::int64_t count_ = 0;
};

struct Slot {
    bool ready = false;
    TrackSums sums;
    KernelCounts counts;
    std::exception_ptr failure;
};

// Blocks finished ahead of the one the sink waits for wait here; a worker that would run further
// ahead than the window waits for the sink, so memory does not grow with the study.
class Pipeline {
public:
    explicit Pipeline(std::int64_t window) : slots_(static_cast<std::size_t>(window)) {}

    // Waits until job j fits in the window; false once the pipeline is halted.
    bool WaitForRoom(std::int64_t j) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return halted_ || j < delivered_ + Window(); });
        return !halted_;
    }

    void Finish(std::int64_t j, Slot result) {
        {
            std::lock_guard lock(mutex_);
            result.ready = true;
            slots_[static_cast<std::size_t>(j % Window())] = std::move(result);
        }
        done_.notify_one();
    }

    // The next job's result, in order; nothing while `stop` is raised.
    std::optional<Slot> Next(const std::atomic<bool>* stop) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[static_cast<std::size_t>(delivered_ % Window())];
        for (;;) {
            if (stop != nullptr && stop->load()) {
                return std::nullopt;
            }
            if (slot.ready) {
                break;
            }
            done_.wait_for(lock, 50ms);
        }
        Slot result = std::move(slot);
        slot = Slot{};
        ++delivered_;
        lock.unlock();
        room_.notify_all();
        return result;
    }

    void Halt() {
        halted_flag_.store(true);
        {
            std::lock_guard lock(mutex_);
            halted_ = true;
        }
        room_.notify_all();
    }

    const std::atomic<bool>& HaltedFlag() const { return halted_flag_; }

private:
    std::int64_t Window() const { return static_cast<std::int64_t>(slots_.size()); }

    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable done_;
    std::vector<Slot> slots_;
    std::int64_t delivered_ = 0;
    bool halted_ = false;
    std::atomic<bool> halted_flag_{false};
};

// Halts the pipeline whenever the sink stops taking blocks, so that the workers come home.
class HaltOnExit {
public:
    explicit HaltOnExit(Pipeline& pipeline) : pipeline_(pipeline) {}
    HaltOnExit(const HaltOnExit&) = delete;
    HaltOnExit& operator=(const HaltOnExit&) = delete;
    ~HaltOnExit() { pipeline_.Halt(); }

private:
    Pipeline& pipeline_;
};

}  // namespace

void SwimStudy(std::span<const StudyCell> cells, const EngineOptions& options, BlockSink& sink) {
    const JobList jobs(cells, options.shard);
    const int threads = std::max(options.threads, 1);
    Pipeline pipeline(4 * static_cast<std::int64_t>(threads));
    std::atomic<std::int64_t> next{0};

    const auto work = [&] {
        for (std::int64_t j = next++; j < jobs.Count(); j = next++) {
            if (!pipeline.WaitForRoom(j)) {
                return;
            }
            const Job job = jobs.At(j);
            Slot result;
            try {
                result.sums =
                    SwimBlock(cells[job.cell], job.block, result.counts, &pipeline.HaltedFlag());
            } catch (...) {
                result.failure = std::current_exception();
            }
            pipeline.Finish(j, std::move(result));
        }
    };
    std::vector<std::jthread> workers;
    HaltOnExit halt(pipeline);  // destroyed before the workers are joined
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back(work);
    }

    for (std::int64_t j = 0; j < jobs.Count(); ++j) {
        std::optional<Slot> result = pipeline.Next(options.stop);
        if (!result) {
            throw StudyInterrupted();
        }
        if (result->failure) {
            std::rethrow_exception(result->failure);
        }
        const Job job = jobs.At(j);
        sink.BlockDone(job.cell, job.block, result->sums, result->counts);
    }
}

}  // namespace ostrane::study
