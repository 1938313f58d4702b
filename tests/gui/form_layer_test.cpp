// The form layer: the exception display and its guard, the edit boxes, the radio group, the box
// access over real edit boxes, activation and exit tracking, outer geometry and the separator.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "formlayer/decimal_separator.h"
#include "formlayer/edit_box.h"
#include "formlayer/exception_display.h"
#include "formlayer/qt_boxes.h"
#include "formlayer/radio_group.h"
#include "formlayer/window_events.h"
#include "simulation/number_text.h"
#include "tests/gui/program_fixture.h"

namespace ostrane {
namespace {

// The cases expect the last path component cut at its first period, with its first letter kept and
// every later letter lowered, ÄRGER included. So "/opt/OSTRANE.EXE" becomes "OSTRANE" and then
// "Ostrane", a period in a directory such as "/a.b/" does not cut, and a name that starts with a
// period leaves an empty title.
TEST(ApplicationTitle, IsTheFileNameUpToItsFirstPeriodWithLaterLettersInLowerCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/local/bin/ostrane", "ostrane"},
        {"/opt/OSTRANE.EXE", "Ostrane"},
        {"/a.b/My.Prog.exe", "My"},
        {"relative/SETTINGS_TEST", "Settings_test"},
        {"/x/\u00c4RGER", "\u00c4rger"},
        {"/x/.hidden", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
            << c.path;
    }
}

// Each case expects a period added unless the message already ends in a period, comma or hyphen,
// or is empty, so "x/" gains one. The byte 0xE9 is expected back as é, so the message bytes are
// read as Latin-1.
TEST(ExceptionDisplay, AFailingHandlerEndsAndItsMessageIsShownUnderTheTitle) {
    const struct {
        std::string message;
        const char* shown;
    } cases[] = {
        {"File access denied", "File access denied."},
        {"I/O error 32", "I/O error 32."},
        {"Ends with a period.", "Ends with a period."},
        {"x,", "x,"},
        {"x-", "x-"},
        {"x/", "x/."},
        {"", ""},
        {"caf\xe9", "caf\u00e9."},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so each case sees only its own display.
        ShownFailures shown;
        bool after = false;
        // RunHandler must catch the exception itself, since the loop goes on to the next case;
        // `after` stays false because the throw leaves the lambda before the assignment.
        RunHandler([&] {
            throw std::runtime_error(c.message);
            after = true;
        });
        EXPECT_FALSE(after);
        EXPECT_EQ(shown.texts, QStringList{QString::fromUtf8(c.shown)}) << c.message;
        // The caption is the title built from the running test executable's path.
        EXPECT_EQ(shown.captions,
                  QStringList{ApplicationTitle(QCoreApplication::applicationFilePath())});
    }
}

TEST(ExceptionDisplay, AHandlerThatSucceedsShowsNothing) {
    ShownFailures shown;
    int runs = 0;
    // Nothing is thrown, so the handler runs exactly once and the display is never reached.
    RunHandler([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shown.texts.isEmpty());
}

TEST(ExceptionDisplay, ByDefaultIsAModalMessageBoxWithOkAndTheStopIcon) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    // ShowException blocks in the modal box's own event loop. The checks therefore run from a
    // zero-delay timer that fires inside that loop, reads the box and presses Return to close it;
    // without that key press ShowException would not return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modal = box->isModal();
        QTest::keyClick(box, Qt::Key_Return);
    });
    ShowException("Disk full");
    EXPECT_EQ(title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    // The message gains its period here too.
    EXPECT_EQ(text, "Disk full.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_TRUE(modal);
}

TEST(ExceptionDisplay, TheMessageBoxOfAShortMessageLeavesItsCaptionRoomInTheTitleBar) {
    QString caption;
    int width = 0;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        width = box->frameGeometry().width();
        QTest::keyClick(box, Qt::Key_Return);
    });
    ShowException("I/O error 28");
    // The bold application font stands for the title-bar font, and the frame width is compared
    // rather than the client width, since the caption sits in the frame.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // Beside the caption a title bar holds the window's icon and up to three buttons.
    constexpr int kIconAndButtons = 100;
    EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(caption) + kIconAndButtons);
}

