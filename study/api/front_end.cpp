/*
 * Builds result tables for a study: a background run whose cell summaries become one row per cell,
 * plus tables of every leg position, of each track's endpoint, or of the theoretical values per
 * cell. Each of the last three starts a row with the cell's key columns through CellRows and then
 * adds its own fields. The track and endpoint tables check their size against fixed limits before
 * any swimming and throw StudyRefused past them. BackgroundStudy forwards the engine's progress to
 * BackgroundSwim and keeps the cell summaries, which Table turns into rows only after the swim has
 * ended.
 */
#include "study/api/front_end.h"

#include <algorithm>
#include <cmath>

#include "simulation/number_text.h"
#include "study/engine/block_engine.h"
#include "study/output/csv_table.h"
#include "study/plan/shard_plan.h"

namespace ostrane::study {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A direction from +y towards +x, in 0 to 2 pi.
double Bearing(double dx, double dy) {
    // atan2 takes dx first, so the angle runs clockwise from +y: dx 1, dy 0 gives pi/2; dx -1, dy
    // 0 gives -pi/2, shifted here to 3pi/2.
    const double angle = std::atan2(dx, dy);
    return angle < 0 ? angle + 2 * kPi : angle;
}

// The turn from one heading to the next, in -pi to pi.
double Turn(double from, double to) {
    const double turn = to - from;
    // Wraps the difference into (-pi, pi]: from 6.11 to 0.17 the raw turn is -5.94, below -pi, so
    // 2 pi is added to give 0.35; a raw -pi becomes pi.
    return turn > kPi ? turn - 2 * kPi : turn <= -kPi ? turn + 2 * kPi : turn;
}

void CheckPerCell(std::int64_t perCell) {
    WholeNumber("n", std::to_string(perCell), 1, kMostTrackPoints, {}, Spelling::Arguments);
}

// What a table of the cells' own values needs: the study, its cells, and the cells' keys.
struct CellRows {
    // study is declared before cells, so it is already built when MakeCells reads it; places
    // records where the requested columns landed, for AddCell.
    explicit CellRows(const StudyOptions& options, std::span<const char* const> columns)
        : study(CheckedStudy(options)), cells(MakeCells(study)) {
        table.seed = study.seed;
        places = AddCsvColumns(table, CsvColumns(study), columns);
    }

    // Adds the cell's own columns to a row, as the study's table has them.
    void AddCell(std::size_t cell, std::int32_t legs = 0, long double theory = 0) {
        // legs and theory stay zero unless the caller asks for them; only the theory table does.
        CellSummary summary;
        summary.parameters = cells[cell].parameters;
        summary.soak = cells[cell].soak;
        summary.models = cells[cell].models;
        summary.legs = legs;
        summary.dmgRmsTheory = theory;
        AddCsvFields(table, places, CsvFields(study, summary));
    }

    // The total is used by the size checks of the track and endpoint tables.
    std::int64_t Legs() const {
        std::int64_t legs = 0;
        for (const StudyCell& cell : cells) {
            legs += cell.Legs();
        }
        return legs;
    }

    StudyDefinition study;
    std::vector<StudyCell> cells;
    ResultTable table;
    std::vector<std::size_t> places;
};

}  // namespace

StudyDefinition CheckedStudy(const StudyOptions& options) {
    // Without a seed in the options a fresh one is drawn; the tables record it in their seed.
    StudyDefinition study = DefineStudy(options, options.seed ? *options.seed : DrawSeed());
    CheckStudyLimits(study, 1);
    return study;
}

BackgroundStudy::BackgroundStudy(const StudyOptions& options, ProgressStyle style)
    : study_(CheckedStudy(options)),
      cells_(MakeCells(study_)),
      swim_(cells_.size(), TotalLegs(cells_), style,
            [this, threads = options.Threads()](const std::atomic<bool>* stop) {
                // Runs on the swim's own thread; stop is the flag that BackgroundSwim::Stop
                // raises.
                CellCollector collector(cells_, *this);
                SwimStudy(cells_, EngineOptions{threads, 0, stop}, collector);
            }) {}

void BackgroundStudy::Progress(std::size_t cell, std::int64_t legsDone) {
    swim_.Progress(cell, legsDone);
}

void BackgroundStudy::CellDone(std::size_t, const CellSummary& summary) {
    summaries_.push_back(summary);
}

ResultTable BackgroundStudy::Table() {
    // Ended blocks until the swim is over and rethrows its failure, so summaries_ is complete
    // before any row is built.
    swim_.Ended();
    ResultTable table;
    table.seed = study_.seed;
    // Every column of the study is requested, so each summary fills a full row.
    const std::vector<CsvColumn> columns = CsvColumns(study_);
    std::vector<const char*> names;
    for (const CsvColumn& column : columns) {
        names.push_back(column.name);
    }
    const std::vector<std::size_t> places = AddCsvColumns(table, columns, names);
    for (const CellSummary& summary : summaries_) {
        AddCsvFields(table, places, CsvFields(study_, summary));
    }
    return table;
}

