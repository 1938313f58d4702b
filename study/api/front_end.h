// What the R and Python packages call: a study's options by their command-line names, read and
// refused as the command line reads and refuses them; a study swum on threads of its own while the
// interpreter's thread waits, polls for Ctrl-C and shows progress; its table, as the CSV's fields;
// a few tracks of a cell; the theory. A binding converts values and nothing more.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "study/engine/study_cell.h"
#include "study/output/progress_line.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_options.h"

namespace ostrane::study {

// An option as a binding gives it: its command-line name ("--turn-interval") and the texts of its
// values.
struct OptionValues {
    std::string name;
    std::vector<std::string> items;
};

// A number as an option's text: the shortest that reads back to the double, in plain decimals from
// 0.0001 to below 1e16 ("1000000", not "1e+06"; "0.0005"), and in exponent form beyond.
std::string NumberText(double value);

// The options given, over the command line's defaults, and checked as the command line checks
// them: each list's items are joined with commas. Throws OptionError.
StudyOptions OptionsOf(std::span<const OptionValues> given);

// The study the options define, with their seed or one drawn. Throws StudyRefused.
StudyDefinition CheckedStudy(const StudyOptions& options);

// A study swum on threads of its own, options.Threads() of them, for a caller whose thread must
// stay free: it waits a little at a time, and between waits polls for interrupts, shows progress
// and may stop the study.
class BackgroundStudy final : private CellOutput {
public:
    // Throws StudyRefused before anything is swum.
    explicit BackgroundStudy(std::span<const OptionValues> given);
    // Stops the study if it still swims, and waits for its threads.
    ~BackgroundStudy() override;
    BackgroundStudy(const BackgroundStudy&) = delete;
    BackgroundStudy& operator=(const BackgroundStudy&) = delete;

    // Waits until the study has ended or `period` has passed; true once it has ended.
    bool WaitFor(std::chrono::milliseconds period);

    // Ends the study within a block or so.
    void Stop() { stop_.store(true); }

    // The progress line's text since the last call, to write to a terminal as it is: nothing for
    // a short study; once the study has ended, what clears the line.
    std::string TakeProgress();

    // The fields of each cell's CSV row (kCsvColumns), in study order, once the
    // study has ended. Throws what ended it: StudyInterrupted after Stop, or the study's failure.
    std::vector<std::vector<std::string>> Table();

private:
    explicit BackgroundStudy(const StudyOptions& options);

    void Progress(std::size_t cell, std::int64_t legsDone) override;
    void CellDone(std::size_t cell, const CellSummary& summary) override;
    void Swim(int threads);

    StudyDefinition study_;
    std::vector<StudyCell> cells_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> cell_{0};
    std::atomic<std::int64_t> legsDone_{0};
    std::vector<CellSummary> summaries_;  // by the swimming threads, one at a time, until done_
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::ostringstream progressText_;
    ProgressLine progress_;
    std::thread swimmer_;  // last: it starts once everything above is in place
};

// A position of a track after `leg` legs, in metres from its start (leg 0).
struct TrackPoint {
    std::int64_t track;
    std::int32_t leg;
    double x;
    double y;
};

// More positions than a chart of "a few tracks" needs; a bound on the memory they take.
inline constexpr std::int64_t kMostTrackPoints = 10'000'000;

// Tracks 1 to `count` (the text of a whole number) of the one cell the options give: the first
// tracks of that cell in a study of the same seed, each from its start. Throws StudyRefused for
// options that give several cells, and for more than kMostTrackPoints positions.
std::vector<TrackPoint> CellTracks(std::span<const OptionValues> given, std::string_view count);

// The exact RMS net displacement over the nominal path (the table's dmg_rms_theory) of cells one
// for one: the i-th of the cell whose values are the i-th items of the options given. Each option
// has one item, for every cell, or as many as the longest. Throws StudyRefused.
std::vector<double> RmsTheories(std::span<const OptionValues> given);

}  // namespace ostrane::study