// A shown, active window holding the widgets of a test.
class WindowTest : public testing::Test {
protected:
    // Waits until the window is active, so key clicks reach its focused widget and focus changes
    // really happen.
    void Show() {
        window_.show();
        window_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // The same for any window, so tests can move activation between windows.
    static void Activate(QWidget& window) {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window_;
};

class EditBoxTest : public WindowTest {
protected:
    // The boxes are already built by the member initialisers when this body runs. textEdited
    // counts only user edits, and the tests expect SetProgramText to raise none.
    EditBoxTest() {
        box_->setGeometry(0, 0, 60, 21);
        readOnly_->setGeometry(0, 30, 60, 21);
        Show();
        QObject::connect(box_, &QLineEdit::textEdited, [this] { ++edits_; });
    }
    // Sends the keys to whichever widget holds the focus, as the user's keys would go, not to a
    // chosen box.
    void Type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }

    // The second argument is the length limit that typing and pasting keep; the third makes the
    // box read-only, as the tests below show.
    EditBox* box_ = new EditBox(&window_, 4, false);
    EditBox* readOnly_ = new EditBox(&window_, 5, true);
    int edits_ = 0;
};

// Six keys meet a limit of 4, so the last two are dropped without a textEdited and exactly four
// edits are counted.
TEST_F(EditBoxTest, TypingStopsAtTheLimit) {
    box_->setFocus();
    Type("123456");
    EXPECT_EQ(box_->text(), "1234");
    EXPECT_EQ(edits_, 4);
}

TEST_F(EditBoxTest, APasteKeepsWhatFitsOfItsTextAndIsRefusedWhenNothingFits) {
    const struct {
        const char* before;  // "123456" is longer than the limit of 4, as only the program writes
        int selectionStart;
        int selectionLength;  // 0 pastes at selectionStart
        const char* pasted;
        const char* after;
    } cases[] = {
        {"", 0, 0, "98765", "9876"},        // the start of the paste
        {"1234", 0, 4, "98765", "9876"},    // over the whole text
        {"12", 2, 0, "345678", "1234"},     // at the end
        {"12", 0, 0, "3456", "3412"},       // at the start
        {"1234", 1, 2, "abc", "1ab4"},      // over a part
        {"123", 3, 0, "4", "1234"},         // all of it fits
        {"1234", 4, 0, "5", "1234"},        // none of it fits
        {"123456", 2, 2, "xyz", "12xy56"},  // an overlong text keeps its length
        {"123456", 6, 0, "7", "123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.pasted);
        box_->SetProgramText(c.before);
        box_->setFocus();
        box_->setSelection(c.selectionStart, c.selectionLength);
        edits_ = 0;
        // The clipboard is filled before Ctrl+V, so the box pastes this case's text.
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
        const QString before(c.before);
        const QString after(c.after);
        EXPECT_EQ(box_->text(), after);
        // A refused paste leaves the text and raises nothing; an accepted paste raises one
        // textEdited however many characters it inserts.
        EXPECT_EQ(edits_, after == before ? 0 : 1) << "the box's change is raised once";
        // The characters kept from the paste are the length change plus what the selection
        // replaced. For "1234" with "23" selected and "abc" pasted, the result "1ab4" gives 4 - 4
        // + 2 = 2, so the cursor ends at 1 + 2 = 3, just after "ab".
        const qsizetype kept = after.size() - before.size() + c.selectionLength;
        EXPECT_EQ(box_->cursorPosition(), c.selectionStart + kept) << "after what was pasted";
    }
}

// A 15-character text goes into a box limited to 4 and stays whole, with no textEdited.
TEST_F(EditBoxTest, TheProgramsTextsKeepTheirLengthAndRaiseNothing) {
    box_->SetProgramText("25.920001953125");
    readOnly_->SetProgramText("719999991.808");
    EXPECT_EQ(box_->text(), "25.920001953125");
    EXPECT_EQ(readOnly_->text(), "719999991.808");
    EXPECT_EQ(edits_, 0);
}

// From "123456", over the limit of 4, Backspace gives "12345", still too long, so a typed 9 is
// dropped. A second Backspace gives "1234", at the limit, so both 9s are dropped and only the two
// Backspaces count as edits.
TEST_F(EditBoxTest, AnOverlongTextCanBeShortenedButNotLengthened) {
    box_->SetProgramText("123456");
    box_->setFocus();
    QTest::keyClick(box_, Qt::Key_End);
    QTest::keyClick(box_, Qt::Key_Backspace);
    EXPECT_EQ(box_->text(), "12345");
    Type("9");
    EXPECT_EQ(box_->text(), "12345");
    QTest::keyClick(box_, Qt::Key_Backspace);
    Type("99");
    EXPECT_EQ(box_->text(), "1234");
    EXPECT_EQ(edits_, 2);
}

// ClickFocus keeps the read-only box out of the Tab order while a mouse click still focuses it;
// neither typing nor Delete changes its text.
TEST_F(EditBoxTest, AReadOnlyBoxTakesTheFocusByClickOnlyAndIgnoresTyping) {
    readOnly_->SetProgramText("to file");
    QTest::mouseClick(readOnly_, Qt::LeftButton);
    EXPECT_TRUE(readOnly_->hasFocus());
    Type("9");
    QTest::keyClick(readOnly_, Qt::Key_Delete);
    EXPECT_EQ(readOnly_->text(), "to file");
    EXPECT_EQ(readOnly_->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(box_->focusPolicy(), Qt::StrongFocus);
}

// A programmatic setFocus and a return by Tab both select the whole text, so typing replaces it; a
// mouse click leaves nothing selected.
TEST_F(EditBoxTest, FocusFromTheProgramOrTabSelectsTheWholeTextAndAClickDoesNot) {
    box_->SetProgramText("2.0");
    readOnly_->setFocus();
    box_->setFocus();
    EXPECT_EQ(box_->selectedText(), "2.0");
    QTest::keyClick(box_, Qt::Key_Tab);
    QTest::keyClick(readOnly_, Qt::Key_Tab);
    ASSERT_TRUE(box_->hasFocus());
    EXPECT_EQ(box_->selectedText(), "2.0");
    readOnly_->setFocus();
    QTest::mouseClick(box_, Qt::LeftButton);
    EXPECT_TRUE(box_->hasFocus());
    EXPECT_EQ(box_->selectedText(), "");
}

class QtBoxesTest : public WindowTest {
protected:
    QtBoxesTest() { Show(); }
    // Indexes the array by the Box value, so the enum's values must run from 0 to kBoxCount - 1.
    EditBox* Edit(Box box) { return edits_[static_cast<std::size_t>(box)]; }

    // Makes one 8-character entry box per Box, stacked 22 pixels apart so none overlaps.
    static std::array<EditBox*, kBoxCount> MakeEdits(QWidget& window) {
        std::array<EditBox*, kBoxCount> edits{};
        for (std::size_t i = 0; i < kBoxCount; ++i) {
            edits[i] = new EditBox(&window, 8, false);
            edits[i]->setGeometry(0, static_cast<int>(i) * 22, 60, 21);
        }
        return edits;
    }

    // Declared before boxes_, so the array is filled before QtBoxes receives it; the boxes are
    // children of window_.
    std::array<EditBox*, kBoxCount> edits_ = MakeEdits(window_);
    QtBoxes boxes_{edits_};
};

// The handler runs after each key with the text as it then is, so typing "2.5" gives three calls.
TEST_F(QtBoxesTest, AUserEditRunsTheBoxsHandlerOnceWithTheNewText) {
    std::vector<std::string> seen;
    boxes_.SetChangeHandler(Box::SpeedEdit, [&] { seen.push_back(boxes_.Text(Box::SpeedEdit)); });
    Edit(Box::SpeedEdit)->setFocus();
    QTest::keyClicks(Edit(Box::SpeedEdit), "2.5");
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "2.", "2.5"}));
}

