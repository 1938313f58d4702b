// A table as the R and Python packages hand it to their languages: named columns of names, whole
// numbers or reals, each of a kind that tells the binding which type its language gives it.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/output/csv_table.h"

namespace ostrane::study {

// A whole number that a row does not have (R's NA, pandas' <NA>).
inline constexpr std::int64_t kNoWhole = std::numeric_limits<std::int64_t>::min();

struct TableColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Real;
    std::vector<std::string> texts;    // Text
    std::vector<std::int64_t> wholes;  // Integer, OptionalInteger and Count; kNoWhole where none
    std::vector<double> reals;         // Real; NaN where none
};

struct ResultTable {
    std::vector<TableColumn> columns;
    std::uint64_t seed = 0;  // of the study the rows come from

    std::size_t Rows() const;

    // Adds a column and gives its place.
    std::size_t AddColumn(std::string name, ColumnKind kind);

    void AddText(std::size_t column, std::string text);
    void AddWhole(std::size_t column, std::int64_t value);
    void AddReal(std::size_t column, double value);

    // A field of the CSV table, as the number it writes: an empty field is none.
    void AddField(std::size_t column, std::string_view field);
};

// The columns of the CSV table that say which cell a row is of: its parameter set's values, soak
// time and place on the turn axis.
std::span<const char* const> CellKeyColumns();

// Adds the columns of `columns` (a study's CsvColumns) named in `names`, in that order, to an
// empty table; gives their places in `columns`.
std::vector<std::size_t> AddCsvColumns(ResultTable& table, std::span<const CsvColumn> columns,
                                       std::span<const char* const> names);

// Adds the fields of one CSV row (CsvFields) to the columns added by AddCsvColumns.
void AddCsvFields(ResultTable& table, std::span<const std::size_t> places,
                  std::span<const std::string> fields);

}  // namespace ostrane::study
