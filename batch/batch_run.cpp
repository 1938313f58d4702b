/*
 * Carries a parsed command line to its exit status. RunBatch chooses between merge, trap study and
 * plain run. Run and Merge build a StudyDefinition and check it, then hand it to Report. Report
 * holds the outputs, makes the cells and drives a swim function whose blocks go to a
 * CellCollector, which passes complete cells on to a StudyReport. StudyReport writes each cell to
 * the terminal table and to every held output as the cell completes, and commits the outputs once
 * all cells are done. A shard instead streams its blocks into its partial file.
 */
#include "batch_run.h"

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "run_steps.h"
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

// The results file: the one --output names, or DmgOut.txt when no other output is asked for.
std::optional<std::string> ResultsPath(const BatchOptions& options) {
    // Once any output is named, a results file is written only if --output names it. "--csv t.csv"
    // alone writes no results file.
    if (options.output || options.csv || options.plot) {
        return options.output;
    }
    return "DmgOut.txt";
}

// Every file the command line writes, under the option that names it.
std::vector<study::NamedOutput> NamedOutputs(const BatchOptions& options) {
    // CheckCombination guarantees that a shard has a partial path and no other output.
    if (options.shard) {
        return {{"--partial", *options.partial}};
    }
    // The order here is --output, --csv, --plot. OutputPlaces and HoldOutputs both depend on it,
    // so the indexes they use stay in step.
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

// Where each output's content goes, among the study's outputs.
struct OutputPlaces {
    std::optional<std::size_t> results;
    std::optional<std::size_t> csv;
    std::optional<std::size_t> plot;

    // Any option other than --output and --csv is taken as the plot. This holds because only
    // Report builds these places, and only from outputs without a shard, where those three are the
    // only names.
    explicit OutputPlaces(const std::vector<study::NamedOutput>& outputs) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const std::string& option = outputs[i].option;
            (option == "--output" ? results : option == "--csv" ? csv : plot) = i;
        }
    }
};

// --check: every check of the study and its outputs has passed; says what would be swum.
int Checked(const study::StudyDefinition& definition, std::ostream& out) {
    // Prints counts only. Reaching this point means every check has passed.
    out << "Checked: " << definition.sets.size()
        << (definition.sets.size() == 1 ? " parameter set, " : " parameter sets, ")
        << definition.CellCount() << " cells of " << definition.trials << " trials, "
        << RealToText(study::StudyLegs(definition)) << " legs; nothing was swum\n";
    return kExitDone;
}

// The outputs of a study, held from their checks; the refusal of one is the study's.
std::optional<study::StudyOutputs> HoldStudyOutputs(const BatchOptions& options,
                                                    std::span<const std::string> inputs,
                                                    std::ostream& err,
                                                    const std::atomic<bool>* stop) {
    // For a merge, the inputs are its partial files, passed on with the outputs.
    return HoldOutputs(NamedOutputs(options), inputs, err, stop);
}

// Where a complete cell goes: the table, the progress line, each output's content as the cell
// completes, and the cells kept for the chart, which needs them all.
class StudyReport final : public study::CellOutput {
public:
    // The progress line is made only when showProgress is set, sized from the cells' count and
    // total legs. out_ is the table's stream, kept so that each row can be flushed.
    StudyReport(const study::StudyDefinition& study, std::span<const study::StudyCell> cells,
                study::StudyOutputs& outputs, const OutputPlaces& places, std::ostream& table,
                std::ostream& err, bool showProgress)
        : study_(study), outputs_(outputs), places_(places), table_(table, study), out_(table) {
        if (showProgress) {
            progress_.emplace(err, cells.size(), study::TotalLegs(cells));
        }
    }

    // Writes the headers before any cell arrives. The results file's header ends in "\r\n".
    void Start() {
        table_.Start();
        if (places_.results) {
            outputs_.Content(*places_.results) << ResultsFile::kHeader << "\r\n";
        }
        if (places_.csv) {
            outputs_.Content(*places_.csv) << study::CsvHeader(study_);
        }
    }