TEST_F(QtBoxesTest, AProgramWriteRunsTheHandlerAsANestedCallOnlyWhenTheTextDiffers) {
    std::vector<std::string> seen;
    boxes_.SetChangeHandler(Box::CompassEdit, [&] {
        seen.push_back(boxes_.Text(Box::CompassEdit));
        boxes_.SetText(Box::CompassEdit, "0");  // a write-back that normalises its own box
    });
    // A program write through QtBoxes also keeps its full length in an 8-character box.
    boxes_.SetText(Box::TTTmBox, "25.920001953125");
    EXPECT_EQ(Edit(Box::TTTmBox)->text(), "25.920001953125");
    Edit(Box::CompassEdit)->setFocus();
    QTest::keyClicks(Edit(Box::CompassEdit), "9");
    // The typed "9" calls the handler, and its write of "0" differs, so the handler is called
    // again, nested. The nested write of "0" finds "0" already shown and calls nothing, which ends
    // the recursion.
    EXPECT_EQ(seen, (std::vector<std::string>{"9", "0"}));
    EXPECT_EQ(Edit(Box::CompassEdit)->text(), "0");
    // A program write equal to the current text runs no handler, so the count stays at 2.
    boxes_.SetText(Box::CompassEdit, "0");
    EXPECT_EQ(seen.size(), 2u);
}

