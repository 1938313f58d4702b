/*
 * Builds the two lines the results window shows for a Run. RunRecordText describes the Run's first
 * parameter set, its trial count and its start time, with the rule named by RuleName. Its second
 * line says where the results file went, or why it was not written.
 */
#include "resultsf/run_record.h"

#include <QFile>

#include <algorithm>

#include "simulation/number_text.h"
#include "study/models/shortest_text.h"

namespace ostrane {

QString RuleName(TurnAlgorithm algo) {
    switch (algo) {
        case TurnAlgorithm::RandomTurn:
            return "Random";
        case TurnAlgorithm::AheadBias:
            return "Random with ahead bias";
        case TurnAlgorithm::DirectionalBias:
            return "Random with directional bias";
    }
    // Reached only by a value outside the three enumerators, which falls back to the first rule's
    // name.
    return "Random";
}

QString RunRecordText(const study::StudyDefinition& run, const RunRecord& record) {
    // at(0) throws std::out_of_range for a Run with no parameter sets, and only the first set is
    // described.
    const study::ParameterSet& set = run.sets.at(0);
    std::string speed = study::ShortestText(set.speed);
    // ShortestText writes a point, which is swapped for DecimalSeparator's character, so "2.5"
    // shows as "2,5" where that character is a comma.
    std::replace(speed.begin(), speed.end(), '.', DecimalSeparator());
    const QString bias =
        QString("bias %1°").arg(set.compass) +
        (set.algo == TurnAlgorithm::DirectionalBias ? "" : " (not used by this rule)");
    // decodeName turns the path's bytes, in the system's file-name encoding, into text.
    const QString path = QFile::decodeName(QByteArray::fromStdString(record.resultsPath));
    const QString file = record.failure.empty()
                             ? "Results file: " + path
                             : "Results file not written: " + path + " (" +
                                   QString::fromLocal8Bit(record.failure.c_str()) + ")";
    // Joined, not formatted, so that a path holding "%1" stays as it is.
    return RuleName(set.algo) + ", speed " + QString::fromStdString(speed) +
           " m/s, turn interval " + QString::number(set.turnInt) + " s, " + bias + ", " +
           QString::number(run.trials) + " trials a cell, Run of " +
           record.started.toString("yyyy-MM-dd HH:mm:ss t") + "\n" + file;
}

}  // namespace ostrane
