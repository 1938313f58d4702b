// The results window: after each Run that swims all its cells, that Run's record, chart and table,
// in a window beside the other two that leaves the keyboard focus where it was; its copies and
// saves, its keys and what screen readers hear of it. Run on a screen wide enough to hold all
// three windows side by side.
#include "resultsf/resultsf.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "displayf/displayf.h"
#include "resultsf/placement.h"
#include "settings/settings.h"
#include "tests/gui/program_fixture.h"

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace ostrane {
namespace {

// Where the saves of a test go, and what the window asked for each.
class ResultsWindow : public ProgramTest {
protected:
    ResultsWindow() {
        Results().SetSavePathChooser(
            [this](QWidget*, const QString& caption, const QString& suggested, const QString&) {
                captions.append(caption);
                suggestions.append(suggested);
                return chosen;
            });
    }

    // Run with few trials, so that it is quick.
    void RunWith(const char* trials) {
        UseTrials(trials);
        Click(Settings().RunBtn);
    }

    QString InDirectory(const QString& name) const { return directory_.filePath(name); }

    // As the user's click into a window makes it the active one with the focus where they
    // clicked.
    void ClickInto(QWidget& control) {
        control.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(control.window()));
        control.setFocus(Qt::MouseFocusReason);
    }

    QString chosen;  // what the save dialog answers; empty: cancelled
    QStringList captions;
    QStringList suggestions;
};

// The table as the window shows it, a list of rows of texts.
std::vector<QStringList> TableTexts(const QTableWidget& table) {
    std::vector<QStringList> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column) {
            const QTableWidgetItem* item = table.item(row, column);
            cells.append(item != nullptr ? item->text() : "<none>");
        }
        rows.push_back(cells);
    }
    return rows;
}

// A value to six significant digits, as an independent formatter writes it.
QString SixDigits(double v) {
    return QString::number(v, 'g', 6);
}

// Each row holds the soak hours, turn range and DMG of its line in the results file, DMG to six
// digits; a standard error; the RMS, half its 95% interval and the theory.
void ExpectTheCellsOf(const QStringList& resultLines, const QTableWidget& table) {
    ASSERT_EQ(resultLines.size(), 16);
    ASSERT_EQ(table.rowCount(), 15);
    ASSERT_EQ(table.columnCount(), 7);
    const std::vector<QStringList> rows = TableTexts(table);
    for (int row = 0; row < 15; ++row) {
        SCOPED_TRACE(row);
        const QStringList line = resultLines[row + 1].split(',');
        const QStringList& shown = rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(shown[0], line[2]);
        EXPECT_EQ(shown[1], line[3]);
        EXPECT_EQ(shown[2], SixDigits(line[4].toDouble()));
        EXPECT_GE(shown[3].toDouble(), 0);
        EXPECT_GT(shown[4].toDouble(), 0);
        EXPECT_GE(shown[5].toDouble(), 0);
        EXPECT_GT(shown[6].toDouble(), 0);
        for (const QString& text : shown) {
            EXPECT_FALSE(text.contains('E')) << "six digits, not fifteen: " << text.toStdString();
            EXPECT_LE(text.size(), 11) << text.toStdString();
        }
    }
}