// The exception from the handler is shown with its period added, and the typed text is not undone.
TEST_F(QtBoxesTest, AFailureInAUserEditsHandlerIsShownAndTheTypedTextStays) {
    ShownFailures shown;
    boxes_.SetChangeHandler(Box::SpeedEdit,
                            [] { throw std::runtime_error("Floating point overflow"); });
    Edit(Box::SpeedEdit)->setFocus();
    QTest::keyClicks(Edit(Box::SpeedEdit), "9");
    EXPECT_EQ(shown.texts, QStringList{"Floating point overflow."});
    EXPECT_EQ(Edit(Box::SpeedEdit)->text(), "9");
}

class RadioGroupTest : public WindowTest {
protected:
    // The tab order runs before, the three items, then after, so the tests can see which items Tab
    // skips; the constructor's last argument makes item 1 the selected one.
    RadioGroupTest() {
        before_->setGeometry(0, 0, 60, 21);
        group_->setGeometry(0, 30, 169, 81);
        after_->setGeometry(0, 120, 60, 21);
        QWidget::setTabOrder(before_, group_->Items()[0]);
        QWidget::setTabOrder(group_->Items()[0], group_->Items()[1]);
        QWidget::setTabOrder(group_->Items()[1], group_->Items()[2]);
        QWidget::setTabOrder(group_->Items()[2], after_);
        Show();
        before_->setFocus();
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    void Press(Qt::Key key) { QTest::keyClick(Focused(), key); }

    EditBox* before_ = new EditBox(&window_, 4, false);
    RadioGroup* group_ = new RadioGroup(&window_, " Turn algorithm ", {"A", "B", "C"}, 1);
    EditBox* after_ = new EditBox(&window_, 4, false);
};

// Tab from before lands on the selected item 1, and the next Tab leaves the group for after,
// skipping item 2; Backtab mirrors this.
TEST_F(RadioGroupTest, IsOneTabStopThatLandsOnTheSelectedItem) {
    EXPECT_EQ(group_->ItemIndex(), 1);
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), group_->Items()[1]);
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), after_);
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), group_->Items()[1]);
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), before_);
}

// Down selects item 2 and moves the focus with it. Tab out and Backtab back return to item 2, so
// the tab stop follows the selection; a mouse click selects an item too.
TEST_F(RadioGroupTest, TheArrowKeysSelectAnotherItemWhichThenHoldsTheTabStop) {
    Press(Qt::Key_Tab);
    Press(Qt::Key_Down);
    EXPECT_EQ(group_->ItemIndex(), 2);
    EXPECT_EQ(Focused(), group_->Items()[2]);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), group_->Items()[2]);
    QTest::mouseClick(group_->Items()[0], Qt::LeftButton);
    EXPECT_EQ(group_->ItemIndex(), 0);
}

// The tracked window, another of the program's windows, a dialog, and a window of another program
// (to the widgets, focus in a window that is no widget's is focus elsewhere).
class ActivationTest : public WindowTest {
protected:
    // The base class's window_ is built before these members, so tracker_ can hook it in its
    // initialiser; raised_ counts the tracker's calls.
    ActivationTest() { other_.setWindowTitle("other"); }
    // A bare QWindow belongs to no widget, so it stands for another program; it is activated with
    // requestActivate because activateWindow belongs to widgets.
    void ActivateElsewhere() {
        elsewhere_.show();
        elsewhere_.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere_));
    }

    int raised_ = 0;
    ActivationTracker* tracker_ = new ActivationTracker(window_, [this] { ++raised_; });
    QWidget other_;
    QDialog dialog_;
    QWindow elsewhere_;
};

// Expected: one call when window_ is first activated after other_, one more on return from other_,
// and none on return from a dialog or from the bare window.
TEST_F(ActivationTest, RaisedAtFirstShowingAndOnReturnFromAnotherProgramWindowOnly) {
    Activate(other_);
    Activate(window_);
    EXPECT_EQ(raised_, 1) << "first showing";
    Activate(other_);
    Activate(window_);
    EXPECT_EQ(raised_, 2) << "back from the program's other window";
    Activate(dialog_);
    dialog_.hide();
    Activate(window_);
    EXPECT_EQ(raised_, 2) << "back from a dialog";
    ActivateElsewhere();
    Activate(window_);
    EXPECT_EQ(raised_, 2) << "back from another program";
}

