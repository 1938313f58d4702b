#include "batch_run.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/message_text.h"
#include "simulation/number_text.h"
#include "simulation/results_file.h"
#include "study/engine/block_engine.h"
#include "study/output/csv_table.h"
#include "study/output/output_file.h"
#include "study/output/partial_file.h"
#include "study/output/progress_line.h"
#include "study/output/study_chart.h"
#include "study/plan/cell_collector.h"
#include "study/plan/shard_plan.h"
#include "terminal_table.h"
#include "trap_run.h"

namespace ostrane::batch {

namespace {

constexpr const char* kProgram = "ostrane-batch: ";

// The results file: the one --output names, or DmgOut.txt when no other output is asked for.
std::optional<std::string> ResultsPath(const BatchOptions& options) {
    if (options.output || options.csv || options.plot) {
        return options.output;
    }
    return "DmgOut.txt";
}

// Every file the command line writes, under the option that names it.
std::vector<study::NamedOutput> NamedOutputs(const BatchOptions& options) {
    if (options.shard) {
        return {{"--partial", *options.partial}};
    }
    std::vector<study::NamedOutput> outputs;
    if (const auto results = ResultsPath(options)) {
        outputs.push_back({"--output", *results});
    }
    if (options.csv) {
        outputs.push_back({"--csv", *options.csv});
    }
    if (options.plot) {
        outputs.push_back({"--plot", *options.plot});
    }
    return outputs;
}

// Each written whole, once every cell is complete.
void WriteOutputs(const BatchOptions& options, const study::StudyDefinition& definition,
                  std::span<const study::CellSummary> summaries) {
    if (const auto results = ResultsPath(options)) {
        std::vector<CellResult> cells;
        for (const study::CellSummary& summary : summaries) {
            cells.push_back(summary.result);
        }
        study::WriteOutput(*results, ResultsText(cells));
    }
    if (options.csv) {
        study::WriteOutput(*options.csv, study::CsvTable(definition, summaries));
    }
    if (options.plot) {
        study::WriteOutput(*options.plot, study::StudyChart(definition, summaries));
    }
}

// --check: every check of the study and its outputs has passed; says what would be swum.
int Checked(const study::StudyDefinition& definition, std::span<const study::StudyCell> cells,
            std::ostream& out) {
    out << "Checked: " << definition.sets.size()
        << (definition.sets.size() == 1 ? " parameter set, " : " parameter sets, ") << cells.size()
        << " cells of " << definition.trials << " trials, " << RealToText(study::TotalLegs(cells))
        << " legs; nothing was swum\n";
    return kExitDone;
}

// Where a complete cell goes: the table, the progress line, and the cells kept for the outputs.
class StudyReport final : public study::CellOutput {
public:
    StudyReport(const study::StudyDefinition& study, std::span<const study::StudyCell> cells,
                std::ostream& out, std::ostream& err, bool showProgress)
        : table_(out, study), out_(out) {
        if (showProgress) {
            progress_.emplace(err, cells.size(), study::TotalLegs(cells));
        }
    }

    void Progress(std::size_t cell, std::int64_t legsDone) override {
        if (progress_) {
            progress_->Update(cell, legsDone);
        }
    }

    void CellDone(std::size_t cell, const study::CellSummary& summary) override {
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
    TerminalTable table_;
    std::ostream& out_;
    std::optional<study::ProgressLine> progress_;
    std::vector<study::CellSummary> summaries_;
};

// The outputs of a whole study, whether swum here or merged from partial files: `swim` hands the
// blocks to the sink in study order.
int Report(const BatchOptions& options, const study::StudyDefinition& definition,
           std::span<const study::StudyCell> cells, std::ostream& out, std::ostream& err,
           bool showProgress, const std::function<void(study::BlockSink&)>& swim) {
    StudyReport report(definition, cells, out, err, showProgress);
    study::CellCollector collector(cells, report);
    const auto abandon = [&] {
        report.ClearProgress();
        out.flush();
    };
    // Every check comes before this point; what follows writes and swims.
    if (options.checkOnly) {
        return Checked(definition, cells, out);
    }
    try {
        report.Table().Start();
        swim(collector);
        WriteOutputs(options, definition, report.Summaries());
    } catch (const study::StudyInterrupted&) {
        abandon();
        err << kProgram << "interrupted; the cells above are complete, and no file was written\n";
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
             std::ostream& out, std::ostream& err, const std::atomic<bool>* stop) {
    const study::Shard shard = *options.shard;
    std::ostringstream text;
    study::PartialWriter writer(text, definition, shard);
    if (options.checkOnly) {
        return Checked(definition, study::MakeCells(definition), out);
    }
    try {
        study::SwimShard(study::ShardPlan(definition), shard, options.Threads(), stop, writer);
        writer.Finish();
        study::WriteOutput(*options.partial, text.str());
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
    const std::uint64_t seed = options.seed ? *options.seed : study::DrawSeed();
    study::StudyDefinition definition;
    try {
        definition = study::DefineStudy(options, seed);
        study::CheckStudyLimits(definition, options.shard ? options.shard->count : 1);
        if (!options.shard) {
            CheckOutputs(options, definition);
        }
        if (options.plot) {
            study::CheckStudyChart(definition);
        }
        study::CheckOutputs(NamedOutputs(options), {});
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    if (options.shard) {
        return RunShard(options, definition, out, err, stop);
    }
    const std::vector<study::StudyCell> cells = study::MakeCells(definition);
    const study::EngineOptions engine{options.Threads(), 0, stop};
    return Report(options, definition, cells, out, err, showProgress,
                  [&](study::BlockSink& sink) { study::SwimStudy(cells, engine, sink); });
}

int Merge(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
          const std::atomic<bool>* stop) {
    std::optional<study::PartialMerge> merge;
    try {
        merge.emplace(options.partials);
        CheckOutputs(options, merge->Study());
        if (options.plot) {
            study::CheckStudyChart(merge->Study());
        }
        study::CheckOutputs(NamedOutputs(options), options.partials);
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    const std::vector<study::StudyCell> cells = study::MakeCells(merge->Study());
    return Report(options, merge->Study(), cells, out, err, showProgress,
                  [&](study::BlockSink& sink) { merge->Replay(sink, stop); });
}

}  // namespace

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
             const std::atomic<bool>* stop) {
    if (options.action == BatchOptions::Action::Merge) {
        return Merge(options, out, err, showProgress, stop);
    }
    if (options.action == BatchOptions::Action::Trap) {
        return RunTrap(options, out, err, showProgress, stop);
    }
    return Run(options, out, err, showProgress, stop);
}

}  // namespace ostrane::batch