TEST_F(ResultsWindow, ShowsTheRecordTheChartAndTheCellsOfTheRun) {
    EXPECT_FALSE(Results().isVisible());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    RunWith("3");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_TRUE(Results().isVisible());
    EXPECT_EQ(Results().windowTitle(), "Results");
    ExpectTheCellsOf(ResultLines(), *Results().Cells);
    EXPECT_TRUE(Results().Chart->HasChart());
    EXPECT_TRUE(failures_.texts.isEmpty());

    // Every column is headed by what it holds with its unit or meaning, and says more on hover.
    const QStringList headers{"Soak\n(h)", "Turn\nrange (%)", "DMG\n(mean)", "DMG\nstd error",
                              "RMS",       "RMS\n± 95%",      "RMS\ntheory"};
    for (int column = 0; column < 7; ++column) {
        const QTableWidgetItem* header = Results().Cells->horizontalHeaderItem(column);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), headers[column]);
        EXPECT_GT(header->toolTip().size(), 20) << header->text().toStdString();
        EXPECT_EQ(Results().Cells->item(0, column)->toolTip(), header->toolTip());
    }

    // The record: the Run's settings, its time, and where its results went.
    const QStringList record = Results().Record->text().split('\n');
    ASSERT_EQ(record.size(), 2);
    EXPECT_TRUE(
        record[0].startsWith("Random with ahead bias, speed 2 m/s, turn interval 120 s, "
                             "bias 45° (not used by this rule), 3 trials a cell, Run of "))
        << record[0].toStdString();
    const QDateTime when = QDateTime::fromString(record[0].section("Run of ", 1).section(' ', 0, 1),
                                                 "yyyy-MM-dd HH:mm:ss");
    EXPECT_TRUE(when.isValid()) << record[0].toStdString();
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    EXPECT_EQ(record[1], "Results file: " + QString::fromStdString(ResultsPath()));
}

TEST_F(ResultsWindow, ShowsTheLatestRun) {
    RunWith("3");
    const std::vector<QStringList> first = TableTexts(*Results().Cells);
    const std::string firstChart = Results().Chart->Svg();
    Click(Settings().Algo->Items()[2]);
    RunWith("4");
    ExpectTheCellsOf(ResultLines(), *Results().Cells);
    EXPECT_NE(TableTexts(*Results().Cells), first);
    EXPECT_NE(Results().Chart->Svg(), firstChart);
    EXPECT_TRUE(Results().Record->text().startsWith(
        "Random with directional bias, speed 2 m/s, turn interval 120 s, bias 45°, 4 trials"))
        << Results().Record->text().toStdString();
}

TEST_F(ResultsWindow, AppearsOnlyOnceARunHasSwumEveryCell) {
    // A directory where the results file should be: refused for every user, root included.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(ResultsPath())));
    RunWith("3");
    ASSERT_EQ(failures_.texts, QStringList{"File access denied."});
    EXPECT_FALSE(Results().isVisible());
    EXPECT_EQ(Results().Cells->rowCount(), 0);

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(ResultsPath())));
    Click(Settings().RunBtn);
    EXPECT_TRUE(Results().isVisible());
    ExpectTheCellsOf(ResultLines(), *Results().Cells);
}

// Deletes the results file while the status label repaints " FINISHED ": every cell is swum, and
// only the closing of the file is left, which then finds the file gone.
class DeleteAtFinish final : public QObject {
public:
    DeleteAtFinish(QLabel& label, QString path) : label_(label), path_(std::move(path)) {
        label_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && label_.text() == " FINISHED ") {
            QFile::remove(path_);
        }
        return false;
    }

private:
    QLabel& label_;
    QString path_;
};

TEST_F(ResultsWindow, ARunThatLosesOnlyItsResultsFileIsShownWithThePathNotWritten) {
    const DeleteAtFinish deleter(*Settings().RunLabel, QString::fromStdString(ResultsPath()));
    RunWith("3");
    EXPECT_EQ(failures_.texts, QStringList{"File not found."}) << "the failure is still told";
    ASSERT_TRUE(Results().isVisible());
    EXPECT_EQ(Results().Cells->rowCount(), 15);
    EXPECT_EQ(
        Results().Record->text().section('\n', 1),
        "Results file not written: " + QString::fromStdString(ResultsPath()) + " (File not found)");
}

