// The whole program under a few thousand random key presses, pastes and clicks on its controls.
// After every event the program must be alive, every failure must have reached the exception
// display with one of the program's messages, and the parameter set must keep its invariants.
// The sequence is seeded: a failure names the seed and the events that led to it.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <random>
#include <string>

#include "formlayer/exception_display.h"
#include "settings/settings.h"
#include "simulation/number_text.h"
#include "simulation/text_readers.h"
#include "tests/gui/program_fixture.h"

namespace ostrane {
namespace {

// What the readers make something of, and a little they do not.
constexpr char kTyped[] = "0123456789012345.-+eE$xAaFf ,";
// Texts at the edges of the ranges, too large for single or for the turns read-out, and read
// only in part.
const QStringList kEdgeTexts = {"9e99", "1e35", "9e37",  "3e38",     "1e8", "0.01",      "0.011",
                                "1",    "2",    "28800", "28801",    "359", "360",       "-90",
                                "100",  "101",  "-50",   "99999999", "$FF", "$7FFFFFFF", "0x1F",
                                "1,5",  "2.5x", " 2.5",  "-",        "$",   ""};

// Runs stay short: at most 3 trials of at most 5 x (144 + 168 + 192) legs each per run.
constexpr std::int32_t kMostTrials = 3;
// Together with kMostTrials, this bounds the runs that random events start: a TurnInt below it is
// replaced with 1200 before a run can start.
constexpr std::int32_t kLeastTurnInt = 300;

// Drives the settings window with seeded random events and checks Holds after each one; the last
// 25 events are kept to explain a failure.
class RandomInput : public ProgramTest {
protected:
    RandomInput() {
        entryBoxes_ = {Settings().SpeedEdit,     Settings().TurnIntEdit, Settings().CompassEdit,
                       Settings().TurnRangeEdit, Settings().SoakHrsEdit, Settings().NofTrialsEdit};
        readOnlyBoxes_ = {Settings().TTTmBox, Settings().NofTurnsBox, Settings().DMGbox,
                          Settings().SEBox};
        turnRangeText_ = Settings().TurnRangeEdit->text();
    }

    // sizeof kTyped - 1 leaves out the terminating null. Since 0 to 5 appear twice in kTyped, each
    // of them is drawn twice as often as any other character.
    QChar AnyTyped() { return QChar(kTyped[Below(static_cast<int>(sizeof kTyped) - 1)]); }
    QString AnyText() {
        // Two in five texts come from kEdgeTexts; the rest are 0 to 8 drawn characters, so an
        // empty text is possible.
        if (Below(5) < 2) {
            return Any(kEdgeTexts);
        }
        QString text;
        for (int n = Below(9); n > 0; --n) {
            text += AnyTyped();
        }
        return text;
    }
    // Draws from 0 to n - 1 inclusive with the test's own generator, so n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <typename Item>
    Item Any(const QList<Item>& items) {
        return items[Below(static_cast<int>(items.size()))];
    }

    // The run that the next event may start is kept short; the boxes show their fields.
    void KeepTheNextRunShort() {
        // Reads the boxes with the program's own TextToInt and pastes smaller settings over them.
        // Each paste is noted, so the history shows why the box changed.
        if (TextToInt(Settings().NofTrialsEdit->text().toStdString()) > kMostTrials) {
            Note("keep runs short: NofTrialsEdit 2");
            PasteInto(Settings().NofTrialsEdit, "2");
        }
        if (TextToInt(Settings().TurnIntEdit->text().toStdString()) < kLeastTurnInt) {
            Note("keep runs short: TurnIntEdit 1200");
            PasteInto(Settings().TurnIntEdit, "1200");
        }
    }

