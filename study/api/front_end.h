// What the R and Python packages call, with the options their arguments give (GivenArguments and
// OptionsOf, checked as the command line checks its own and refused in the arguments' names): a
// study swum on threads of its own while the interpreter's thread waits, polls for Ctrl-C and
// shows progress; its table, with the CSV's numbers; a few tracks of each cell, position by
// position or by their ends; the theory of each cell. A binding converts values and nothing more.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/api/background_swim.h"
#include "study/api/result_table.h"
#include "study/engine/study_cell.h"
#include "study/output/progress_line.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"
#include "study/plan/study_options.h"

namespace ostrane::study {

// The study the options define, with their seed or one drawn. Throws StudyRefused.
StudyDefinition CheckedStudy(const StudyOptions& options);

// A study swum on threads of its own, options.Threads() of them, for a caller whose thread must
// stay free (BackgroundSwim).
class BackgroundStudy final : private CellOutput {
public:
    // Throws StudyRefused before anything is swum. The progress line is written for `style`.
    explicit BackgroundStudy(const StudyOptions& options,
                             ProgressStyle style = ProgressStyle::Terminal);
    BackgroundStudy(const BackgroundStudy&) = delete;
    BackgroundStudy& operator=(const BackgroundStudy&) = delete;

    bool WaitFor(std::chrono::milliseconds period) { return swim_.WaitFor(period); }
    void Stop() { swim_.Stop(); }
    std::string TakeProgress() { return swim_.TakeProgress(); }

    // The table of the CSV (kCsvColumns), a row per cell in study order, with the numbers its
    // fields write, once the study has ended. Throws what ended it: StudyInterrupted after Stop, or
    // the study's failure.
    ResultTable Table();

private:
    void Progress(std::size_t cell, std::int64_t legsDone) override;
    void CellDone(std::size_t cell, const CellSummary& summary) override;

    StudyDefinition study_;
    std::vector<StudyCell> cells_;
    std::vector<CellSummary> summaries_;  // by the swimming threads, one at a time, until it ends
    BackgroundSwim swim_;                 // last: it starts once everything above is in place
};

// More positions than a chart of "a few tracks" needs; a bound on the memory they take.
inline constexpr std::int64_t kMostTrackPoints = 10'000'000;
// More legs than the end points of a few tracks need; a bound on the time they take, on the
// caller's thread.
inline constexpr std::int64_t kMostEndpointLegs = 100'000'000;

// Tracks 1 to `perCell` of every cell the options give, position by position: the first tracks of
// each cell in a study of the same seed, each from its start. Columns: the cell's keys
// (CellKeyColumns), then track, leg (0 at the start), t (seconds), x, y (metres from the start),
// step (metres), heading (radians from +y towards +x, of the leg that ends there) and turn (the
// turning angle from the leg before, in -pi to pi); none where a row has no leg or no leg before.
// Throws StudyRefused for more than kMostTrackPoints positions.
ResultTable TrackTable(const StudyOptions& options, std::int64_t perCell);

// The end of each of those tracks, one row per track: the cell's keys, then track, legs, t, x, y,
// displacement (metres from the start), path (metres swum) and bearing (radians from +y towards
// +x, of the end from the start). Throws StudyRefused for more than kMostTrackPoints tracks or
// kMostEndpointLegs legs.
ResultTable EndpointTable(const StudyOptions& options, std::int64_t perCell);

// The exact RMS net displacement over the nominal path of every cell the options give, as the
// study's table has it: the cell's keys, legs and dmg_rms_theory, a row per cell in study order.
// Throws StudyRefused.
ResultTable TheoryTable(const StudyOptions& options);

}  // namespace ostrane::study