TEST_F(ResultsWindow, StandsClearOfBothWindowsAndLeavesTheFocusInTheSettingsWindow) {
    RunWith("3");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Results()));
    QTest::qWait(20);  // for any activation that the window system sends late
    const QRect results = Results().frameGeometry();
    EXPECT_FALSE(results.intersects(Settings().frameGeometry())) << "over the settings";
    EXPECT_FALSE(results.intersects(Viewer().frameGeometry())) << "over the viewer";
    EXPECT_EQ(results.size(), TResultsForm::kPreferredSize);
    EXPECT_EQ(QApplication::activeWindow(), &Settings());
    EXPECT_EQ(QApplication::focusWidget(), Settings().RunBtn);
    // Not a return to the settings window from another of the program's windows: SetVariables
    // has not read the soak hours back from their box.
    EXPECT_EQ(parameters_.SoakHrs, 16.0f);
    // At its preferred size the chart shows at its own size or larger.
    EXPECT_GE(Results().Chart->Scale(), 1.0);
}

TEST_F(ResultsWindow, ClosedItComesBackWithTheNextRunWhereTheUserLeftIt) {
    RunWith("3");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Results()));
    Results().move(900, 300);
    const QPoint moved = Results().pos();
    Results().close();
    EXPECT_FALSE(Results().isVisible());
    EXPECT_TRUE(Settings().isVisible()) << "the program goes on";
    Click(Settings().RunBtn);
    EXPECT_TRUE(Results().isVisible());
    EXPECT_EQ(Results().pos(), moved);
}

// Closed, and the settings window moved to where it stood: the next Run places it anew.
TEST_F(ResultsWindow, ComesBackClearOfTheSettingsWindowMovedUnderIt) {
    RunWith("3");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Results()));
    Results().close();
    Settings().move(Results().pos() + QPoint(100, 100));
    Click(Settings().RunBtn);
    ASSERT_TRUE(Results().isVisible());
    EXPECT_FALSE(Results().frameGeometry().intersects(Settings().frameGeometry()));
}

// The clipboard's text as rows of fields.
std::vector<QStringList> ClipboardRows() {
    std::vector<QStringList> rows;
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.endsWith('\n'));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        rows.push_back(line.split('\t'));
    }
    return rows;
}

QStringList OneLineHeaders(const QTableWidget& table, const std::vector<int>& columns) {
    QStringList headers;
    for (const int column : columns) {
        headers.append(table.horizontalHeaderItem(column)->text().replace('\n', ' '));
    }
    return headers;
}

TEST_F(ResultsWindow, CtrlACtrlCCopiesTheWholeTableWithItsHeadersAsTabSeparatedText) {
    RunWith("3");
    QTableWidget& cells = *Results().Cells;
    ClickInto(cells);
    QTest::keyClick(&cells, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&cells, Qt::Key_C, Qt::ControlModifier);
    const std::vector<QStringList> copied = ClipboardRows();
    ASSERT_EQ(copied.size(), 16u);
    EXPECT_EQ(copied[0], OneLineHeaders(cells, {0, 1, 2, 3, 4, 5, 6}));
    const std::vector<QStringList> shown = TableTexts(cells);
    for (std::size_t row = 0; row < shown.size(); ++row) {
        EXPECT_EQ(copied[row + 1], shown[row]) << row;
    }
}

TEST_F(ResultsWindow, CtrlCCopiesTheSelectedCellsUnderTheirHeaders) {
    RunWith("3");
    QTableWidget& cells = *Results().Cells;
    ClickInto(cells);
    const auto centre = [&](int row, int column) {
        return cells.visualRect(cells.model()->index(row, column)).center();
    };
    // A block: rows 2 to 4 of the DMG and its standard error.
    QTest::mouseClick(cells.viewport(), Qt::LeftButton, {}, centre(2, 2));
    QTest::mouseClick(cells.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(4, 3));
    QTest::keyClick(&cells, Qt::Key_C, Qt::ControlModifier);
    std::vector<QStringList> copied = ClipboardRows();
    const std::vector<QStringList> shown = TableTexts(cells);
    ASSERT_EQ(copied.size(), 4u);
    EXPECT_EQ(copied[0], OneLineHeaders(cells, {2, 3}));
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(copied[static_cast<std::size_t>(row - 1)],
                  (QStringList{shown[static_cast<std::size_t>(row)][2],
                               shown[static_cast<std::size_t>(row)][3]}));
    }

    // Two cells apart: the rows and columns between them, empty where nothing is selected.
    QTest::mouseClick(cells.viewport(), Qt::LeftButton, {}, centre(0, 0));
    QTest::mouseClick(cells.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1, 6));
    QTest::keyClick(&cells, Qt::Key_C, Qt::ControlModifier);
    copied = ClipboardRows();
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[0], OneLineHeaders(cells, {0, 6}));
    EXPECT_EQ(copied[1], (QStringList{shown[0][0], ""}));
    EXPECT_EQ(copied[2], (QStringList{"", shown[1][6]}));
}

