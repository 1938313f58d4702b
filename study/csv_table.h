// The tidy table of a study: RFC 4180, a header row, "." as the decimal point, one row per cell,
// ready for R, pandas or a spreadsheet.
#pragma once

#include <span>
#include <string>

#include "cell_collector.h"
#include "study_definition.h"

namespace ostrane::study {

inline constexpr const char* kCsvHeader =
    "algorithm,speed,turn_interval,bias,soak_hours,turn_range,trials,seed,legs,swim_count,dmg,"
    "dmg_se,dmg_rms,dmg_rms_theory,dmg_rms_se,steps,step_shape,turns,turn_parameter";

// One row; the line ends with CR LF, as RFC 4180 has it. Reals are RealToText's, so the decimal
// separator must be "." (the batch runner never changes it).
std::string CsvRow(const StudyDefinition& study, const CellSummary& summary);

std::string CsvTable(const StudyDefinition& study, std::span<const CellSummary> cells);

}  // namespace ostrane::study
