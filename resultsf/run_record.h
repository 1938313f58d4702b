// What the results window says of the Run it shows: the settings it ran with, when it ran, and
// where its results file went, so that a chart or a table copied from the window can be cited.
#pragma once

#include <QDateTime>
#include <QString>

#include <string>

#include "study/plan/study_definition.h"

namespace ostrane {

struct RunRecord {
    QDateTime started;        // when Run was pressed, in local time
    std::string resultsPath;  // the results file's full path, as the system names it
    std::string failure;      // why the results file could not be written; empty when it was
};

// Two lines: "Random with ahead bias, speed 2 m/s, turn interval 120 s, bias 45° (not used by
// this rule), 100 trials a cell, Run of 2026-12-13 14:05:12 UTC", then "Results file:
// /home/a/DmgOut.txt" or "Results file not written: /home/a/DmgOut.txt (File access denied)".
QString RunRecordText(const study::StudyDefinition& run, const RunRecord& record);

// "Random", "Random with ahead bias" or "Random with directional bias", as the settings window
// names the rules.
QString RuleName(TurnAlgorithm algo);

}  // namespace ostrane
