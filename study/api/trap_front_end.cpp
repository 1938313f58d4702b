/*
 * Runs a trap study on background threads and turns its summaries into a ResultTable. The
 * constructor defines and checks the study, builds its units, and gives BackgroundSwim a job. That
 * job swims the units through a TrapCollector, which reports back to this object's Progress and
 * CellDone. Table waits for the swim to end and then writes each collected summary's CSV rows,
 * adding a catch column when a density is set.
 */
#include "study/api/trap_front_end.h"

#include <optional>

#include "study/output/trap_table.h"
#include "study/plan/study_options.h"

namespace ostrane::study {

TrapDefinition CheckedTrapStudy(const TrapStudyOptions& options) {
    // The seed chosen here is stored in the definition, and Table later reports it as table.seed.
    const std::uint64_t seed = options.walks.seed ? *options.walks.seed : DrawSeed();
    TrapDefinition study = DefineTrapStudy(options.walks, options.trap, seed);
    // Checking happens here, in the constructor's first initialiser, so a refusal is thrown before
    // BackgroundSwim starts any thread.
    CheckTrapLimits(study, 1);
    return study;
}

BackgroundTrapStudy::BackgroundTrapStudy(const TrapStudyOptions& options, ProgressStyle style)
    : study_(CheckedTrapStudy(options)),
      units_(MakeTrapUnits(study_)),
      swim_(study_.CellCount(), MostTrapLegs(units_), style,
            [this, threads = options.walks.Threads()](const std::atomic<bool>* stop) {
                TrapCollector collector(study_, FirstUnits(study_), *this);
                SwimTrapStudy(units_, EngineOptions{threads, 0, stop}, collector);
            }) {}

void BackgroundTrapStudy::Progress(std::size_t cell, std::int64_t legsDone) {
    swim_.Progress(cell, legsDone);
}

void BackgroundTrapStudy::CellDone(std::size_t, const TrapCellSummary& summary) {
    // No lock is taken here, because the swimming threads deliver summaries one at a time.
    summaries_.push_back(summary);
}

ResultTable BackgroundTrapStudy::Table() {
    // This must come first: summaries_ is read only after the swim has ended.
    swim_.Ended();
    ResultTable table;
    table.seed = study_.walks.seed;
    for (const CsvColumn& column : TrapCsvColumns(study_)) {
        table.AddColumn(column.name, column.kind);
    }
    // The catch at the density given, as the terminal's table has it, after the CSV's columns.
    std::optional<std::size_t> atDensity;
    // The catch column is added after all the CSV columns, so the CSV fields' indices 0 to
    // row.size() - 1 still line up.
    if (study_.density) {
        atDensity = table.AddColumn("catch", ColumnKind::Real);
    }
    for (const TrapCellSummary& summary : summaries_) {
        for (const std::vector<std::string>& row : TrapCsvRows(study_, summary)) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                table.AddField(c, row[c]);
            }
        }
        if (atDensity) {
            for (const SoakCatch& soak : summary.soaks) {
                // The ring index is not used, so every ring of a soak gets the same catch; a soak
                // with three rings appends three equal reals, one for each of its ring rows.
                for (std::size_t ring = 0; ring < soak.rings.size(); ++ring) {
                    table.AddReal(*atDensity,
                                  static_cast<double>(soak.area * *study_.density / 10000));
                }
            }
        }
    }
    return table;
}

}  // namespace ostrane::study