// Opens the context menu of `area` as a right click does, and returns it, shown.
QMenu* ContextMenu(QWidget* area, QMenu* menu) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, area->rect().center(),
                            area->mapToGlobal(area->rect().center()));
    QApplication::sendEvent(area, &event);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    return menu;
}

QStringList ActionNames(const QMenu& menu) {
    QStringList names;
    for (const QAction* action : menu.actions()) {
        names.append(action->isSeparator() ? "-" : action->objectName());
    }
    return names;
}

TEST_F(ResultsWindow, TheTableAndTheChartHaveMenusToCopyAndSave) {
    RunWith("3");
    QMenu* table = ContextMenu(Results().Cells->viewport(), Results().TableMenu);
    EXPECT_EQ(ActionNames(*table),
              (QStringList{"CopyAction", "SelectAllAction", "-", "SaveTableAction", "SaveSvgAction",
                           "SavePngAction"}));
    // Select all, then Copy, from the menu.
    table->actions()[1]->trigger();
    table->close();
    ContextMenu(Results().Cells->viewport(), Results().TableMenu)->actions()[0]->trigger();
    Results().TableMenu->close();
    EXPECT_EQ(ClipboardRows().size(), 16u);

    QMenu* chart = ContextMenu(Results().Chart, Results().ChartMenu);
    EXPECT_EQ(ActionNames(*chart), (QStringList{"CopyChartAction", "-", "SaveTableAction",
                                                "SaveSvgAction", "SavePngAction"}));
    chart->actions()[0]->trigger();
    chart->close();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->data("image/svg+xml").toStdString(), Results().Chart->Svg());
    EXPECT_TRUE(copied->hasImage());
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ResultsWindow, SavesTheChartAsSvgAndPng) {
    RunWith("3");
    chosen = InDirectory("chart.svg");
    Results().SaveSvgAction->trigger();
    EXPECT_EQ(FileBytes(chosen).toStdString(), Results().Chart->Svg());
    EXPECT_EQ(captions.last(), "Save the chart as SVG");
    // Offered beside the results file, named after the Run's time.
    EXPECT_TRUE(suggestions.last().startsWith(QDir(directory_.path()).absolutePath() + "/ostrane-"))
        << suggestions.last().toStdString();
    EXPECT_TRUE(suggestions.last().endsWith(".svg"));

    // A name without an extension gets the format's.
    chosen = InDirectory("chart");
    Results().SavePngAction->trigger();
    QImage png;
    ASSERT_TRUE(png.loadFromData(FileBytes(InDirectory("chart.png")), "PNG"));
    const QImage shown = Results().Chart->Picture(1);
    EXPECT_EQ(png.size(), 2 * shown.size()) << "twice the chart's own size";
    EXPECT_TRUE(failures_.texts.isEmpty());
}