    void Progress(std::size_t cell, std::int64_t legsDone) override {
        if (progress_) {
            progress_->Update(cell, legsDone);
        }
    }

    // The progress line is cleared first so the row is not printed over it, and the table is
    // flushed so the row shows at once. ThrowIfFailed comes last: a failed write ends the study
    // only after the cell's row has been shown.
    void CellDone(std::size_t cell, const study::CellSummary& summary) override {
        ClearProgress();
        table_.Row(cell, summary);
        out_.flush();
        if (places_.results) {
            outputs_.Content(*places_.results) << ResultsLine(summary.result);
        }
        if (places_.csv) {
            outputs_.Content(*places_.csv) << study::CsvRow(study_, summary);
        }
        if (places_.plot) {
            // The chart needs every cell, so summaries are kept only when a plot is asked for.
            summaries_.push_back(summary);
        }
        outputs_.ThrowIfFailed();
    }

    // Once every cell is complete.
    void Finish() {
        // The chart is written, then everything is committed together. A failure before this point
        // leaves the outputs uncommitted.
        if (places_.plot) {
            outputs_.Content(*places_.plot) << study::StudyChart(study_, summaries_);
        }
        outputs_.Commit();
    }

    void ClearProgress() {
        if (progress_) {
            progress_->Clear();
        }
    }

private:
    const study::StudyDefinition& study_;
    study::StudyOutputs& outputs_;
    const OutputPlaces& places_;
    TerminalTable table_;
    std::ostream& out_;
    std::optional<study::ProgressLine> progress_;
    std::vector<study::CellSummary> summaries_;
};

// The outputs of a whole study, whether swum here or merged from partial files: `swim` hands the
// blocks to the sink in study order.
int Report(const BatchOptions& options, const study::StudyDefinition& definition,
           std::span<const std::string> inputs, std::ostream& out, std::ostream& err,
           bool showProgress, const std::atomic<bool>* stop,
           const std::function<void(std::span<const study::StudyCell>, study::BlockSink&)>& swim) {
    // Outputs are held before the checkOnly return, so --check also refuses outputs that a run
    // would refuse.
    std::optional<study::StudyOutputs> outputs = HoldStudyOutputs(options, inputs, err, stop);
    if (!outputs) {
        return kExitRefused;
    }
    // Every check comes before this point; what follows writes and swims.
    if (options.checkOnly) {
        return Checked(definition, out);
    }
    // An output on standard output keeps it to itself: the table goes to standard error.
    std::ostream& table = outputs->WritesToStandardOutput() ? err : out;
    // Built from the same NamedOutputs order as the held outputs, so each index names the right
    // content.
    const OutputPlaces places(NamedOutputs(options));
    std::vector<study::StudyCell> cells;
    // Declared outside the work so the cleanup can reach the report. It stays empty if the work
    // fails before building it.
    std::optional<StudyReport> report;
    return Ending(
        err,
        [&] {
            // The cleanup may run before the report exists.
            if (report) {
                report->ClearProgress();
            }
            table.flush();
        },
        [&] {
            cells = study::MakeCells(definition);
            report.emplace(definition, cells, *outputs, places, table, err, showProgress);
            // The collector is the BlockSink that swim feeds, and the report is where it sends
            // complete cells.
            study::CellCollector collector(cells, *report);
            // Start writes the headers, so it must come before any block is swum.
            report->Start();
            swim(cells, collector);
            report->Finish();
        },
        "interrupted; the cells above are complete, and no file was written");
}

