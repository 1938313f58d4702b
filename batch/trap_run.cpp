/*
 * Runs a trap study from parsed options in one of three ways: whole, as one shard writing a
 * partial file, or by merging the partial files of its shards. Each path defines and checks the
 * study, then holds its outputs, then stops there under check-only; otherwise it hands the work to
 * Ending. Report builds a TrapReport inside that work, and a TrapCollector feeds it complete cells
 * in study order. Rows go to the table and the CSV as each cell arrives, while the chart and the
 * commit of the files wait until the last cell is done.
 */
#include "trap_run.h"

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch_run.h"
#include "run_steps.h"
#include "simulation/message_text.h"
#include "simulation/number_text.h"
#include "study/output/output_file.h"
#include "study/output/partial_file.h"
#include "study/output/progress_line.h"
#include "study/output/trap_chart.h"
#include "study/output/trap_table.h"
#include "study/plan/trap_collector.h"
#include "trap_terminal_table.h"

namespace ostrane::batch {

namespace {

// Every file a trap study writes, under the option that names it.
std::vector<study::NamedOutput> TrapOutputs(const BatchOptions& options) {
    // The order of this list fixes each output's index in StudyOutputs, and TrapReport counts the
    // same way: with only --plot given, the plot is index 0.
    std::vector<study::NamedOutput> outputs;
    if (options.csv) {
        outputs.push_back({"--csv", *options.csv});
    }
    if (options.plot) {
        outputs.push_back({"--plot", *options.plot});
    }
    return outputs;
}

// Reports the study's size without swimming. The leg count comes from MostTrapLegs over the units
// and is printed as an upper bound.
int Checked(const study::TrapDefinition& definition, std::span<const study::TrapUnit> units,
            std::ostream& out) {
    const std::size_t sets = definition.SetCount();
    out << "Checked: " << sets << (sets == 1 ? " parameter set, " : " parameter sets, ")
        << definition.CellCount() << " cells, " << units.size() << " rings of "
        << definition.walks.trials << " animals, at most " << RealToText(study::MostTrapLegs(units))
        << " legs; nothing was swum\n";
    return kExitDone;
}

// Where a complete cell goes: the table, the progress line, the CSV's rows as the cell completes,
// and the cells kept for the chart, which needs them all.
class TrapReport final : public study::TrapCellOutput {
public:
    TrapReport(const study::TrapDefinition& study, long double legs, study::StudyOutputs& outputs,
               const BatchOptions& options, std::ostream& table, std::ostream& err,
               bool showProgress)
        : study_(study), outputs_(outputs), table_(table, study), out_(table) {
        // next counts the outputs present in TrapOutputs' order, so csv_ and plot_ match the
        // indices HoldOutputs was given. Changing one order without the other would send content
        // to the wrong file.
        std::size_t next = 0;
        if (options.csv) {
            csv_ = next++;
        }
        if (options.plot) {
            plot_ = next++;
        }
        // A progress line is made only when the caller asked for one, sized by the cell count and
        // the legs figure passed in.
        if (showProgress) {
            progress_.emplace(err, study.CellCount(), legs);
        }
    }

    void Start() {
        table_.Start();
        if (csv_) {
            // The CSV header goes out before any cell's rows.
            outputs_.Content(*csv_) << study::TrapCsvHeader(study_);
        }
    }

    void Progress(std::size_t cell, std::int64_t legsDone) override {
        if (progress_) {
            progress_->Update(cell, legsDone);
        }
    }

    void CellDone(std::size_t cell, const study::TrapCellSummary& summary) override {
        // The progress line is cleared before rows are printed, so a row does not share a line
        // with it.
        ClearProgress();
        table_.Rows(cell, summary);
        // The table is flushed after each cell, so each cell appears as it completes rather than
        // when the buffer fills.
        out_.flush();
        if (csv_) {
            outputs_.Content(*csv_) << study::TrapCsvCellRows(study_, summary);
        }
        if (plot_) {
            summaries_.push_back(summary);
        }
        // The outputs are checked once per cell, after that cell's writes.
        outputs_.ThrowIfFailed();
    }

    // Once every cell is complete.
    void Finish() {
        // The chart needs every summary, so it is written only here. Commit comes after it, once
        // every cell is done.
        if (plot_) {
            outputs_.Content(*plot_) << study::TrapChart(study_, summaries_);
        }
        outputs_.Commit();
    }

