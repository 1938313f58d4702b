// The results window: the record, the chart and the table of the latest Run that completed, to be
// read, copied and saved.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QSplitter>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <span>
#include <vector>

#include "resultsf/chart_view.h"
#include "resultsf/results_table.h"
#include "resultsf/run_record.h"
#include "study/plan/cell_collector.h"
#include "study/plan/study_definition.h"

namespace ostrane {

// Brings up the results window from the settings window, and back from it (Escape as well).
inline const QKeySequence kResultsKey(Qt::CTRL | Qt::Key_R);

class TResultsForm final : public QWidget {
public:
    // The outer size the window asks for, at which the chart of a Run shows at its own size, and
    // the least at which it is placed in room left free: the chart at three quarters of its size
    // or more, its text 9 pixels high, and every row and column of the table in sight.
    static constexpr QSize kPreferredSize{740, 820};
    static constexpr QSize kLeastSize{560, 640};

    // Asks where to save: a path, or an empty text where the user cancels. The dialog by default.
    using SavePathChooser = std::function<QString(QWidget* parent, const QString& caption,
                                                  const QString& suggested, const QString& filter)>;

    // Sets ResultsForm; the window stays hidden until a Run has completed.
    TResultsForm();
    ~TResultsForm() override;
    TResultsForm(const TResultsForm&) = delete;
    TResultsForm& operator=(const TResultsForm&) = delete;

    // Shows the Run's cells, in sweep order: its record, its chart as `--plot` draws it and a row
    // for each cell. A hidden window is shown, placed anew where it would cover the settings
    // window, and leaves the keyboard focus where it was; a shown one comes to the front.
    void ShowRun(const study::StudyDefinition& run, std::span<const study::CellSummary> cells,
                 const RunRecord& record);

    // The window in front and active, with the focus in its table; Escape or kResultsKey returns
    // to `home`. Nothing but a beep before a Run has completed.
    void Raise();
    void SetHome(QWidget& home) { home_ = &home; }

    void SetSavePathChooser(SavePathChooser chooser) { choosePath_ = std::move(chooser); }

    // The selected cells, with their headers, as tab-separated text on the clipboard.
    void CopySelection();
    // The chart on the clipboard, as SVG and as a picture.
    void CopyChart();
    void SaveTable();
    void SaveChartSvg();
    void SaveChartPng();

    QLabel* Record;
    ChartView* Chart;
    QTableWidget* Cells;
    QMenu* TableMenu;
    QMenu* ChartMenu;
    QAction* CopyAction;
    QAction* SelectAllAction;
    QAction* CopyChartAction;
    QAction* SaveTableAction;
    QAction* SaveSvgAction;
    QAction* SavePngAction;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateRecord();
    void CreateChart();
    void CreateTable();
    void LayOut();
    void CreateActions();
    void CreateMenus();
    void FillCells(std::span<const study::CellSummary> cells);
    void Reveal();
    void ReturnHome();
    // Fits the table's columns; gives the table the height of all its rows and the chart what its
    // width gives it, as far as the window holds both, the table first, until the user moves the
    // divider between them.
    void ShareHeight();
    // The columns as wide as their texts, and any width to spare shared among them.
    void FitColumns();
    // Asks for a path and writes what `content` gives there; an empty path writes nothing.
    void Save(const QString& caption, const QString& extension, const QString& filter,
              const std::function<std::string()>& content);

    QSplitter* splitter_;
    bool placed_ = false;
    bool userDivided_ = false;
    QPointer<QWidget> home_;
    SavePathChooser choosePath_;
    study::StudyDefinition run_;
    std::vector<study::CellSummary> cells_;
    std::vector<ResultsRow> rows_;
    RunRecord record_;
};

// The one results window, while it exists.
extern TResultsForm* ResultsForm;

}  // namespace ostrane
