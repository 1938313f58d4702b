/*
 * Builds a ResultTable one column at a time. AddColumn makes an empty column of a given kind, and
 * each Add call appends one value to it, so a row is complete only once every column has had one
 * value appended. AddField parses a CSV field into its column's kind, and an empty field becomes
 * the column's missing value. AddCsvColumns picks named columns out of a study's CSV columns and
 * records where each lies in a CSV row. AddCsvFields then uses those places to copy one row's
 * fields into table columns 0, 1 and so on.
 */
#include "study/api/result_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ostrane::study {

// The row count is taken from the first column alone, so every column must hold the same number of
// values.
std::size_t ResultTable::Rows() const {
    if (columns.empty()) {
        return 0;
    }
    const TableColumn& first = columns.front();
    // Only the vector that matches the column's kind ever grows, so the largest of the three is
    // its length; a Real column holding three reals has empty texts and wholes and gives 3.
    return std::max({first.texts.size(), first.wholes.size(), first.reals.size()});
}

std::size_t ResultTable::AddColumn(std::string name, ColumnKind kind) {
    columns.push_back({std::move(name), kind, {}, {}, {}});
    return columns.size() - 1;
}

void ResultTable::AddText(std::size_t column, std::string text) {
    columns[column].texts.push_back(std::move(text));
}

void ResultTable::AddWhole(std::size_t column, std::int64_t value) {
    columns[column].wholes.push_back(value);
}

void ResultTable::AddReal(std::size_t column, double value) {
    columns[column].reals.push_back(value);
}

void ResultTable::AddField(std::size_t column, std::string_view field) {
    const ColumnKind kind = columns[column].kind;
    if (kind == ColumnKind::Text) {
        AddText(column, std::string(field));
        return;
    }
    const char* first = field.data();
    const char* last = first + field.size();
    if (kind == ColumnKind::Real) {
        // The CSV's reals are correctly rounded decimals, and from_chars reads them back exactly
        // as R's and pandas' own readers do.
        double value = std::nan("");
        // from_chars must consume the whole field: "1.5x" stops at the x, so ptr differs from last
        // and the field is refused.
        if (!field.empty() && std::from_chars(first, last, value).ptr != last) {
            throw std::logic_error("a real field that is not a number: " + std::string(field));
        }
        AddReal(column, value);
        return;
    }
    // Integer, OptionalInteger and Count columns all end up here, and an empty field stays
    // kNoWhole.
    std::int64_t value = kNoWhole;
    if (!field.empty() && std::from_chars(first, last, value).ptr != last) {
        throw std::logic_error("a whole field that is not a number: " + std::string(field));
    }
    AddWhole(column, value);
}

std::span<const char* const> CellKeyColumns() {
    static constexpr const char* kKeys[] = {
        "algorithm",  "speed", "turn_interval", "bias",  "soak_hours",
        "turn_range", "steps", "step_shape",    "turns", "turn_parameter",
    };
    return kKeys;
}

std::vector<std::size_t> AddCsvColumns(ResultTable& table, std::span<const CsvColumn> columns,
                                       std::span<const char* const> names) {
    std::vector<std::size_t> places;
    for (const char* name : names) {
        // Each name is looked up by a linear search, and the order of `names` becomes the order of
        // the table's columns.
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const CsvColumn& c) {
            return c.name == std::string_view(name);
        });
        if (column == columns.end()) {
            throw std::logic_error(std::string("no such column of the table: ") + name);
        }
        table.AddColumn(column->name, column->kind);
        // The place is the column's index in `columns`, which is also its index in a CSV row's
        // fields.
        places.push_back(static_cast<std::size_t>(column - columns.begin()));
    }
    return places;
}

void AddCsvFields(ResultTable& table, std::span<const std::size_t> places,
                  std::span<const std::string> fields) {
    // Table column c is the c-th name given to AddCsvColumns, so the table must have started
    // empty.
    for (std::size_t c = 0; c < places.size(); ++c) {
        table.AddField(c, fields[places[c]]);
    }
}

}  // namespace ostrane::study