    void ClearProgress() {
        if (progress_) {
            progress_->Clear();
        }
    }

private:
    const study::TrapDefinition& study_;
    study::StudyOutputs& outputs_;
    std::optional<std::size_t> csv_;  // the outputs' places, in TrapOutputs' order
    std::optional<std::size_t> plot_;
    TrapTerminalTable table_;
    std::ostream& out_;
    std::optional<study::ProgressLine> progress_;
    std::vector<study::TrapCellSummary> summaries_;
};

// The outputs of a whole trap study, whether swum here or merged from partial files, all of them
// or none: `swim` hands the blocks to the sink in study order.
int Report(const BatchOptions& options, const study::TrapDefinition& definition, long double legs,
           study::StudyOutputs& outputs, std::ostream& out, std::ostream& err, bool showProgress,
           const std::function<void(study::TrapSink&)>& swim) {
    // An output on standard output keeps it to itself: the table goes to standard error.
    std::ostream& table = outputs.WritesToStandardOutput() ? err : out;
    // report is built inside the work, so abandon can tell whether it exists yet; a failure before
    // emplace has no progress line to clear.
    std::optional<TrapReport> report;
    return Ending(
        err,
        [&] {
            if (report) {
                report->ClearProgress();
            }
            // The flush puts the complete rows out before Ending writes its message.
            table.flush();
        },
        [&] {
            // The report exists before the collector is given it, and Start prints the seed and
            // the CSV header before swim delivers any cell.
            report.emplace(definition, legs, outputs, options, table, err, showProgress);
            study::TrapCollector collector(definition, study::FirstUnits(definition), *report);
            report->Start();
            swim(collector);
            report->Finish();
        },
        "interrupted; the cells above are complete, and no file was written");
}

// Swims one shard and writes its partial file, as its blocks arrive, then puts it in place.
int RunTrapShard(const BatchOptions& options, const study::TrapDefinition& definition,
                 std::span<const study::TrapUnit> units, std::ostream& out, std::ostream& err,
                 const std::atomic<bool>* stop) {
    const study::Shard shard = *options.shard;
    std::optional<study::StudyOutputs> outputs =
        HoldOutputs({{"--partial", *options.partial}}, {}, err, stop);
    if (!outputs) {
        return kExitRefused;
    }
    // Check-only still holds the output first, so a --partial path that is refused is reported
    // even when nothing is swum.
    if (options.checkOnly) {
        return Checked(definition, units, out);
    }
    const int status = Ending(
        err, [] {},
        [&] {
            study::TrapPartialWriter writer(outputs->Content(0),
                                            study::TrapOptionWords(options, options.trap), shard);
            study::SwimTrapShard(study::TrapShardPlan(definition), shard, options.Threads(), stop,
                                 writer);
            // The writer finishes the file before Commit puts it in place.
            writer.Finish();
            outputs->Commit();
        },
        "interrupted; no partial file was written");
    if (status == kExitDone) {
        // When the partial file goes to standard output, this report goes to standard error so it
        // stays out of the file's bytes.
        std::ostream& said = outputs->WritesToStandardOutput() ? err : out;
        said << "Seed " << definition.walks.seed << "\nShard " << shard.index << " of "
             << shard.count << " written to " << *options.partial << '\n';
    }
    return status;
}

}  // namespace

int RunTrap(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
            const std::atomic<bool>* stop) {
    // A given seed is used as it is; otherwise one is drawn, and Start prints it either way.
    const std::uint64_t seed = options.seed ? *options.seed : study::DrawSeed();
    study::TrapDefinition definition;
    std::vector<study::TrapUnit> units;
    try {
        definition = study::DefineTrapStudy(options, options.trap, seed);
        // Limits are checked against the shard count, or 1 for a whole study.
        study::CheckTrapLimits(definition, options.shard ? options.shard->count : 1);
        if (options.plot) {
            study::CheckTrapChart(definition);
        }
        units = study::MakeTrapUnits(definition);
    } catch (const std::bad_alloc&) {
        err << kProgram << kOutOfMemory << '\n';
        return kExitRunFailed;
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    // A shard holds only its --partial file, so --csv and --plot are never held on this path.
    if (options.shard) {
        return RunTrapShard(options, definition, units, out, err, stop);
    }
    // Held from here until written: a second study naming one of them is refused.
    std::optional<study::StudyOutputs> outputs = HoldOutputs(TrapOutputs(options), {}, err, stop);
    if (!outputs) {
        return kExitRefused;
    }
    // Every check comes before this point; what follows writes and swims.
    if (options.checkOnly) {
        return Checked(definition, units, out);
    }
    const study::EngineOptions engine{options.Threads(), 0, stop};
    // MostTrapLegs is passed on as the legs figure that sizes the progress line.
    return Report(options, definition, study::MostTrapLegs(units), *outputs, out, err, showProgress,
                  [&](study::TrapSink& sink) { study::SwimTrapStudy(units, engine, sink); });
}

int MergeTrap(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
              const std::atomic<bool>* stop) {
    // merge is an optional so it can be built inside the try, where a bad partial file becomes a
    // refusal.
    std::optional<study::TrapPartialMerge> merge;
    std::vector<study::TrapUnit> units;
    try {
        // --output is refused before any partial file is read.
        if (options.output) {
            throw UsageError(
                "--output: the results file holds a displacement study's DMG; a trap study writes "
                "--csv and --plot");
        }
        merge.emplace(options.partials);
        if (options.plot) {
            study::CheckTrapChart(merge->Study());
        }
        units = study::MakeTrapUnits(merge->Study());
    } catch (const std::bad_alloc&) {
        err << kProgram << kOutOfMemory << '\n';
        return kExitRunFailed;
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    std::optional<study::StudyOutputs> outputs =
        HoldOutputs(TrapOutputs(options), options.partials, err, stop);
    if (!outputs) {
        return kExitRefused;
    }
    if (options.checkOnly) {
        return Checked(merge->Study(), units, out);
    }
    // Replay of the merged partial files takes the place of swimming and receives the stop flag,
    // so an interrupt ends it as well.
    return Report(options, merge->Study(), study::MostTrapLegs(units), *outputs, out, err,
                  showProgress, [&](study::TrapSink& sink) { merge->Replay(sink, stop); });
}

}  // namespace ostrane::batch