// A second tracker is put on other_ with a throwing handler. The first activation of other_ calls
// it, and the exception is expected at the display with its period.
TEST_F(ActivationTest, AFailingHandlerIsShown) {
    ShownFailures shown;
    ActivationTracker failing(other_,
                              [] { throw std::runtime_error("Invalid floating point operation"); });
    Activate(other_);
    EXPECT_EQ(shown.texts, QStringList{"Invalid floating point operation."});
}

class FocusExitTest : public WindowTest {
protected:
    // By declaration order first_ and second_ exist before exits_. The exit handler is set on
    // first_ only, and first_ holds the focus when each test starts.
    FocusExitTest() {
        first_->setGeometry(0, 0, 60, 21);
        second_->setGeometry(0, 30, 60, 21);
        exits_->SetExitHandler(*first_, [this] { ++exited_; });
        Show();
        first_->setFocus();
    }

    EditBox* first_ = new EditBox(&window_, 4, false);
    EditBox* second_ = new EditBox(&window_, 4, false);
    FocusExitTracker* exits_ = new FocusExitTracker(window_);
    int exited_ = 0;
    QWidget other_;
};

// Tab from first_ to second_ is one exit. Backtab back into first_ is an entry, and the click to
// second_ is the second exit. Tab from second_ into first_ adds none, since second_ has no
// handler.
TEST_F(FocusExitTest, RaisedWhenTheFocusMovesToAnotherControlOfTheWindow) {
    QTest::keyClick(first_, Qt::Key_Tab);
    EXPECT_EQ(exited_, 1);
    QTest::keyClick(second_, Qt::Key_Backtab);
    QTest::mouseClick(second_, Qt::LeftButton);
    EXPECT_EQ(exited_, 2);
    QTest::keyClick(second_, Qt::Key_Tab);
    EXPECT_EQ(exited_, 2) << "entering the box is no exit";
}

// Activating other_ takes the focus out of the window without an exit, and reactivation gives
// first_ the focus back; only the click on second_ after returning counts, once.
TEST_F(FocusExitTest, NotRaisedByAnotherWindowButByTheNextMoveInsideTheWindow) {
    Activate(other_);
    EXPECT_EQ(exited_, 0);
    Activate(window_);
    EXPECT_TRUE(first_->hasFocus());
    EXPECT_EQ(exited_, 0);
    Activate(other_);
    window_.activateWindow();
    QTest::mouseClick(second_, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    EXPECT_EQ(exited_, 1);
}

// SetOuterGeometry is given the frame rectangle. Once the window is framed, its frame geometry
// equals that rectangle and its client size is 195 x 571 less the frame margins.
TEST(OuterGeometry, TheFrameTakesTheOuterSizeOnceTheWindowSystemHasFramedTheWindow) {
    QWidget window;
    SetOuterGeometry(window, QRect(40, 30, 195, 571));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QMargins frame = window.windowHandle()->frameMargins();
    ASSERT_FALSE(frame.isNull()) << "the offscreen platform frames its windows";
    EXPECT_EQ(window.frameGeometry(), QRect(40, 30, 195, 571));
    EXPECT_EQ(window.size(), QSize(195, 571).shrunkBy(frame));
    // The outer size is applied once: after a resize and a one-millisecond wait, the user's size
    // stays.
    window.resize(300, 300);
    QTest::qWait(1);
    EXPECT_EQ(window.size(), QSize(300, 300)) << "the user may resize afterwards";
}

// The separator starts as the system locale's one-character decimal point. After being set to 'x',
// a LocaleChange event sent to the application restores it, and the C library's LC_NUMERIC is
// still "C" afterwards.
TEST(DecimalSeparator, FollowsTheSystemLocaleAgainAfterALocaleChange) {
    const QString system = QLocale::system().decimalPoint();
    ASSERT_EQ(system.size(), 1);
    EXPECT_EQ(DecimalSeparator(), system[0].toLatin1());
    SetDecimalSeparator('x');
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    EXPECT_EQ(DecimalSeparator(), system[0].toLatin1());
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

}  // namespace
}  // namespace ostrane
