/*
 * Turns a Run's cell summaries into the texts the results window shows and into a CSV file.
 * RowTexts formats soak time with ShortestText, turn range with IntToText, and the five measured
 * values with SixDigitText, each in the program's decimal separator. ResultsCsv writes the same
 * five values through ShortestText with a "." at double precision, after the parameters of the
 * Run's first set. RowValues feeds both, so the table and the CSV keep one column order.
 */
#include "resultsf/results_table.h"

#include <algorithm>
#include <charconv>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane {

namespace {

constexpr long double kZ95 = 1.96L;  // half-width of a 95% normal interval in standard errors

// Replaces every '.'. The texts passed here come from to_chars or ShortestText, where a '.' is
// only the decimal point.
std::string WithSeparator(std::string text) {
    std::replace(text.begin(), text.end(), '.', DecimalSeparator());
    return text;
}

std::string IntegerText(std::int64_t n) {
    return std::to_string(n);
}

// The values that a row holds, in the table's order.
std::array<long double, kResultsColumns.size() - 2> RowValues(const study::CellSummary& cell) {
    return {cell.result.DMG, cell.dmgStandardError, cell.dmgRms, kZ95 * cell.dmgRmsStandardError,
            cell.dmgRmsTheory};
}

}  // namespace

std::string SixDigitText(long double v) {
    char text[32];
    // General format at six significant digits, like %g. For example, 0.123456789 gives "0.123457"
    // and 1234567 gives "1.23457e+06".
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(v),
                                   std::chars_format::general, 6)
                         .ptr;
    return WithSeparator(std::string(text, end));
}

ResultsRow RowTexts(const study::CellSummary& cell) {
    ResultsRow row;
    row[0] = WithSeparator(study::ShortestText(cell.parameters.SoakHrs));
    row[1] = IntToText(cell.parameters.TurnRange);
    const auto values = RowValues(cell);
    std::transform(values.begin(), values.end(), row.begin() + 2, SixDigitText);
    return row;
}

std::string OneLineHeader(const ResultsColumn& column) {
    std::string header = column.header;
    std::replace(header.begin(), header.end(), '\n', ' ');
    return header;
}

std::string ResultsCsv(const study::StudyDefinition& run,
                       std::span<const study::CellSummary> cells) {
    std::string csv = "algorithm,speed,turn_interval,bias,trials";
    for (const ResultsColumn& column : kResultsColumns) {
        csv.append(",").append(column.csvName);
    }
    // Each line ends in CR LF, the header line included.
    csv.append("\r\n");
    // at(0) throws std::out_of_range when the Run has no sets. Only the first set's parameters are
    // repeated on every line.
    const study::ParameterSet& set = run.sets.at(0);
    const std::string parameters = std::string(study::AlgorithmName(set.algo))
                                       .append(",")
                                       .append(study::ShortestText(set.speed))
                                       .append(",")
                                       .append(IntegerText(set.turnInt))
                                       .append(",")
                                       .append(IntegerText(set.compass))
                                       .append(",")
                                       .append(IntegerText(run.trials));
    for (const study::CellSummary& cell : cells) {
        csv.append(parameters)
            .append(",")
            .append(study::ShortestText(cell.parameters.SoakHrs))
            .append(",")
            .append(IntegerText(cell.parameters.TurnRange));
        for (const long double value : RowValues(cell)) {
            // Narrowed to double, so each value is written as the shortest text of its double.
            csv.append(",").append(study::ShortestText(static_cast<double>(value)));
        }
        csv.append("\r\n");
    }
    return csv;
}

}  // namespace ostrane
