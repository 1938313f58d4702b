#include "csv_table.h"

#include <charconv>
#include <cmath>

#include "simulation/number_text.h"

namespace ostrane::study {

namespace {

// The shortest text that reads back to the single: "0.3", not the 0.300000011920929 it holds.
std::string Shortest(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string CsvRow(const StudyDefinition& study, const CellSummary& summary) {
    const RunParameters& p = summary.parameters;
    return std::string(AlgorithmName(p.Algo))
        .append(",")
        .append(Shortest(p.Speed))
        .append(",")
        .append(IntToText(p.TurnInt))
        .append(",")
        .append(IntToText(p.Compass))
        .append(",")
        .append(Shortest(p.SoakHrs))
        .append(",")
        .append(IntToText(p.TurnRange))
        .append(",")
        .append(IntToText(p.NofTrials))
        .append(",")
        .append(std::to_string(study.seed))
        .append(",")
        .append(IntToText(summary.legs))
        .append(",")
        .append(IntToText(summary.result.SwimCount))
        .append(",")
        .append(RealToText(summary.result.DMG))
        .append(",")
        .append(RealToText(summary.dmgStandardError))
        .append(",")
        .append(RealToText(summary.dmgRms))
        .append(",")
        .append(RealToText(summary.dmgRmsTheory))
        .append(",")
        .append(RealToText(summary.dmgRmsStandardError))
        .append("\r\n");
}

std::string CsvTable(const StudyDefinition& study, std::span<const CellSummary> cells) {
    std::string table = std::string(kCsvHeader).append("\r\n");
    for (const CellSummary& cell : cells) {
        table.append(CsvRow(study, cell));
    }
    return table;
}

}  // namespace ostrane::study