// Swims one shard and writes its partial file, as its blocks arrive, then puts it in place.
int RunShard(const BatchOptions& options, const study::StudyDefinition& definition,
             std::ostream& out, std::ostream& err, const std::atomic<bool>* stop) {
    // The only output is --partial, so it is content 0 below.
    const study::Shard shard = *options.shard;
    std::optional<study::StudyOutputs> outputs = HoldStudyOutputs(options, {}, err, stop);
    if (!outputs) {
        return kExitRefused;
    }
    if (options.checkOnly) {
        return Checked(definition, out);
    }
    const int status = Ending(
        err, [] {},
        [&] {
            // Blocks are written as they arrive. Commit is called only after Finish, so an
            // interrupted shard leaves no partial file.
            study::PartialWriter writer(outputs->Content(0), definition, shard);
            study::SwimShard(study::ShardPlan(definition), shard, options.Threads(), stop, writer);
            writer.Finish();
            outputs->Commit();
        },
        "interrupted; no partial file was written");
    if (status == kExitDone) {
        // When the partial goes to standard output, the summary goes to standard error so it stays
        // out of the file.
        std::ostream& said = outputs->WritesToStandardOutput() ? err : out;
        said << "Seed " << definition.seed << "\nShard " << shard.index << " of " << shard.count
             << " written to " << *options.partial << '\n';
    }
    return status;
}

int Run(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
        const std::atomic<bool>* stop) {
    // Shards always carry a seed, so a seed is drawn only for an unsharded run.
    const std::uint64_t seed = options.seed ? *options.seed : study::DrawSeed();
    study::StudyDefinition definition;
    // bad_alloc is caught before std::exception, its base class, so running out of memory gives
    // status 1 rather than 2. Every other failure to define or check the study is a refusal.
    try {
        definition = study::DefineStudy(options, seed);
        study::CheckStudyLimits(definition, options.shard ? options.shard->count : 1);
        // A shard writes only its partial, so its outputs are checked when the partials are
        // merged.
        if (!options.shard) {
            CheckOutputs(options, definition);
        }
        if (options.plot) {
            study::CheckStudyChart(definition);
        }
    } catch (const std::bad_alloc&) {
        err << kProgram << kOutOfMemory << '\n';
        return kExitRunFailed;
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    if (options.shard) {
        return RunShard(options, definition, out, err, stop);
    }
    const study::EngineOptions engine{options.Threads(), 0, stop};
    return Report(options, definition, {}, out, err, showProgress, stop,
                  [&](std::span<const study::StudyCell> cells, study::BlockSink& sink) {
                      study::SwimStudy(cells, engine, sink);
                  });
}

int Merge(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
          const std::atomic<bool>* stop) {
    std::optional<study::PartialMerge> merge;
    try {
        // Reading the partials happens inside the try, so an unreadable or mismatched file is
        // reported as a refusal.
        merge.emplace(options.partials);
        CheckOutputs(options, merge->Study());
        if (options.plot) {
            study::CheckStudyChart(merge->Study());
        }
    } catch (const std::bad_alloc&) {
        err << kProgram << kOutOfMemory << '\n';
        return kExitRunFailed;
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    return Report(options, merge->Study(), options.partials, out, err, showProgress, stop,
                  [&](std::span<const study::StudyCell>, study::BlockSink& sink) {
                      merge->Replay(sink, stop);
                  });
}

}  // namespace

// Sends Merge, Trap and Run each their own way. For a merge, the trap test reads only the first
// partial. A PartialMismatch from that read is dropped, and the file goes to the plain merge;
// other exceptions pass on to the caller.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
             const std::atomic<bool>* stop) {
    if (options.action == BatchOptions::Action::Merge) {
        // A trap study's shards by the first file's first line; a file that cannot be read is
        // the merge's to refuse.
        bool trap = false;
        try {
            trap = !options.partials.empty() && study::IsTrapPartial(options.partials[0]);
        } catch (const study::PartialMismatch&) {
        }
        return trap ? MergeTrap(options, out, err, showProgress, stop)
                    : Merge(options, out, err, showProgress, stop);
    }
    if (options.action == BatchOptions::Action::Trap) {
        return RunTrap(options, out, err, showProgress, stop);
    }
    return Run(options, out, err, showProgress, stop);
}

}  // namespace ostrane::batch
