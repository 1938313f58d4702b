// The tidy table of a trap study: RFC 4180, a header row, "." as the decimal point, one row per
// cell, soak time and ring, ready for R, pandas or a spreadsheet. The cell's columns come first,
// as a study's table has them, then the trap's; a cell's totals (its area and their theory) are
// repeated on each of its rings' rows, and a field with no value (no theory) is empty.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "study/output/csv_table.h"
#include "study/plan/trap_collector.h"
#include "study/plan/trap_definition.h"

namespace ostrane::study {

inline constexpr std::array<CsvColumn, 24> kTrapCsvColumns{{
    {"algorithm", ColumnKind::Text},
    {"speed", ColumnKind::Real},
    {"turn_interval", ColumnKind::Integer},
    {"bias", ColumnKind::Integer},
    {"turn_range", ColumnKind::OptionalInteger},
    {"seed", ColumnKind::Count},
    {"steps", ColumnKind::Text},
    {"step_shape", ColumnKind::Real},
    {"turns", ColumnKind::Text},
    {"turn_parameter", ColumnKind::Real},
    {"trap_radius", ColumnKind::Real},
    {"attraction_radius", ColumnKind::Real},
    {"soak_hours", ColumnKind::Real},
    {"ring_inner", ColumnKind::Real},
    {"ring_outer", ColumnKind::Real},
    {"trials", ColumnKind::Count},
    {"caught", ColumnKind::Count},
    {"p_catch", ColumnKind::Real},
    {"p_catch_se", ColumnKind::Real},
    {"p_catch_theory", ColumnKind::Real},
    {"area", ColumnKind::Real},
    {"area_se", ColumnKind::Real},
    {"area_theory", ColumnKind::Real},
    {"area_diffusion", ColumnKind::Real},
}};

// The study's columns: kTrapCsvColumns, and the states' columns (csv_table.h) in a study of
// behavioural states, each state's share that of the legs up to the row's soak time.
std::vector<CsvColumn> TrapCsvColumns(const TrapDefinition& study);

// The rows of a cell, by soak time and then ring, each as its fields. Under behavioural states
// the speed, turn range and models' parameters are empty, and the models "states".
std::vector<std::vector<std::string>> TrapCsvRows(const TrapDefinition& study,
                                                  const TrapCellSummary& cell);

// The header row; each line ends with CR LF, as RFC 4180 has it.
std::string TrapCsvHeader(const TrapDefinition& study);

// A cell's rows, as the table writes them when the cell completes.
std::string TrapCsvCellRows(const TrapDefinition& study, const TrapCellSummary& cell);

}  // namespace ostrane::study
