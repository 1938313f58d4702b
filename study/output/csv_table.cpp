/*
 * Writes a study's table, one RFC 4180 line per row. CsvColumns and CsvFields must stay in step,
 * field for field. Every row starts with the 15 common fields, algorithm through dmg_rms_se. A
 * plain study adds its step and turn model fields to reach kCsvColumns' 19. A study of states puts
 * "states" and empty fields in those four places instead, then adds the states file, its checksum
 * and one share per state.
 */
#include "study/output/csv_table.h"

#include <string>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane::study {

namespace {

// A field as RFC 4180 writes it: in double quotes, its own doubled, where it holds a comma, a
// quote or a line break (a states file's name may).
std::string Field(const std::string& field) {
    // A field with none of these characters goes out as it stands.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        // Each quote is written twice, so a"b becomes "a""b".
        quoted.append(c == '"' ? 2 : 1, c);
    }
    return quoted.append("\"");
}

// The common fields of kCsvColumns: the algorithm to the RMS's standard error, the speed and
// turn range as given.
std::vector<std::string> CommonFields(const StudyDefinition& study, const CellSummary& summary,
                                      std::string speed, std::string turnRange) {
    const RunParameters& p = summary.parameters;
    return {
        AlgorithmName(p.Algo),
        std::move(speed),
        IntToText(p.TurnInt),
        IntToText(p.Compass),
        summary.soak.Text(),
        std::move(turnRange),
        std::to_string(p.NofTrials),
        std::to_string(study.seed),
        IntToText(summary.legs),
        IntToText(summary.result.SwimCount),
        RealToText(summary.result.DMG),
        RealToText(summary.dmgStandardError),
        RealToText(summary.dmgRms),
        RealToText(summary.dmgRmsTheory),
        RealToText(summary.dmgRmsStandardError),
    };
}

std::vector<std::string> StatesFields(const StudyDefinition& study, const CellSummary& summary) {
    std::vector<std::string> fields = CommonFields(study, summary, "", "");
    // The steps and turns columns read "states"; step_shape and turn_parameter stay empty.
    fields.insert(fields.end(), {"states", "", "states", ""});
    const std::vector<std::string> states = StatesCsvFields(study, summary.stateShares);
    fields.insert(fields.end(), states.begin(), states.end());
    return fields;
}

}  // namespace

std::vector<CsvColumn> CsvColumns(const StudyDefinition& study) {
    std::vector<CsvColumn> columns(kCsvColumns.begin(), kCsvColumns.end());
    if (study.states != nullptr) {
        // Each state of the states file gets one share column after the common ones.
        const std::vector<CsvColumn> states = StatesCsvColumns(study.states->states.size());
        columns.insert(columns.end(), states.begin(), states.end());
    }
    return columns;
}

std::vector<CsvColumn> StatesCsvColumns(std::size_t states) {
    std::vector<CsvColumn> columns{kStatesFileColumn, kStatesChecksumColumn};
    for (std::size_t s = 0; s < states; ++s) {
        // at() throws std::out_of_range for more states than kStateShareColumns holds.
        columns.push_back(kStateShareColumns.at(s));
    }
    return columns;
}

std::vector<std::string> StatesCsvFields(const StudyDefinition& study,
                                         std::span<const long double> shares) {
    std::vector<std::string> fields{
        study.statesFile, study.statesChecksum ? std::to_string(*study.statesChecksum) : ""};
    for (std::size_t s = 0; s < study.states->states.size(); ++s) {
        // A state with no share in `shares` gets an empty field, so the row keeps one field per
        // column.
        fields.push_back(s < shares.size() ? RealToText(shares[s]) : "");
    }
    return fields;
}

std::string CsvLine(std::span<const std::string> fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Every field but the first gets a comma before it, so the row has no trailing comma.
        line.append(i == 0 ? "" : ",").append(Field(fields[i]));
    }
    return line.append("\r\n");
}

// A study of states never writes the per-model fields, whatever its summary's models hold.
std::vector<std::string> CsvFields(const StudyDefinition& study, const CellSummary& summary) {
    if (study.states != nullptr) {
        return StatesFields(study, summary);
    }
    const RunParameters& p = summary.parameters;
    const StepLengths& steps = summary.models.steps;
    const bool uniform = summary.models.turns == TurnModel::Uniform;
    // A continuous turning model has no turn range: its parameter is turn_parameter.
    std::vector<std::string> fields =
        CommonFields(study, summary, ShortestText(p.Speed), uniform ? IntToText(p.TurnRange) : "");
    fields.insert(fields.end(), {
                                    StepModelName(steps.model),
                                    HasShape(steps.model) ? ShortestText(steps.shape) : "",
                                    TurnModelName(summary.models.turns),
                                    ShortestText(TurnAxisValue(summary)),
                                });
    return fields;
}

std::string CsvHeader(const StudyDefinition& study) {
    std::vector<std::string> names;
    for (const CsvColumn& column : CsvColumns(study)) {
        names.emplace_back(column.name);
    }
    return CsvLine(names);
}

std::string CsvRow(const StudyDefinition& study, const CellSummary& summary) {
    return CsvLine(CsvFields(study, summary));
}

}  // namespace ostrane::study
