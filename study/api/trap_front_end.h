// A trap study as the R and Python packages call it, with the options their arguments give
// (TrapOptionsOf, checked as the command line checks its own and refused in the arguments' names):
// swum on threads of its own while the interpreter's thread waits, and its table with the numbers
// of ostrane-batch trap's CSV.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "study/api/background_swim.h"
#include "study/api/result_table.h"
#include "study/plan/trap_collector.h"
#include "study/plan/trap_definition.h"
#include "study/plan/trap_options.h"

namespace ostrane::study {

// The trap study the options define, with their seed or one drawn. Throws StudyRefused.
TrapDefinition CheckedTrapStudy(const TrapStudyOptions& options);

// A trap study swum on threads of its own, options.walks.Threads() of them (BackgroundSwim).
class BackgroundTrapStudy final : private TrapCellOutput {
public:
    // Throws StudyRefused before anything is swum. The progress line is written for `style`.
    explicit BackgroundTrapStudy(const TrapStudyOptions& options,
                                 ProgressStyle style = ProgressStyle::Terminal);
    BackgroundTrapStudy(const BackgroundTrapStudy&) = delete;
    BackgroundTrapStudy& operator=(const BackgroundTrapStudy&) = delete;

    bool WaitFor(std::chrono::milliseconds period) { return swim_.WaitFor(period); }
    void Stop() { swim_.Stop(); }
    std::string TakeProgress() { return swim_.TakeProgress(); }

    // The table of the trap's CSV (TrapCsvColumns), a row per cell, soak time and ring in study
    // order, with the numbers its fields write, and where a density is given the expected catch
    // at it ("catch", the cell's at the soak time on each ring's row), once the study has ended.
    // Throws what ended it:
    // StudyInterrupted after Stop, or the study's failure.
    ResultTable Table();

private:
    void Progress(std::size_t cell, std::int64_t legsDone) override;
    void CellDone(std::size_t cell, const TrapCellSummary& summary) override;

    TrapDefinition study_;
    std::vector<TrapUnit> units_;
    std::vector<TrapCellSummary> summaries_;  // by the swimming threads, one at a time
    BackgroundSwim swim_;                     // last: it starts once everything above is in place
};

}  // namespace ostrane::study
