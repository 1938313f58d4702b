// The results window on the screen that this test program is given, one of several sizes (see
// CMakeLists.txt): beside the other windows where the screen has room, sharing the viewer's place
// where it has none, never over the settings window, whose Run stays in sight; and its record,
// chart and table whole and readable wherever it stands, also after the user has moved the windows.
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "displayf/displayf.h"
#include "resultsf/resultsf.h"
#include "settings/settings.h"
#include "tests/gui/program_fixture.h"

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace ostrane {
namespace {

// The chart's text is 12 pixels high at the chart's own size: at this scale or more, 9 or more.
constexpr double kReadableScale = 0.75;

class ResultsPlacement : public ProgramTest {
protected:
    void RunAndWait() {
        UseTrials("3");
        Click(Settings().RunBtn);
        ASSERT_TRUE(Results().isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Results()));
        QApplication::processEvents();
    }

    QRect Screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    void ExpectClearOfTheSettingsAndReadable() {
        const QRect results = Results().frameGeometry();
        SCOPED_TRACE(testing::Message()
                     << "results at " << testing::PrintToString(results) << ", settings at "
                     << testing::PrintToString(Settings().frameGeometry()) << ", viewer at "
                     << testing::PrintToString(Viewer().frameGeometry()) << " on "
                     << testing::PrintToString(Screen()));
        EXPECT_TRUE(Screen().contains(results));
        EXPECT_FALSE(results.intersects(Settings().frameGeometry())) << "over the settings";
        EXPECT_GE(Results().Chart->Scale(), kReadableScale);
        const QTableWidget& cells = *Results().Cells;
        EXPECT_EQ(cells.verticalScrollBar()->maximum(), 0) << "every row in sight";
        EXPECT_EQ(cells.horizontalScrollBar()->maximum(), 0) << "every column in sight";
        const QLabel& record = *Results().Record;
        EXPECT_GE(record.height(), record.heightForWidth(record.width())) << "the record whole";
    }
};

TEST_F(ResultsPlacement, WhereTheWindowsStartTheResultsAreClearOfTheSettingsAndReadable) {
    RunAndWait();
    ExpectClearOfTheSettingsAndReadable();
    const bool roomBeside =
        Screen().right() - Settings().frameGeometry().right() >= TResultsForm::kLeastSize.width();
    if (roomBeside) {
        EXPECT_FALSE(Results().frameGeometry().intersects(Viewer().frameGeometry()))
            << "with room beside the others, it leaves the viewer in sight";
    }
}

TEST_F(ResultsPlacement, AfterTheUserHasMovedTheWindows) {
    // The settings window to the screen's right edge, the viewer to its left.
    const QRect screen = Screen();
    Settings().move(screen.right() - Settings().frameGeometry().width() + 1, screen.top() + 40);
    Viewer().move(screen.left(), screen.top() + 20);
    RunAndWait();
    ExpectClearOfTheSettingsAndReadable();

    // Closed, the settings window moved to where it stood, then a Run: placed anew, clear of it.
    Results().close();
    Settings().move(Results().frameGeometry().topLeft());
    RunAndWait();
    ExpectClearOfTheSettingsAndReadable();
}

}  // namespace
}  // namespace ostrane
