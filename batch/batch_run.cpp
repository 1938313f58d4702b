#include "batch_run.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "progress.h"
#include "simulation/message_text.h"
#include "simulation/number_text.h"
#include "simulation/results_file.h"
#include "study/block_engine.h"
#include "study/cell_collector.h"
#include "study/csv_table.h"
#include "study/partial_file.h"
#include "study/replace_file.h"
#include "study/study_chart.h"
#include "study_setup.h"
#include "terminal_table.h"

namespace ostrane::batch {

namespace {

constexpr const char* kProgram = "ostrane-batch: ";

int EveryCore() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// In extended, which holds the legs of any study: 2^53 trials of 2^31 legs overflow 64 bits.
long double TotalLegs(std::span<const study::StudyCell> cells) {
    long double legs = 0;
    for (const study::StudyCell& cell : cells) {
        legs += cell.pass ? static_cast<long double>(cell.pass->legCount) *
                                static_cast<long double>(cell.parameters.NofTrials)
                          : 0;
    }
    return legs;
}

// --check: every check of the study and its outputs has passed; says what would be swum.
int Checked(const study::StudyDefinition& definition, std::span<const study::StudyCell> cells,
            std::ostream& out) {
    out << "Checked: " << definition.sets.size()
        << (definition.sets.size() == 1 ? " parameter set, " : " parameter sets, ") << cells.size()
        << " cells of " << definition.trials << " trials, " << RealToText(TotalLegs(cells))
        << " legs; nothing was swum\n";
    return kExitDone;
}

// Where a complete cell goes: the results file, the table, the progress line, and the cells kept
// for the CSV table.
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
        summaries_.push_back(summary);
    }

    TerminalTable& Table() { return table_; }
    const std::vector<study::CellSummary>& Summaries() const { return summaries_; }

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
    std::vector<study::CellSummary> summaries_;
};

// The outputs of a whole study, whether swum here or merged from partial files: `swim` hands the
// blocks to the sink in study order.
int Report(const BatchOptions& options, const study::StudyDefinition& definition,
           std::span<const study::StudyCell> cells, std::ostream& out, std::ostream& err,
           bool showProgress, const std::function<void(study::BlockSink&)>& swim) {
    std::optional<ResultsFile> file;
    if (definition.sets.size() == 1) {
        file.emplace(options.output.value_or("DmgOut.txt"));
    }
    StudyReport report(definition, cells, file ? &*file : nullptr, out, err, showProgress);
    study::CellCollector collector(cells, report);
    const auto abandon = [&] {
        report.ClearProgress();
        if (file && file->IsOpen()) {
            file->AbandonResults();
        }
        out.flush();
    };
    // Every check comes before this point; what follows writes and swims.
    if (options.checkOnly) {
        return Checked(definition, cells, out);
    }
    try {
        if (file) {
            file->OpenResults();
        }
        report.Table().Start();
        swim(collector);
        if (file) {
            file->CloseResults();
        }
        if (options.csv) {
            study::ReplaceFile(*options.csv, study::CsvTable(definition, report.Summaries()));
        }
        if (options.plot) {
            study::ReplaceFile(*options.plot, study::StudyChart(definition, report.Summaries()));
        }
    } catch (const study::StudyInterrupted&) {
        abandon();
        err << kProgram << "interrupted; the cells above are complete, and no table or chart "
            << "was written\n";
        return kExitInterrupted;
    } catch (const std::exception& e) {
        abandon();
        err << kProgram << MessageForDisplay(e.what()) << '\n';
        return kExitRunFailed;
    }
    return kExitDone;
}

// Swims one shard and writes its partial file whole.
int RunShard(const BatchOptions& options, const study::StudyDefinition& definition,
             std::span<const study::StudyCell> cells, std::ostream& out, std::ostream& err,
             const std::atomic<bool>* stop) {
    const study::Shard shard = *options.shard;
    std::ostringstream text;
    study::PartialWriter writer(text, definition, shard);
    if (options.checkOnly) {
        return Checked(definition, cells, out);
    }
    try {
        study::SwimStudy(cells, {options.threads.value_or(EveryCore()), shard, stop}, writer);
        writer.Finish();
        study::ReplaceFile(*options.partial, text.str());
    } catch (const study::StudyInterrupted&) {
        err << kProgram << "interrupted; no partial file was written\n";
        return kExitInterrupted;
    } catch (const std::exception& e) {
        err << kProgram << MessageForDisplay(e.what()) << '\n';
        return kExitRunFailed;
    }
    out << "Seed " << definition.seed << "\nShard " << shard.index << " of " << shard.count
        << " written to " << *options.partial << '\n';
    return kExitDone;
}

int Run(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
        const std::atomic<bool>* stop) {
    const std::uint64_t seed = options.seed ? *options.seed : DrawSeed();
    study::StudyDefinition definition;
    try {
        definition = DefineStudy(options, seed);
        if (!options.shard) {
            CheckOutputs(options, definition.sets.size());
        }
        if (options.plot) {
            study::CheckStudyChart(definition);
        }
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    const std::vector<study::StudyCell> cells = study::MakeCells(definition);
    if (options.shard) {
        return RunShard(options, definition, cells, out, err, stop);
    }
    const study::EngineOptions engine{options.threads.value_or(EveryCore()), study::Shard{}, stop};
    return Report(options, definition, cells, out, err, showProgress,
                  [&](study::BlockSink& sink) { study::SwimStudy(cells, engine, sink); });
}

int Merge(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
          const std::atomic<bool>* stop) {
    std::optional<study::PartialMerge> merge;
    try {
        merge.emplace(options.partials);
        CheckOutputs(options, merge->Study().sets.size());
        if (options.plot) {
            study::CheckStudyChart(merge->Study());
        }
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    const std::vector<study::StudyCell> cells = study::MakeCells(merge->Study());
    return Report(options, merge->Study(), cells, out, err, showProgress,
                  [&](study::BlockSink& sink) { merge->Replay(cells, sink, stop); });
}

}  // namespace

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
             const std::atomic<bool>* stop) {
    if (options.action == BatchOptions::Action::Merge) {
        return Merge(options, out, err, showProgress, stop);
    }
    return Run(options, out, err, showProgress, stop);
}

}  // namespace ostrane::batch
