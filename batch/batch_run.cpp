#include "batch_run.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "progress.h"
#include "simulation/message_text.h"
#include "simulation/results_file.h"
#include "study/block_engine.h"
#include "study/cell_collector.h"
#include "study_setup.h"
#include "terminal_table.h"

namespace ostrane::batch {

namespace {

constexpr const char* kProgram = "ostrane-batch: ";

int EveryCore() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

std::int64_t TotalLegs(std::span<const study::StudyCell> cells) {
    std::int64_t legs = 0;
    for (const study::StudyCell& cell : cells) {
        legs += cell.pass ? std::int64_t{cell.pass->legCount} * cell.parameters.NofTrials : 0;
    }
    return legs;
}

// Where a complete cell goes: the results file, the table and the progress line.
class StudyReport final : public study::CellOutput {
public:
    StudyReport(const study::StudyDefinition& study, std::span<const study::StudyCell> cells,
                ResultsFile* file, std::ostream& out, std::ostream& err, bool showProgress)
        : file_(file), table_(out, study), out_(out) {
        if (showProgress) {
            progress_.emplace(err, cells.size(), TotalLegs(cells));
        }
    }

    void Progress(std::size_t cell, std::int64_t legsDone) override {
        if (progress_) {
            progress_->Update(cell, legsDone);
        }
    }

    void CellDone(std::size_t cell, const study::CellSummary& summary) override {
        if (file_ != nullptr) {
            file_->WriteCell(summary.result);
        }
        ClearProgress();
        table_.Row(cell, summary);
        out_.flush();
    }

    TerminalTable& Table() { return table_; }

    void ClearProgress() {
        if (progress_) {
            progress_->Clear();
        }
    }

private:
    ResultsFile* file_;
    TerminalTable table_;
    std::ostream& out_;
    std::optional<ProgressLine> progress_;
};

int Run(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
        const std::atomic<bool>* stop) {
    const std::uint64_t seed = options.seed ? *options.seed : DrawSeed();
    study::StudyDefinition definition;
    try {
        definition = DefineStudy(options, seed, err);
    } catch (const StudyRefused& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    const std::vector<study::StudyCell> cells = study::MakeCells(definition);
    std::optional<ResultsFile> file;
    if (definition.sets.size() == 1) {
        file.emplace(options.output.value_or("DmgOut.txt"));
    }
    StudyReport report(definition, cells, file ? &*file : nullptr, out, err, showProgress);
    study::CellCollector collector(cells, report);
    const study::EngineOptions engine{options.threads.value_or(EveryCore()), study::Shard{}, stop};
    try {
        if (file) {
            file->OpenResults();
        }
        report.Table().Start();
        study::SwimStudy(cells, engine, collector);
        if (file) {
            file->CloseResults();
        }
    } catch (const study::StudyInterrupted&) {
        report.ClearProgress();
        if (file && file->IsOpen()) {
            file->AbandonResults();
        }
        out.flush();
        err << kProgram << "interrupted; the cells above are complete, the rest were not swum\n";
        return kExitInterrupted;
    } catch (const std::exception& e) {
        report.ClearProgress();
        if (file && file->IsOpen()) {
            file->AbandonResults();
        }
        out.flush();
        err << kProgram << MessageForDisplay(e.what()) << '\n';
        return kExitRunFailed;
    }
    return kExitDone;
}

}  // namespace

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
             const std::atomic<bool>* stop) {
    return Run(options, out, err, showProgress, stop);
}

}  // namespace ostrane::batch