    // One random event, as the user could send it.
    void SendAnyEvent() {
        // Reactivating the window counts as this event, so no key goes to an inactive window.
        if (QApplication::activeWindow() != &Settings()) {
            // A run that shows the viewer again makes it the active window: the user comes back
            // to the settings window before typing into it.
            Note("activate Settingsform");
            Settings().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Settings()));
            return;
        }
        // The kinds by share out of 100: 55 keys, 15 pastes over an entry box, 5 pastes at the
        // cursor and 10 clicks on a box, one in four of them read-only. The rest are 5 radio
        // items, 4 DisplayOnBox, 5 RunBtn and 1 closing the viewer.
        const int kind = Below(100);
        if (kind < 55) {
            // A key sent to a focused RunBtn may press it, so the run is trimmed first.
            if (QApplication::focusWidget() == Settings().RunBtn) {
                KeepTheNextRunShort();
            }
            QWidget* focused = QApplication::focusWidget();
            // With no focus widget, the key goes to the settings window itself.
            SendAnyKey(focused != nullptr ? focused : &Settings());
        } else if (kind < 70) {
            QWidget* box = Any(entryBoxes_);
            const QString text = AnyText();
            Note("paste \"" + text + "\" over " + box->objectName());
            PasteInto(box, text);
        } else if (kind < 75) {
            const QString text = AnyText();
            Note("paste \"" + text + "\" at the cursor");
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        } else if (kind < 85) {
            QWidget* box = Below(4) == 0 ? Any(readOnlyBoxes_) : Any(entryBoxes_);
            Note("click " + box->objectName());
            Click(box);
        } else if (kind < 90) {
            QRadioButton* item = Any(Settings().Algo->Items());
            Note("click " + Name(item));
            Click(item);
        } else if (kind < 94) {
            Note("click DisplayOnBox");
            Click(Settings().DisplayOnBox);
        } else if (kind < 99) {
            KeepTheNextRunShort();
            Note("click RunBtn");
            Click(Settings().RunBtn);
            // Any run may leave a TurnRange that differs from its box, so the box check in Holds
            // is suspended until the box text changes.
            ranSinceTurnRangeChanged_ = true;
        } else {
            Note("close the viewer");
            Viewer().close();
        }
    }

