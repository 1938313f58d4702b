// The tidy table of a study: RFC 4180, a header row, "." as the decimal point, one row per cell,
// ready for R, pandas or a spreadsheet.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane::study {

// What a column holds, so that a reader of the table can give each column its type.
enum class ColumnKind {
    Text,             // a name; every row has one
    Integer,          // whole numbers within 32 bits
    OptionalInteger,  // the same, or an empty field where the column does not apply to the row
    Count,            // whole numbers up to 2^53 - 1, exact in a double
    Real,             // a number, or an empty field where the row has none
};

struct CsvColumn {
    const char* name;
    ColumnKind kind;
};

inline constexpr std::array<CsvColumn, 19> kCsvColumns{{
    {"algorithm", ColumnKind::Text},
    {"speed", ColumnKind::Real},
    {"turn_interval", ColumnKind::Integer},
    {"bias", ColumnKind::Integer},
    {"soak_hours", ColumnKind::Real},
    {"turn_range", ColumnKind::OptionalInteger},
    {"trials", ColumnKind::Count},
    {"seed", ColumnKind::Count},
    {"legs", ColumnKind::Integer},
    {"swim_count", ColumnKind::Integer},
    {"dmg", ColumnKind::Real},
    {"dmg_se", ColumnKind::Real},
    {"dmg_rms", ColumnKind::Real},
    {"dmg_rms_theory", ColumnKind::Real},
    {"dmg_rms_se", ColumnKind::Real},
    {"steps", ColumnKind::Text},
    {"step_shape", ColumnKind::Real},
    {"turns", ColumnKind::Text},
    {"turn_parameter", ColumnKind::Real},
}};

// A study of behavioural states has these columns after kCsvColumns: the states file by its name
// as given (empty where R or Python gave the states) and its POSIX cksum, then each state's
// expected share of the cell's legs, one column per state.
inline constexpr CsvColumn kStatesFileColumn{"states_file", ColumnKind::Text};
inline constexpr CsvColumn kStatesChecksumColumn{"states_cksum", ColumnKind::Count};
inline constexpr std::array<CsvColumn, kMostStates> kStateShareColumns{{
    {"state_1_share", ColumnKind::Real},
    {"state_2_share", ColumnKind::Real},
    {"state_3_share", ColumnKind::Real},
    {"state_4_share", ColumnKind::Real},
    {"state_5_share", ColumnKind::Real},
    {"state_6_share", ColumnKind::Real},
    {"state_7_share", ColumnKind::Real},
    {"state_8_share", ColumnKind::Real},
}};

// The study's columns: kCsvColumns, and its states' where it has them.
std::vector<CsvColumn> CsvColumns(const StudyDefinition& study);

// The states' columns of a study of `states` states, and their fields beside `shares` (each state's
// expected share of the row's legs).
std::vector<CsvColumn> StatesCsvColumns(std::size_t states);
std::vector<std::string> StatesCsvFields(const StudyDefinition& study,
                                         std::span<const long double> shares);

// A row of fields as RFC 4180 writes it, ending in CR LF: a field that holds a comma, a quote or
// a line break (a states file's name may) in double quotes, its own doubled.
std::string CsvLine(std::span<const std::string> fields);

// The fields of a cell's row, one for each of the study's CsvColumns, as the CSV writes them.
// Reals are RealToText's, so the decimal separator must be "." (the batch runner never changes
// it). Under behavioural states the speed, turn range and models' parameters are empty, and the
// models "states".
std::vector<std::string> CsvFields(const StudyDefinition& study, const CellSummary& summary);

// The header row; each line ends with CR LF, as RFC 4180 has it.
std::string CsvHeader(const StudyDefinition& study);

// One row.
std::string CsvRow(const StudyDefinition& study, const CellSummary& summary);

}  // namespace ostrane::study
