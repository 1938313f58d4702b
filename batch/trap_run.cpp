#include "trap_run.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch_run.h"
#include "simulation/message_text.h"
#include "simulation/number_text.h"
#include "study/output/output_file.h"
#include "study/output/progress_line.h"
#include "study/output/trap_chart.h"
#include "study/output/trap_table.h"
#include "study/plan/trap_collector.h"
#include "trap_terminal_table.h"

namespace ostrane::batch {

namespace {

constexpr const char* kProgram = "ostrane-batch: ";

// Every file a trap study writes, under the option that names it.
std::vector<study::NamedOutput> TrapOutputs(const BatchOptions& options) {
    if (options.shard) {
        return {{"--partial", *options.partial}};
    }
    std::vector<study::NamedOutput> outputs;
    if (options.csv) {
        outputs.push_back({"--csv", *options.csv});
    }
    if (options.plot) {
        outputs.push_back({"--plot", *options.plot});
    }
    return outputs;
}

// The legs the units' animals would swim to the longest soak, none stopped early.
long double MostLegs(std::span<const study::TrapUnit> units) {
    long double legs = 0;
    for (const study::TrapUnit& unit : units) {
        legs += static_cast<long double>(unit.Legs()) * static_cast<long double>(unit.animals);
    }
    return legs;
}

int Checked(const study::TrapDefinition& definition, std::span<const study::TrapUnit> units,
            std::ostream& out) {
    const std::size_t sets = definition.SetCount();
    out << "Checked: " << sets << (sets == 1 ? " parameter set, " : " parameter sets, ")
        << definition.CellCount() << " cells, " << units.size() << " rings of "
        << definition.walks.trials << " animals, at most " << RealToText(MostLegs(units))
        << " legs; nothing was swum\n";
    return kExitDone;
}

// Where a complete cell goes: the table, the progress line, and the cells kept for the outputs.
class TrapReport final : public study::TrapCellOutput {
public:
    TrapReport(const study::TrapDefinition& study, std::span<const study::TrapUnit> units,
               std::ostream& out, std::ostream& err, bool showProgress)
        : table_(out, study), out_(out) {
        if (showProgress) {
            progress_.emplace(err, study.CellCount(), MostLegs(units));
        }
    }

    void Progress(std::size_t cell, std::int64_t legsDone) override {
        if (progress_) {
            progress_->Update(cell, legsDone);
        }
    }

    void CellDone(std::size_t cell, const study::TrapCellSummary& summary) override {
        ClearProgress();
        table_.Rows(cell, summary);
        out_.flush();
        summaries_.push_back(summary);
    }

    TrapTerminalTable& Table() { return table_; }
    const std::vector<study::TrapCellSummary>& Summaries() const { return summaries_; }

    void ClearProgress() {
        if (progress_) {
            progress_->Clear();
        }
    }

private:
    TrapTerminalTable table_;
    std::ostream& out_;
    std::optional<study::ProgressLine> progress_;
    std::vector<study::TrapCellSummary> summaries_;
};

void WriteTrapOutputs(const BatchOptions& options, const study::TrapDefinition& definition,
                      std::span<const study::TrapCellSummary> summaries) {
    if (options.csv) {
        study::WriteOutput(*options.csv, study::TrapCsvTable(definition, summaries));
    }
    if (options.plot) {
        study::WriteOutput(*options.plot, study::TrapChart(definition, summaries));
    }
}

// The outputs of a whole trap study, whether swum here or merged: `swim` hands the blocks to the
// sink in study order.
int Report(const BatchOptions& options, const study::TrapDefinition& definition,
           std::span<const study::TrapUnit> units, std::ostream& out, std::ostream& err,
           bool showProgress, const std::function<void(study::TrapSink&)>& swim) {
    TrapReport report(definition, units, out, err, showProgress);
    study::TrapCollector collector(definition, study::FirstUnits(definition), report);
    const auto abandon = [&] {
        report.ClearProgress();
        out.flush();
    };
    if (options.checkOnly) {
        return Checked(definition, units, out);
    }
    try {
        report.Table().Start();
        swim(collector);
        WriteTrapOutputs(options, definition, report.Summaries());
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

}  // namespace

int RunTrap(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
            const std::atomic<bool>* stop) {
    const std::uint64_t seed = options.seed ? *options.seed : study::DrawSeed();
    study::TrapDefinition definition;
    try {
        definition = study::DefineTrapStudy(options, options.trap, seed);
        study::CheckTrapLimits(definition, options.shard ? options.shard->count : 1);
        if (options.plot) {
            study::CheckTrapChart(definition);
        }
        study::CheckOutputs(TrapOutputs(options), {});
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
        return kExitRefused;
    }
    const std::vector<study::TrapUnit> units = study::MakeTrapUnits(definition);
    const study::EngineOptions engine{options.Threads(), 0, stop};
    return Report(options, definition, units, out, err, showProgress,
                  [&](study::TrapSink& sink) { study::SwimTrapStudy(units, engine, sink); });
}

}  // namespace ostrane::batch
