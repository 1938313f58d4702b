// The results window's table: what its columns hold, the texts of a cell's row as the window shows
// them, and the table as tab-separated text for a spreadsheet or as CSV for R, pandas or a
// spreadsheet. No widgets: the window shows these texts.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane {

struct ResultsColumn {
    const char* header;   // as the window heads the column; "\n" breaks it into lines
    const char* tooltip;  // what the column holds, in a sentence
    const char* csvName;  // the column's name in the CSV, as ostrane-batch's --csv names it
};

// The chart's quantities, each with its unit or meaning. Displacements are over the distance
// swum (soak hours x 3600 x speed), so without a unit.
inline constexpr std::array<ResultsColumn, 7> kResultsColumns{{
    {"Soak\n(h)", "Soak time in hours: how long each track of the cell swims.", "soak_hours"},
    {"Turn\nrange (%)", "Turn range: the largest turn, in percent of a half turn (180 degrees).",
     "turn_range"},
    {"DMG\n(mean)",
     "DMG: the mean net displacement of the cell's tracks over the distance swum, as DmgOut.txt "
     "has it (there to 15 digits). The chart's dotted line with rings.",
     "dmg"},
    {"DMG\nstd error",
     "The standard error of DMG across the cell's tracks, over the distance swum.", "dmg_se"},
    {"RMS",
     "The root-mean-square net displacement of the cell's tracks over the distance swum. The "
     "chart's solid line with dots.",
     "dmg_rms"},
    {"RMS\n\u00b1 95%",
     "Half the RMS's 95% interval, 1.96 standard errors: the interval runs from the RMS less this "
     "to the RMS plus this. The chart's bars.",
     "dmg_rms_ci95"},
    {"RMS\ntheory",
     "The exact expectation of the RMS for the cell's walk, from theory. The chart's dashed "
     "line.",
     "dmg_rms_theory"},
}};

using ResultsRow = std::array<std::string, kResultsColumns.size()>;

// `v` to six significant digits, in plain decimals from 0.0001 up to a million and in
// "1.23457e-05" form beyond, trailing zeros left out, with the program's decimal separator.
std::string SixDigitText(long double v);

// A cell's row as the window shows it.
ResultsRow RowTexts(const study::CellSummary& cell);

// A column's header on one line, as a copy or a file heads it.
std::string OneLineHeader(const ResultsColumn& column);

// The given rows and columns of `rows` (indices in increasing order), a line each under a line
// of their headers, fields separated by tabs: what Ctrl+C puts on the clipboard. Rows may have
// fewer than all their fields selected: `selected(row, column)` says which, and the others are
// left empty.
template <typename Selected>
std::string TabSeparated(std::span<const ResultsRow> rows, std::span<const int> rowIndices,
                         std::span<const int> columnIndices, const Selected& selected) {
    std::string text;
    for (const int column : columnIndices) {
        text.append(column == columnIndices.front() ? "" : "\t")
            .append(OneLineHeader(kResultsColumns[static_cast<std::size_t>(column)]));
    }
    text.append("\n");
    for (const int row : rowIndices) {
        for (const int column : columnIndices) {
            text.append(column == columnIndices.front() ? "" : "\t");
            if (selected(row, column)) {
                text.append(rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
            }
        }
        text.append("\n");
    }
    return text;
}

// The Run's table as CSV (RFC 4180, CR LF, "." as the decimal point): the Run's parameters, then
// the table's columns, each value to the precision it is held in, so that nothing is lost that
// the window rounds to six digits.
std::string ResultsCsv(const study::StudyDefinition& run,
                       std::span<const study::CellSummary> cells);

}  // namespace ostrane