// The saved table: the Run's parameters, then the table's values to the precision they are held
// in, which the window shows to six digits.
TEST_F(ResultsWindow, SavesTheTableAsCsv) {
    RunWith("3");
    chosen = InDirectory("cells.csv");
    Results().SaveTableAction->trigger();
    const QStringList lines = QString::fromUtf8(FileBytes(chosen)).split("\r\n");
    ASSERT_EQ(lines.size(), 17) << "a header, 15 rows and the end of the last";
    EXPECT_EQ(lines[0],
              "algorithm,speed,turn_interval,bias,trials,soak_hours,turn_range,dmg,"
              "dmg_se,dmg_rms,dmg_rms_ci95,dmg_rms_theory");
    EXPECT_EQ(lines[16], "");
    const std::vector<QStringList> shown = TableTexts(*Results().Cells);
    const QStringList results = ResultLines();
    for (int row = 0; row < 15; ++row) {
        SCOPED_TRACE(row);
        const QStringList fields = lines[row + 1].split(',');
        ASSERT_EQ(fields.size(), 12);
        EXPECT_EQ(fields.mid(0, 5), (QStringList{"ahead", "2", "120", "45", "3"}));
        for (int column = 0; column < 7; ++column) {
            EXPECT_EQ(SixDigits(fields[5 + column].toDouble()),
                      shown[static_cast<std::size_t>(row)][column])
                << column;
        }
        // DMG as the results file has it, to its fifteen digits.
        EXPECT_NEAR(fields[7].toDouble(), results[row + 1].section(',', 4).toDouble(),
                    1e-14 * fields[7].toDouble());
    }
}

TEST_F(ResultsWindow, ACancelledSaveWritesNothingAndAFailedOneSaysWhy) {
    RunWith("3");
    chosen = "";
    Results().SaveTableAction->trigger();
    EXPECT_EQ(QDir(directory_.path()).entryList(QDir::Files), QStringList{"DmgOut.txt"});
    EXPECT_TRUE(failures_.texts.isEmpty());

    chosen = InDirectory("missing/cells.csv");
    Results().SaveTableAction->trigger();
    EXPECT_EQ(failures_.texts, QStringList{chosen + ": No such file or directory."});
}

// Ctrl+R in the settings window brings the results window to the front with the focus in its
// table, where Ctrl+A and Ctrl+C work at once; Escape or Ctrl+R goes back.
TEST_F(ResultsWindow, AKeyLeadsFromTheSettingsWindowToTheTableAndBack) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Results().isVisible()) << "nothing to show before a Run";

    RunWith("3");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Settings()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Results()));
    EXPECT_EQ(QApplication::focusWidget(), Results().Cells);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardRows().size(), 16u);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Settings()));
    EXPECT_EQ(QApplication::focusWidget(), Settings().RunBtn) << "where it was";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Results()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Settings()));

    // Closed, the key brings it back.
    Results().close();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Results()));
}

TEST_F(ResultsWindow, ScreenReadersHearWindowsAChartThatPointsToItsTableAndTheTable) {
    RunWith("3");
    for (QWidget* window : {static_cast<QWidget*>(&Settings()), static_cast<QWidget*>(&Viewer()),
                            static_cast<QWidget*>(&Results())}) {
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->role(), QAccessible::Window) << window->windowTitle().toStdString();
        EXPECT_EQ(frame->text(QAccessible::Name), window->windowTitle());
    }
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(Results().Chart);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    const QString name = chart->text(QAccessible::Name);
    for (const char* drawn : {"RMS", "mean net displacement", "turn range", "soak time"}) {
        EXPECT_TRUE(name.contains(drawn)) << name.toStdString() << " lacks " << drawn;
    }
    EXPECT_TRUE(chart->text(QAccessible::Description).contains("table below"));
    EXPECT_TRUE(chart->state().focusable) << "a keyboard reaches it, and its menu";

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Results().Cells);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_FALSE(table->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 15);
    EXPECT_EQ(cells->columnCount(), 7);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Results().Record)->text(QAccessible::Name),
              "Record of the Run");
}

