// The results window: the chart and the table of the cells of the latest Run that completed.
#pragma once

#include <QRect>
#include <QSize>
#include <QSvgWidget>
#include <QTableWidget>
#include <QWidget>

#include <span>

#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane {

class TResultsForm final : public QWidget {
public:
    // The outer size the window asks for, and the least it is placed at beside the others.
    static constexpr QSize kPreferredSize{700, 840};
    static constexpr QSize kLeastSize{400, 480};

    // Sets ResultsForm; the window stays hidden until a Run has completed.
    TResultsForm();
    ~TResultsForm() override;
    TResultsForm(const TResultsForm&) = delete;
    TResultsForm& operator=(const TResultsForm&) = delete;

    // Shows the Run's cells, in sweep order: the study's chart, as `--plot` draws it, and a row
    // for each cell. A hidden window is shown, the first time clear of the program's other
    // windows, and leaves the keyboard focus where it was.
    void ShowRun(const study::StudyDefinition& study, std::span<const study::CellSummary> cells);

    QSvgWidget* Chart;
    QTableWidget* Cells;

private:
    void FillCells(std::span<const study::CellSummary> cells);
    void Reveal();

    bool placed_ = false;
};

// Where a window of outer size `preferred` covers nothing of `occupied` within `screen`: beside
// it (right, else left) or below or above it, in the first of these with room for `least`, as
// large as `preferred` fits there. Where none has room, as large as fits at the screen's bottom
// right.
QRect PlaceClearOf(const QRect& occupied, const QRect& screen, QSize preferred, QSize least);

// The one results window, while it exists.
extern TResultsForm* ResultsForm;

}  // namespace ostrane