    void SendAnyKey(QWidget* focused) {
        const QString to = Name(focused);
        const int kind = Below(100);
        // Three in five keys are a character from kTyped, sent as its Latin-1 code; the rest come
        // from kSpecials.
        if (kind < 60) {
            const QChar c = AnyTyped();
            Note(QString("key '") + c + "' to " + to);
            QTest::keyClick(focused, c.toLatin1());
            return;
        }
        struct Special {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* name;
        };
        static const Special kSpecials[] = {
            {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
            {Qt::Key_Delete, Qt::NoModifier, "Delete"},
            {Qt::Key_Left, Qt::NoModifier, "Left"},
            {Qt::Key_Right, Qt::NoModifier, "Right"},
            {Qt::Key_Up, Qt::NoModifier, "Up"},
            {Qt::Key_Down, Qt::NoModifier, "Down"},
            {Qt::Key_Home, Qt::NoModifier, "Home"},
            {Qt::Key_End, Qt::ShiftModifier, "Shift+End"},
            {Qt::Key_Tab, Qt::NoModifier, "Tab"},
            {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
            {Qt::Key_Space, Qt::NoModifier, "Space"},
            {Qt::Key_Return, Qt::NoModifier, "Return"},
            {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
            {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},
            {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
        };
        const Special& special = kSpecials[Below(static_cast<int>(std::size(kSpecials)))];
        Note(QString(special.name) + " to " + to);
        // Space or Return on RunBtn presses it, which starts a run just as a click does.
        if (focused == Settings().RunBtn &&
            (special.key == Qt::Key_Space || special.key == Qt::Key_Return)) {
            ranSinceTurnRangeChanged_ = true;
        }
        QTest::keyClick(focused, special.key, special.modifiers);
    }

    // Labels a control for the history: its object name, else a button's text, else its class
    // name.
    static QString Name(QWidget* control) {
        if (!control->objectName().isEmpty()) {
            return control->objectName();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            return button->text();
        }
        return control->metaObject()->className();
    }

    void Note(const QString& event) {
        history_.push_back(event.toStdString());
        // Keeps at most the last 25 events.
        if (history_.size() > 25) {
            history_.pop_front();
        }
    }

    std::string History() const {
        // Together with the fixed seed, the listed events lead back to the failing step.
        std::string text = "seed " + std::to_string(kSeed) + ", last events:";
        for (const std::string& event : history_) {
            text += "\n  " + event;
        }
        return text;
    }

    // Every invariant that holds between two events.
    testing::AssertionResult Holds() {
        // Each call checks that the settings window is still Settingsform and visible, that no
        // modal window is left open, and that each failure recorded since the last call is one of
        // the two messages under the program's title.
        if (Settingsform != &Settings() || !Settings().isVisible()) {
            return testing::AssertionFailure() << "the settings window is gone";
        }
        if (QApplication::activeModalWidget() != nullptr) {
            return testing::AssertionFailure() << "a modal window is open";
        }
        const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
        // shown_ moves past each checked failure, so each failure is checked once across calls.
        for (; shown_ < failures_.texts.size(); ++shown_) {
            const QString& text = failures_.texts[shown_];
            if (text != "Floating point overflow." && text != "Invalid floating point operation.") {
                return testing::AssertionFailure() << "shown: " << text.toStdString();
            }
            if (failures_.captions[shown_] != title) {
                return testing::AssertionFailure()
                       << "caption: " << failures_.captions[shown_].toStdString();
            }
        }
        const RunParameters& p = parameters_;
        // Speed may equal 0.01 but SoakHrs must exceed it; isfinite rejects infinities, which the
        // lower bounds alone would let through.
        if (!(std::isfinite(p.Speed) && p.Speed >= 0.01f) ||
            !(std::isfinite(p.SoakHrs) && p.SoakHrs > 0.01f) ||
            !(std::isfinite(p.TotalDist) && p.TotalDist > 0) || p.TurnInt < 2 ||
            p.TurnInt > 28800 || p.TurnRange > 100 || p.Compass > 359 || p.NofTrials < 2) {
            return testing::AssertionFailure()
                   << "out of range: Speed " << p.Speed << ", SoakHrs " << p.SoakHrs
                   << ", TotalDist " << p.TotalDist << ", TurnInt " << p.TurnInt << ", TurnRange "
                   << p.TurnRange << ", Compass " << p.Compass << ", NofTrials " << p.NofTrials;
        }
        const struct {
            EditBox* box;
            std::int64_t field;
        } integers[] = {{Settings().TurnIntEdit, p.TurnInt},
                        {Settings().CompassEdit, p.Compass},
                        {Settings().NofTrialsEdit, p.NofTrials}};
        // Each integer box must show exactly the decimal text of its field, so a leading zero or a
        // plus sign left in a box fails.
        for (const auto& [box, field] : integers) {
            if (box->text().toStdString() != std::to_string(field)) {
                return testing::AssertionFailure() << box->objectName().toStdString() << " shows "
                                                   << box->text().toStdString() << " for " << field;
            }
        }
        // A run leaves its own TurnRange behind until the box changes again.
        if (Settings().TurnRangeEdit->text() != turnRangeText_) {
            // A change of the box text turns the TurnRange check back on.
            turnRangeText_ = Settings().TurnRangeEdit->text();
            ranSinceTurnRangeChanged_ = false;
        }
        if (!ranSinceTurnRangeChanged_ && turnRangeText_.toStdString() != IntToText(p.TurnRange)) {
            return testing::AssertionFailure()
                   << "TurnRangeEdit shows " << turnRangeText_.toStdString() << " for "
                   << p.TurnRange;
        }
        return testing::AssertionSuccess();
    }

    // The fixed seed makes every run of the test send the same events, and History prints it.
    static constexpr std::uint32_t kSeed = 20261211;
    std::mt19937 random_{kSeed};
    QList<QWidget*> entryBoxes_;
    QList<QWidget*> readOnlyBoxes_;
    std::deque<std::string> history_;
    qsizetype shown_ = 0;
    QString turnRangeText_;
    bool ranSinceTurnRangeChanged_ = false;
};

TEST_F(RandomInput, TheProgramSurvivesAndKeepsItsInvariants) {
    ASSERT_TRUE(Holds());
    for (int event = 0; event < 3000; ++event) {
        SendAnyEvent();
        // HasFatalFailure catches an ASSERT that failed inside SendAnyEvent, since a failing
        // ASSERT there returns only from that helper.
        ASSERT_FALSE(HasFatalFailure()) << History();
        ASSERT_TRUE(Holds()) << "after event " << event << "\n" << History();
    }
    // Whatever came before, a run with sound values still succeeds.
    PasteInto(Settings().SpeedEdit, "2.0");
    PasteInto(Settings().SoakHrsEdit, "24");
    PasteInto(Settings().TurnIntEdit, "1200");
    PasteInto(Settings().NofTrialsEdit, "2");
    // failuresBefore covers the failures from the random events, so only new failures from this
    // run would fail the check.
    const qsizetype failuresBefore = failures_.texts.size();
    Click(Settings().RunBtn);
    EXPECT_EQ(failures_.texts.size(), failuresBefore);
    // The final run with sound values must finish and write 16 result lines, whatever the random
    // events left behind.
    EXPECT_EQ(Settings().RunLabel->text(), " FINISHED ");
    EXPECT_EQ(ResultLines().size(), 16);
}

}  // namespace
}  // namespace ostrane
