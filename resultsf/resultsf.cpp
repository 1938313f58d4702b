/*
 * TResultsForm is the results window. ShowRun takes a Run's definition, its cell summaries and its
 * record. It builds the chart SVG, fills the table through RowTexts, keeps copies for copying and
 * saving, and then raises the window or reveals it. The constructor must build the record, the
 * chart and the table before the layout, the actions and the menus use them. ShareHeight divides
 * the height between chart and table on each Run and each resize, until the user drags the
 * divider. Copy and save act on what the latest ShowRun left behind, and do nothing before the
 * first Run.
 */
#include "resultsf.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

#include "formlayer/accessible_roles.h"
#include "formlayer/exception_display.h"
#include "formlayer/window_events.h"
#include "resultsf/placement.h"
#include "study/output/output_file.h"
#include "study/output/study_chart.h"
#include "study/plan/sweep_cells.h"

namespace ostrane {

// Set by the constructor. The destructor clears it only while it still points to that window, so
// an older window cannot undo a newer one's registration.
TResultsForm* ResultsForm = nullptr;

namespace {

QString AsText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Selectable and enabled but never editable. Right-aligned so that the digits line up, with the
// column's tooltip on every cell.
QTableWidgetItem* Item(const std::string& text, const ResultsColumn& column) {
    auto* item = new QTableWidgetItem(AsText(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(column.tooltip);
    return item;
}

// The outer geometry of the program's window of that name; empty where it is not shown.
QRect FrameOf(const char* name) {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible()) {
            return window->frameGeometry();
        }
    }
    return {};
}

// Has the signature of choosePath_, which the constructor sets to this. Because choosePath_ is a
// member callable, it can be replaced.
QString DefaultSavePath(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

}  // namespace

// The creation steps run in dependency order: the layout places Record, Chart and Cells, the
// actions attach to Chart and Cells, and the menus gather the actions.
TResultsForm::TResultsForm() : choosePath_(DefaultSavePath) {
    ResultsForm = this;
    setObjectName("ResultsForm");
    setWindowTitle("Results");
    // A Run's results are to be read, not to interrupt what the user types.
    setAttribute(Qt::WA_ShowWithoutActivating);
    CreateRecord();
    CreateChart();
    CreateTable();
    LayOut();
    CreateActions();
    CreateMenus();
    // Escape and kResultsKey both hand the focus back to the home window.
    for (const QKeySequence& back : {QKeySequence(Qt::Key_Escape), kResultsKey}) {
        auto* shortcut = new QShortcut(back, this);
        connect(shortcut, &QShortcut::activated, this, [this] { ReturnHome(); });
    }
}

void TResultsForm::CreateRecord() {
    Record = new QLabel(this);
    Record->setObjectName("Record");
    Record->setAccessibleName("Record of the Run");
    Record->setWordWrap(true);
    // Plain text, so that nothing in the record is read as markup.
    Record->setTextFormat(Qt::PlainText);
    Record->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// A chart to screen readers, named for what it draws, and a tab stop, so that its name, its
// description and its menu can be reached by keyboard.
void TResultsForm::CreateChart() {
    Chart = new ChartView(this);
    SetAccessibleRole(*Chart, QAccessible::Chart);
    Chart->setObjectName("Chart");
    Chart->setAccessibleName(
        "Chart of the RMS and the mean net displacement over the distance swum against turn "
        "range, a plot per soak time");
    Chart->setAccessibleDescription(
        "Its values are in the table below: for each soak time and turn range, DMG with its "
        "standard error, the RMS with its 95% interval, and the RMS in theory.");
    Chart->setFocusPolicy(Qt::StrongFocus);
    Chart->setMinimumSize(200, 110);
}

void TResultsForm::CreateTable() {
    // Starts with no rows; FillCells sets the count for each Run.
    Cells = new QTableWidget(0, static_cast<int>(kResultsColumns.size()), this);
    Cells->setObjectName("Cells");
    Cells->setAccessibleName("Table of the Run's cells");
    Cells->setAccessibleDescription("The chart's values, a row per cell of the Run.");
    for (int column = 0; column < Cells->columnCount(); ++column) {
        const ResultsColumn& about = kResultsColumns[static_cast<std::size_t>(column)];
        auto* header = new QTableWidgetItem(about.header);
        header->setToolTip(about.tooltip);
        Cells->setHorizontalHeaderItem(column, header);
    }
    Cells->verticalHeader()->hide();
    Cells->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cells->setWordWrap(false);
    Cells->setMinimumHeight(120);
}

// The record above the chart and the table, which share the rest through a divider.
void TResultsForm::LayOut() {
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("Splitter");
    splitter_->addWidget(Chart);
    splitter_->addWidget(Cells);
    // Neither the chart nor the table can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);
    // After the user drags the divider, ShareHeight keeps the user's division instead of resetting
    // it.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { userDivided_ = true; });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Record);
    layout->addWidget(splitter_, 1);
}

TResultsForm::~TResultsForm() {
    if (ResultsForm == this) {
        ResultsForm = nullptr;
    }
}

void TResultsForm::CreateActions() {
    // Each action on the widget whose shortcut it answers while that widget has the focus.
    const auto action = [this](const char* name, const QString& text, QWidget* on,
                               const QKeySequence& key, std::function<void()> what) {
        auto* made = new QAction(text, on);
        made->setObjectName(name);
        made->setShortcut(key);
        // Widget scope lets Ctrl+C copy the cells on the table and the chart on the chart, so the
        // two copy actions never clash.
        made->setShortcutContext(Qt::WidgetShortcut);
        on->addAction(made);
        connect(made, &QAction::triggered, this, [what] { RunHandler(what); });
        return made;
    };
    CopyAction =
        action("CopyAction", "&Copy", Cells, QKeySequence::Copy, [this] { CopySelection(); });
    SelectAllAction = action("SelectAllAction", "Select &all", Cells, QKeySequence::SelectAll,
                             [this] { Cells->selectAll(); });
    CopyChartAction = action("CopyChartAction", "&Copy chart", Chart, QKeySequence::Copy,
                             [this] { CopyChart(); });
    // An empty key sequence: the save actions are reached only from the menus.
    SaveTableAction =
        action("SaveTableAction", "Save table as CS&V...", this, {}, [this] { SaveTable(); });
    SaveSvgAction =
        action("SaveSvgAction", "Save chart as &SVG...", this, {}, [this] { SaveChartSvg(); });
    SavePngAction =
        action("SavePngAction", "Save chart as &PNG...", this, {}, [this] { SaveChartPng(); });
}

// The same menu on the table and on the chart, each with its own copy first; the menu key and
// Shift+F10 open it too.
void TResultsForm::CreateMenus() {
    const auto menu = [this](const char* name, QWidget* on, QWidget* area,
                             std::initializer_list<QAction*> first) {
        auto* made = new QMenu(this);
        made->setObjectName(name);
        made->addActions(first);
        made->addSeparator();
        made->addActions({SaveTableAction, SaveSvgAction, SavePngAction});
        on->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports the request position in its viewport's coordinates, which is why
        // the table maps through Cells->viewport().
        connect(on, &QWidget::customContextMenuRequested, made,
                [made, area](const QPoint& at) { made->popup(area->mapToGlobal(at)); });
        return made;
    };
    TableMenu = menu("TableMenu", Cells, Cells->viewport(), {CopyAction, SelectAllAction});
    ChartMenu = menu("ChartMenu", Chart, Chart, {CopyChartAction});
}

void TResultsForm::ShowRun(const study::StudyDefinition& run,
                           std::span<const study::CellSummary> cells, const RunRecord& record) {
    Chart->SetChart(study::StudyChart(run, cells, study::SweepCaption(run)));
    run_ = run;
    // Copied, so later saving does not rely on the caller's span.
    cells_.assign(cells.begin(), cells.end());
    record_ = record;
    Record->setText(RunRecordText(run, record));
    FillCells(cells);
    // Comes after FillCells, because the table's height counts its rows.
    ShareHeight();
    // A visible window is only raised and keeps the place the user gave it; a hidden one is placed
    // by Reveal.
    if (isVisible()) {
        raise();
    } else {
        Reveal();
    }
}

void TResultsForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShareHeight();
}

// Each column takes the larger of its cells' and its header's wanted width. Spare width is then
// split evenly: with a 700 viewport and 560 wanted over 7 columns, each column gains 20. Integer
// division drops the remainder, so 143 spare leaves 3 unused. When the columns are wider than the
// viewport, spare is 0 and the table scrolls sideways.
void TResultsForm::FitColumns() {
    QHeaderView& header = *Cells->horizontalHeader();
    const QAbstractItemView& view = *Cells;  // where the width a column's cells ask is public
    const int columns = Cells->columnCount();
    std::vector<int> widths;
    for (int column = 0; column < columns; ++column) {
        widths.push_back(std::max(view.sizeHintForColumn(column), header.sectionSizeHint(column)));
    }
    // Width to spare is shared by every column, rather than all of it given to the last.
    const int spare =
        std::max(Cells->viewport()->width() - std::accumulate(widths.begin(), widths.end(), 0), 0);
    for (int column = 0; column < columns; ++column) {
        header.resizeSection(column, widths[static_cast<std::size_t>(column)] + spare / columns);
    }
}

void TResultsForm::ShareHeight() {
    // Runs first, because the column widths decide whether a horizontal scroll bar adds to the
    // table's height.
    FitColumns();
    if (userDivided_) {
        return;
    }
    const int total = splitter_->height() - splitter_->handleWidth();
    int table = Cells->horizontalHeader()->sizeHint().height() + 2 * Cells->frameWidth();
    for (int row = 0; row < Cells->rowCount(); ++row) {
        table += Cells->rowHeight(row);
    }
    if (Cells->horizontalScrollBar()->maximum() > 0) {
        table += Cells->horizontalScrollBar()->sizeHint().height();
    }
    // The chart spans the splitter's width, which the chart itself may not have taken yet.
    const int least = Chart->minimumHeight();
    // The chart takes what the table leaves, kept between its minimum height and its height at the
    // splitter's width. With total 600, a table of 200 and a chart of 360 at that width, the chart
    // gets 360 and the table 240. The max keeps std::clamp's upper bound from falling below its
    // lower bound.
    const int chart = std::clamp(total - table, least,
                                 std::max(least, Chart->heightForWidth(splitter_->width())));
    splitter_->setSizes({chart, std::max(total - chart, 0)});
}

void TResultsForm::FillCells(std::span<const study::CellSummary> cells) {
    // Rebuilt in the same order as the table's rows, so CopySelection's row indices address rows_
    // directly.
    rows_.clear();
    Cells->clearSelection();
    Cells->setRowCount(static_cast<int>(cells.size()));
    for (const study::CellSummary& cell : cells) {
        rows_.push_back(RowTexts(cell));
        const int row = static_cast<int>(rows_.size()) - 1;
        for (std::size_t column = 0; column < kResultsColumns.size(); ++column) {
            Cells->setItem(row, static_cast<int>(column),
                           Item(rows_.back()[column], kResultsColumns[column]));
        }
    }
}

void TResultsForm::Reveal() {
    // The window that had the focus, so that it can be given back after show().
    QWidget* const active = QApplication::activeWindow();
    // Found by object name, which must match the name the settings window sets.
    const QRect settings = FrameOf("Settingsform");
    // Placed the first time, and anew where the user has since moved the settings window under
    // where it stood.
    if (!placed_ || frameGeometry().intersects(settings)) {
        const QRect viewer = FrameOf("SeeForm");
        const QRect others = settings.united(viewer);
        // The screen under the centre of the other windows; the primary screen when that point is
        // on no screen.
        const QScreen* screen = QGuiApplication::screenAt(others.center());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        // The available geometry of the screen leaves out the areas the window system reserves,
        // such as taskbars.
        SetOuterGeometry(*this, PlaceResults(settings, viewer, screen->availableGeometry(),
                                             kPreferredSize, kLeastSize));
        // Later reveals leave the window where the user put it, unless it has come to overlap the
        // settings window.
        placed_ = true;
    }
    show();
    // Where the window system activates every window shown, the focus goes back at once.
    if (active != nullptr && active != this) {
        active->activateWindow();
    }
}

void TResultsForm::Raise() {
    // Beeps instead of showing an empty window before any Run.
    if (rows_.empty()) {
        QApplication::beep();
        return;
    }
    if (!isVisible()) {
        Reveal();
    }
    raise();
    activateWindow();
    Cells->setFocus(Qt::ShortcutFocusReason);
}

void TResultsForm::ReturnHome() {
    // With no home window set, nothing happens.
    if (home_ != nullptr) {
        home_->raise();
        home_->activateWindow();
    }
}

void TResultsForm::CopySelection() {
    const QModelIndexList selected = Cells->selectionModel()->selectedIndexes();
    // Sorted sets, giving the increasing indices that TabSeparated needs. A scattered selection is
    // copied as its full rows by columns, with unselected fields left empty: cells (0,1) and (2,3)
    // give two rows of two fields, two of them empty.
    std::set<int> rows;
    std::set<int> columns;
    for (const QModelIndex& index : selected) {
        rows.insert(index.row());
        columns.insert(index.column());
    }
    // With nothing selected, the current cell alone is copied, and the predicate passes it because
    // the selection is empty.
    if (selected.isEmpty() && Cells->currentIndex().isValid()) {
        rows.insert(Cells->currentIndex().row());
        columns.insert(Cells->currentIndex().column());
    }
    if (rows.empty()) {
        return;
    }
    const std::vector<int> rowList(rows.begin(), rows.end());
    const std::vector<int> columnList(columns.begin(), columns.end());
    const std::string text = TabSeparated(rows_, rowList, columnList, [&](int row, int column) {
        return selected.isEmpty() ||
               Cells->selectionModel()->isSelected(Cells->model()->index(row, column));
    });
    QGuiApplication::clipboard()->setText(AsText(text));
}

void TResultsForm::CopyChart() {
    if (!Chart->HasChart()) {
        return;
    }
    // The clipboard takes ownership of the data. It carries both the SVG and a bitmap at twice the
    // chart's size, so a program can paste either.
    auto* data = new QMimeData;
    data->setData("image/svg+xml", QByteArray::fromStdString(Chart->Svg()));
    data->setImageData(Chart->Picture(2));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TResultsForm::SaveTable() {
    Save("Save the table as CSV", "csv", "CSV (*.csv)",
         [this] { return ResultsCsv(run_, cells_); });
}

void TResultsForm::SaveChartSvg() {
    Save("Save the chart as SVG", "svg", "SVG (*.svg)", [this] { return Chart->Svg(); });
}

void TResultsForm::SaveChartPng() {
    Save("Save the chart as PNG", "png", "PNG (*.png)", [this] {
        // Twice the chart's own size, sharp in print and on a screen of scale 2.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Chart->Picture(2).save(&buffer, "PNG");
        return png.toStdString();
    });
}

// Suggests a name in the folder of the Run's results file, with the Run's start time and the
// extension. The content is made only after a path is chosen, so a cancelled save renders nothing.
void TResultsForm::Save(const QString& caption, const QString& extension, const QString& filter,
                        const std::function<std::string()>& content) {
    if (rows_.empty()) {
        return;
    }
    // The results path is decoded with the file-name encoding Qt uses for the local file system.
    const QString folder =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(record_.resultsPath))).absolutePath();
    const QString suggested =
        folder + "/ostrane-" + record_.started.toString("yyyy-MM-dd-HHmmss") + "." + extension;
    QString path = choosePath_(this, caption, suggested, filter);
    if (path.isEmpty()) {
        return;
    }
    // A name typed without a suffix gets the extension: "table" becomes "table.csv".
    if (QFileInfo(path).suffix().isEmpty()) {
        path += "." + extension;
    }
    study::WriteOutput(QFile::encodeName(path).toStdString(), content());
}

}  // namespace ostrane