TEST_F(ResultsWindow, EveryWindowCarriesTheProgramsIcon) {
    RunWith("3");
    for (const QWidget* window :
         {static_cast<QWidget*>(&Settings()), static_cast<QWidget*>(&Viewer()),
          static_cast<QWidget*>(&Results())}) {
        const QIcon icon = window->windowIcon();
        EXPECT_FALSE(icon.isNull());
        // Drawn from the program's own SVG: its dark blue tile by the middle of the left edge.
        const QImage small = icon.pixmap(32, 32).toImage();
        EXPECT_EQ(small.pixelColor(2, 16).name(), QString("#0b4f6c"))
            << window->windowTitle().toStdString();
    }
}

struct Placement {
    const char* what;
    QRect settings;
    QRect viewer;
    QRect screen;
    QRect placed;
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.what;
}

class PlacedClear : public testing::TestWithParam<Placement> {};

TEST_P(PlacedClear, BesideTheOtherWindowsOrSharingTheViewersPlaceNeverOverTheSettings) {
    const Placement& p = GetParam();
    const QRect placed =
        PlaceResults(p.settings, p.viewer, p.screen, QSize(740, 820), QSize(560, 640));
    EXPECT_EQ(placed, p.placed);
    EXPECT_TRUE(p.screen.contains(placed));
    if (p.screen.width() - p.settings.width() >= 560) {
        EXPECT_FALSE(placed.intersects(p.settings));
    }
}

// The two windows at their places from the start: the viewer from x -1 to 607, the settings
// window from 606 to 800, y 1 to 571.
const QRect kViewer(-1, 1, 609, 571);
const QRect kSettings(606, 1, 195, 571);

// Screens by their size, and windows the user moved: each case with the settings window, the
// viewer, the screen and where the results window goes.
const QRect k1920(0, 0, 1920, 1080);
const QRect k1024(0, 0, 1024, 768);
const QRect k800(0, 0, 800, 600);
const QRect kSecond(1920, 0, 1920, 1080);
const QRect kSettingsThere = kSettings.translated(1920, 0);
const QRect kViewerThere = kViewer.translated(1920, 0);

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacedClear,
    testing::Values(
        Placement{"1920 beside", kSettings, kViewer, k1920, {801, 1, 740, 820}},
        Placement{"1600 beside", kSettings, kViewer, {0, 0, 1600, 900}, {801, 1, 740, 820}},
        Placement{"1440 narrower", kSettings, kViewer, {0, 0, 1440, 900}, {801, 1, 639, 820}},
        Placement{"1366 lower", kSettings, kViewer, {0, 0, 1366, 768}, {801, 0, 565, 768}},
        // Too narrow beside the others for a readable window: the viewer's place instead.
        Placement{"1280 viewer's", kSettings, kViewer, {0, 0, 1280, 1024}, {0, 1, 606, 820}},
        Placement{"1024 viewer's", kSettings, kViewer, k1024, {0, 0, 606, 768}},
        Placement{"1024 below", kSettings, kViewer, {0, 0, 1024, 1400}, {0, 572, 740, 820}},
        Placement{
            "left", {1600, 100, 195, 571}, {1000, 100, 609, 571}, k1920, {260, 100, 740, 820}},
        Placement{"right", {0, 0, 195, 571}, {200, 0, 609, 571}, k1024, {195, 0, 740, 768}},
        // The settings window in the middle of a small screen: its larger side, smaller.
        Placement{"middle", {368, 183, 195, 571}, {0, 20, 609, 571}, k1024, {563, 0, 461, 768}},
        Placement{"second", kSettingsThere, kViewerThere, kSecond, {2721, 1, 740, 820}},
        // Only a narrow room beside the settings window: that room.
        Placement{"narrow", {0, 0, 500, 500}, {500, 0, 300, 500}, k800, {500, 0, 300, 600}},
        // No room beside the settings window at all: as much as fits, at the bottom right.
        Placement{"no room", {50, 50, 700, 500}, {0, 0, 609, 571}, k800, {60, 0, 740, 600}}));

}  // namespace
}  // namespace ostrane
