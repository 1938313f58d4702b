// The results window: after each completed Run, that Run's cells as its results file has them,
// in a window beside the other two that leaves the keyboard focus where it was. Run on a screen
// wide enough to hold all three windows side by side.
#include "resultsf/resultsf.h"

#include <QApplication>
#include <QDir>
#include <QSvgRenderer>
#include <QTest>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "tests/gui/program_fixture.h"

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace ostrane {
namespace {

using ResultsWindow = ProgramTest;

// The table row by row, its cells' texts joined by commas.
QStringList TableRows(const QTableWidget& table) {
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column) {
            const QTableWidgetItem* item = table.item(row, column);
            cells.append(item != nullptr ? item->text() : "<none>");
        }
        rows.append(cells.join(','));
    }
    return rows;
}

// Checks that each row holds the soak hours, turn range and DMG of its line in the results file,
// and a positive standard error and theory.
void ExpectTheCellsOf(const QStringList& resultLines, const QTableWidget& table) {
    ASSERT_EQ(resultLines.size(), 16);
    ASSERT_EQ(table.rowCount(), 15);
    const QStringList rows = TableRows(table);
    for (int row = 0; row < 15; ++row) {
        SCOPED_TRACE(row);
        const QStringList line = resultLines[row + 1].split(',');
        const QStringList shown = rows[row].split(',');
        ASSERT_EQ(shown.size(), 5);
        EXPECT_EQ(shown.mid(0, 3), line.mid(2, 3));
        EXPECT_GT(shown[3].toDouble(), 0) << shown[3].toStdString();
        EXPECT_GT(shown[4].toDouble(), 0) << shown[4].toStdString();
    }
}

TEST_F(ResultsWindow, ShowsTheChartAndTheCellsOfTheRunAsTheResultsFileHasThem) {
    UseTrials("3");
    EXPECT_FALSE(Results().isVisible());
    Click(Settings().RunBtn);
    ASSERT_TRUE(Results().isVisible());
    EXPECT_EQ(Results().windowTitle(), "Results");
    ExpectTheCellsOf(ResultLines(), *Results().Cells);
    EXPECT_TRUE(Results().Chart->renderer()->isValid());
    EXPECT_TRUE(failures_.texts.isEmpty());
}

TEST_F(ResultsWindow, ShowsTheLatestRun) {
    UseTrials("3");
    Click(Settings().RunBtn);
    const QStringList first = TableRows(*Results().Cells);
    Click(Settings().Algo->Items()[0]);
    UseTrials("4");
    Click(Settings().RunBtn);
    ExpectTheCellsOf(ResultLines(), *Results().Cells);
    EXPECT_NE(TableRows(*Results().Cells), first);
}

TEST_F(ResultsWindow, AppearsOnlyOnceARunHasCompleted) {
    UseTrials("3");
    // A directory where the results file should be: refused for every user, root included.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(ResultsPath())));
    Click(Settings().RunBtn);
    ASSERT_EQ(failures_.texts, QStringList{"File access denied."});
    EXPECT_FALSE(Results().isVisible());
    EXPECT_EQ(Results().Cells->rowCount(), 0);

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(ResultsPath())));
    Click(Settings().RunBtn);
    EXPECT_TRUE(Results().isVisible());
    ExpectTheCellsOf(ResultLines(), *Results().Cells);
}

TEST_F(ResultsWindow, StandsClearOfBothWindowsAndLeavesTheFocusInTheSettingsWindow) {
    UseTrials("3");
    Click(Settings().RunBtn);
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
}

TEST_F(ResultsWindow, ClosedItComesBackWithTheNextRunWhereTheUserLeftIt) {
    UseTrials("3");
    Click(Settings().RunBtn);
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

struct Placement {
    const char* what;
    QRect occupied;
    QRect screen;
    QRect placed;
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.what;
}

class PlacedClear : public testing::TestWithParam<Placement> {};

TEST_P(PlacedClear, BesideBelowOrAboveTheOtherWindowsWhereThereIsRoom) {
    const Placement& p = GetParam();
    EXPECT_EQ(PlaceClearOf(p.occupied, p.screen, QSize(700, 840), QSize(400, 480)), p.placed);
}

// The two windows at their places from the start: x -1 to 801, y 1 to 571.
const QRect kBoth(-1, 1, 803, 571);

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacedClear,
    testing::Values(
        Placement{"right, whole", kBoth, {0, 0, 1920, 1080}, {802, 1, 700, 840}},
        Placement{"right, narrower", kBoth, {0, 0, 1280, 1024}, {802, 1, 478, 840}},
        Placement{"below", kBoth, {0, 0, 1024, 1400}, {0, 572, 700, 828}},
        Placement{"left", {1000, 100, 900, 500}, {0, 0, 1920, 1080}, {300, 100, 700, 840}},
        Placement{"above", {0, 700, 1920, 380}, {0, 0, 1920, 1080}, {0, 0, 700, 700}},
        Placement{"no room: bottom right", kBoth, {0, 0, 1024, 768}, {324, 0, 700, 768}},
        Placement{"second screen", kBoth, {1920, 0, 1920, 1080}, {1920, 1, 700, 840}}));

}  // namespace
}  // namespace ostrane