ResultTable TrackTable(const StudyOptions& options, std::int64_t perCell) {
    CheckPerCell(perCell);
    CellRows rows(options, CellKeyColumns());
    // Each track gives one start row plus one row per leg: with 2 cells of 10 legs and perCell 3
    // that is 3 x (20 + 2) = 66 positions. The long double keeps the product from overflowing.
    const long double positions =
        static_cast<long double>(perCell) * (rows.Legs() + rows.cells.size());
    if (positions > kMostTrackPoints) {
        throw StudyRefused(std::to_string(perCell) + " tracks of each of " +
                           std::to_string(rows.cells.size()) + " cells are " +
                           RealToText(positions) + " positions, more than " +
                           std::to_string(kMostTrackPoints));
    }
    ResultTable& table = rows.table;
    const std::size_t track = table.AddColumn("track", ColumnKind::Integer);
    const std::size_t leg = table.AddColumn("leg", ColumnKind::Integer);
    const std::size_t t = table.AddColumn("t", ColumnKind::Real);
    const std::size_t x = table.AddColumn("x", ColumnKind::Real);
    const std::size_t y = table.AddColumn("y", ColumnKind::Real);
    const std::size_t step = table.AddColumn("step", ColumnKind::Real);
    const std::size_t heading = table.AddColumn("heading", ColumnKind::Real);
    const std::size_t turn = table.AddColumn("turn", ColumnKind::Real);
    // NaN fills the fields that have no value at the start point, and the turn of the first leg.
    const double none = std::nan("");
    for (std::size_t c = 0; c < rows.cells.size(); ++c) {
        const double interval = rows.cells[c].parameters.TurnInt;
        double lastX = 0;
        double lastY = 0;
        double lastHeading = none;
        const auto add = [&](std::int64_t trial, std::int32_t legs, double atX, double atY,
                             double length, double direction, double turned) {
            rows.AddCell(c);
            table.AddWhole(track, trial);
            table.AddWhole(leg, legs);
            table.AddReal(t, legs * interval);
            table.AddReal(x, atX);
            table.AddReal(y, atY);
            table.AddReal(step, length);
            table.AddReal(heading, direction);
            table.AddReal(turn, turned);
        };
        SwimTracks(rows.cells[c], 1, perCell,
                   [&](std::int64_t trial, std::int32_t legs, double atX, double atY) {
                       // A first leg marks a new track: its start row at the origin is added first
                       // and the previous point and heading are reset.
                       if (legs == 1) {
                           add(trial, 0, 0, 0, none, none, none);
                           lastX = lastY = 0;
                           lastHeading = none;
                       }
                       // The leg's heading is the bearing from the previous point; a turn needs a
                       // previous heading, so the first leg has none.
                       const double direction = Bearing(atX - lastX, atY - lastY);
                       add(trial, legs, atX, atY, std::hypot(atX - lastX, atY - lastY), direction,
                           legs == 1 ? none : Turn(lastHeading, direction));
                       lastX = atX;
                       lastY = atY;
                       lastHeading = direction;
                   });
    }
    return table;
}

ResultTable EndpointTable(const StudyOptions& options, std::int64_t perCell) {
    CheckPerCell(perCell);
    CellRows rows(options, CellKeyColumns());
    const long double tracks = static_cast<long double>(perCell) * rows.cells.size();
    const long double legs = static_cast<long double>(perCell) * rows.Legs();
    // Both the number of tracks, which become rows, and the number of legs swum are bounded.
    if (tracks > kMostTrackPoints || legs > kMostEndpointLegs) {
        throw StudyRefused(std::to_string(perCell) + " tracks of each of " +
                           std::to_string(rows.cells.size()) + " cells are " + RealToText(tracks) +
                           " tracks of " + RealToText(legs) + " legs, more than " +
                           std::to_string(kMostTrackPoints) + " tracks or " +
                           std::to_string(kMostEndpointLegs) + " legs");
    }
    ResultTable& table = rows.table;
    const std::size_t track = table.AddColumn("track", ColumnKind::Integer);
    const std::size_t legCount = table.AddColumn("legs", ColumnKind::Integer);
    const std::size_t t = table.AddColumn("t", ColumnKind::Real);
    const std::size_t x = table.AddColumn("x", ColumnKind::Real);
    const std::size_t y = table.AddColumn("y", ColumnKind::Real);
    const std::size_t displacement = table.AddColumn("displacement", ColumnKind::Real);
    const std::size_t path = table.AddColumn("path", ColumnKind::Real);
    const std::size_t bearing = table.AddColumn("bearing", ColumnKind::Real);
    for (std::size_t c = 0; c < rows.cells.size(); ++c) {
        const StudyCell& cell = rows.cells[c];
        double lastX = 0;
        double lastY = 0;
        long double swum = 0;
        SwimTracks(cell, 1, perCell,
                   [&](std::int64_t trial, std::int32_t legs, double atX, double atY) {
                       // Each track starts at the origin with no path length swum yet.
                       if (legs == 1) {
                           lastX = lastY = 0;
                           swum = 0;
                       }
                       swum += std::hypot(atX - lastX, atY - lastY);
                       lastX = atX;
                       lastY = atY;
                       // Earlier legs only add to the path length; a row is written only after the
                       // cell's last leg.
                       if (legs < cell.Legs()) {
                           return;
                       }
                       rows.AddCell(c);
                       table.AddWhole(track, trial);
                       table.AddWhole(legCount, legs);
                       table.AddReal(t, legs * static_cast<double>(cell.parameters.TurnInt));
                       table.AddReal(x, atX);
                       table.AddReal(y, atY);
                       // Measured from the origin, where lastX and lastY start each track.
                       table.AddReal(displacement, std::hypot(atX, atY));
                       table.AddReal(path, static_cast<double>(swum));
                       table.AddReal(bearing, Bearing(atX, atY));
                   });
    }
    return table;
}

ResultTable TheoryTable(const StudyOptions& options) {
    // The key columns plus legs and dmg_rms_theory, which AddCell fills with the cell's leg count
    // and RmsTheory.
    std::vector<const char*> columns(CellKeyColumns().begin(), CellKeyColumns().end());
    columns.push_back("legs");
    columns.push_back("dmg_rms_theory");
    CellRows rows(options, columns);
    for (std::size_t c = 0; c < rows.cells.size(); ++c) {
        rows.AddCell(c, rows.cells[c].Legs(), RmsTheory(rows.cells[c]));
    }
    return rows.table;
}

}  // namespace ostrane::study
