// The settings window and the whole program, driven as the user drives them: real keys and clicks
// on the controls found by name, and what the windows then show.
#include "settings/settings.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "displayf/displayf.h"
#include "formlayer/edit_box.h"
#include "formlayer/exception_display.h"
#include "formlayer/radio_group.h"
#include "tests/gui/program_fixture.h"

namespace ostrane {
namespace {

// Width marker for controls that size themselves to their text. It is negative, so no real width
// can equal it. Rows carrying it are checked against sizeHint() and must fill their background;
// their height of 0 is never read.
constexpr int kSizesToText = -1;

// One expected control per row. The control is found by objectName and checked for exact class,
// position, size, text and, where they apply, edit and focus settings.
struct ControlRow {
    const char* name;
    // Compared with typeid of the dereferenced widget, which gives its dynamic type, so a subclass
    // of the listed class fails the row.
    const std::type_info& kind;
    int left;
    int top;
    int width;  // kSizesToText for the labels
    int height;
    const char* text;
    // Read only for EditBox controls, together with readOnly; the zeros in every other row are
    // never compared.
    int maxLength;  // edit boxes only
    bool readOnly;
    // Compared with the TabFocus bit of the focus policy for every kind except RadioGroup, whose
    // focus the tab tests check through its items.
    bool tabStop;
};

// The layout in the order of creation, which is the order of painting.
const ControlRow kLayout[] = {
    {"b5", typeid(QFrame), 0, 400, 185, 65, "", 0, false, false},
    {"b1", typeid(QFrame), 0, 8, 185, 185, "", 0, false, false},
    {"l7", typeid(QLabel), 8, 212, kSizesToText, 0, "Soak hours", 0, false, false},
    {"l2", typeid(QLabel), 24, 18, kSizesToText, 0, "Speed m/sec", 0, false, false},
    {"l3", typeid(QLabel), 24, 36, kSizesToText, 0, "Turn interval s", 0, false, false},
    {"BiasLbl", typeid(QLabel), 24, 54, kSizesToText, 0, "Bias direction", 0, false, false},
    {"l1", typeid(QLabel), 8, 0, kSizesToText, 0, " Animal characteristics ", 0, false, false},
    {"l10", typeid(QLabel), 8, 232, kSizesToText, 0, "Km travelled", 0, false, false},
    {"l12", typeid(QLabel), 32, 320, kSizesToText, 0, "N of trials ", 0, false, false},
    {"RunLabel", typeid(QLabel), 8, 392, kSizesToText, 0, " RESULTS  ", 0, false, false},
    {"SE", typeid(QLabel), 32, 440, kSizesToText, 0, "SE", 0, false, false},
    {"l16", typeid(QLabel), 32, 416, kSizesToText, 0, "DD%", 0, false, false},
    {"Label1", typeid(QLabel), 24, 74, kSizesToText, 0, "Turn %", 0, false, false},
    {"Bevel1", typeid(QFrame), 0, 296, 185, 73, "", 0, false, false},
    {"Label3", typeid(QLabel), 8, 288, kSizesToText, 0, " Run settings ", 0, false, false},
    {"Label2", typeid(QLabel), 8, 252, kSizesToText, 0, "N of Turns", 0, false, false},
    {"Algo", typeid(RadioGroup), 8, 104, 169, 81, " Turn algorithm ", 0, false, true},
    {"SpeedEdit", typeid(EditBox), 112, 14, 41, 21, "2.0", 4, false, true},
    {"TurnIntEdit", typeid(EditBox), 112, 33, 41, 21, "120", 5, false, true},
    {"DMGbox", typeid(EditBox), 112, 412, 41, 21, "to file", 5, true, false},
    {"TTTmBox", typeid(EditBox), 112, 228, 41, 21, "172.8", 5, true, false},
    {"NofTrialsEdit", typeid(EditBox), 112, 317, 65, 21, "100", 8, false, true},
    {"CompassEdit", typeid(EditBox), 112, 52, 41, 21, "45", 3, false, true},
    {"SEBox", typeid(EditBox), 112, 436, 41, 21, "to file", 5, true, false},
    {"DisplayOnBox", typeid(QCheckBox), 32, 344, 85, 17, "Display Tracks", 0, false, true},
    {"TurnRangeEdit", typeid(EditBox), 112, 72, 41, 21, "25", 3, false, true},
    {"RunBtn", typeid(QPushButton), 8, 472, 57, 33, "Run", 0, false, true},
    {"SoakHrsEdit", typeid(EditBox), 112, 208, 41, 21, "24", 4, false, true},
    {"CloseBtn", typeid(QPushButton), 128, 472, 57, 33, "Exit", 0, false, true},
    {"NofTurnsBox", typeid(EditBox), 112, 248, 41, 21, "720", 5, true, false},
};

// Gives the visible text of a control by trying the text-bearing kinds in turn: label text,
// line-edit text, button or check-box text, group title. A control of none of these kinds, such as
// a bare frame, gives an empty string, which is what the frame rows expect.
QString TextOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    return "";
}

// The status texts in the order in which RunLabel was painted with them.
class StatusRecorder final : public QObject {
public:
    // Installs itself as an event filter on the label. The label must outlive the recorder,
    // because only a reference to it is kept.
    explicit StatusRecorder(QLabel& label) : label_(label) { label.installEventFilter(this); }
    // Each distinct text the label was painted with, in order. Repaints with an unchanged text add
    // nothing, so "6", "6", "5" records as two entries.
    QStringList painted;
    // Called once for each new entry, from inside the paint event. It therefore runs while the
    // code that changed the label is still busy.
    std::function<void(const QString&)> onPaint;

protected:
    // Records on Paint events only, before the label paints itself. Returning false lets the paint
    // go ahead, so the recorder never changes what is shown.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            (painted.isEmpty() || painted.back() != label_.text())) {
            painted.append(label_.text());
            if (onPaint) {
                onPaint(label_.text());
            }
        }
        return false;
    }

private:
    QLabel& label_;
};

using Layout = ProgramTest;

// Walks the whole layout table. The ASSERT on a missing control ends the test rather than
// dereferencing null below.
TEST_F(Layout, EveryControlHasItsNameKindPlaceSizeTextAndSettings) {
    for (const ControlRow& row : kLayout) {
        SCOPED_TRACE(row.name);
        auto* control = Find<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(typeid(*control), row.kind);
        EXPECT_EQ(control->pos(), QPoint(row.left, row.top));
        if (row.width == kSizesToText) {
            // Self-sizing labels must be exactly their size hint, so a text change that the label
            // does not resize for fails here.
            EXPECT_EQ(control->size(), control->sizeHint());
            EXPECT_TRUE(control->autoFillBackground()) << "labels are opaque";
        } else {
            EXPECT_EQ(control->size(), QSize(row.width, row.height));
        }
        EXPECT_EQ(TextOf(control), row.text);
        if (auto* edit = dynamic_cast<EditBox*>(control)) {
            EXPECT_EQ(edit->MaxLength(), row.maxLength);
            EXPECT_EQ(edit->isReadOnly(), row.readOnly);
        }
        // RadioGroup is skipped because focus inside it goes to its radio items, not to the group
        // itself.
        if (row.kind != typeid(RadioGroup)) {
            EXPECT_EQ((control->focusPolicy() & Qt::TabFocus) != 0, row.tabStop);
        }
    }
}

// children() lists children in creation order, and sibling widgets are stacked and painted in that
// order, later ones on top. Comparing the whole list also fails on any extra or missing widget
// child; non-widget children such as filters are filtered out.
TEST_F(Layout, TheControlsAreCreatedAndSoPaintedInTheOrderOfTheLayout) {
    QStringList created;
    for (QObject* child : Settings().children()) {
        if (child->isWidgetType()) {
            created.append(child->objectName());
        }
    }
    QStringList expected;
    for (const ControlRow& row : kLayout) {
        expected.append(row.name);
    }
    EXPECT_EQ(created, expected);
}

// Each caption label is created after its frame, so it paints over the frame's top edge. The pixel
// just inside the caption's left end, on the frame's top row, must be the window background. The
// pixel four to its left must still show the edge. For "l1" at x 8 over b1 at top 8, that is (9,
// 8) and (4, 8).
TEST_F(Layout, EachGroupCaptionHidesThePartOfItsFramesTopEdgeBehindIt) {
    const QImage shown = Settings().grab().toImage();
    const QRgb background = Settings().palette().color(QPalette::Window).rgb();
    const struct {
        const char* caption;
        int frameTop;
    } groups[] = {{"l1", 8}, {"Label3", 296}, {"RunLabel", 400}};
    for (const auto& group : groups) {
        SCOPED_TRACE(group.caption);
        const QLabel* caption = Find<QLabel>(group.caption);
        // The caption's leading blank, where its frame's edge would be.
        EXPECT_EQ(shown.pixel(caption->x() + 1, group.frameTop), background);
        EXPECT_NE(shown.pixel(caption->x() - 4, group.frameTop), background) << "no edge there";
    }
}

// Equal x and rising y mean one column. Index 1 is "Random with ahead bias", the default
// selection, and the display box starts checked.
TEST_F(Layout, TheAlgorithmGroupHasItsThreeItemsInOneColumnWithTheAheadBiasSelected) {
    const QList<QRadioButton*>& items = Settings().Algo->Items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Random");
    EXPECT_EQ(items[1]->text(), "Random with ahead bias");
    EXPECT_EQ(items[2]->text(), "Random with directional bias");
    EXPECT_EQ(items[0]->x(), items[2]->x());
    EXPECT_LT(items[0]->y(), items[1]->y());
    EXPECT_LT(items[1]->y(), items[2]->y());
    EXPECT_EQ(Settings().Algo->ItemIndex(), 1);
    EXPECT_TRUE(Settings().DisplayOnBox->isChecked());
}

// frameGeometry includes the window frame, so these are outer sizes. The Window and Button palette
// roles must hold the same colour on both windows, which gives the button-face background.
TEST_F(Layout, TheWindowsHaveTheirCaptionsOuterSizesFontsAndButtonFaceBackgrounds) {
    EXPECT_EQ(Settings().windowTitle(), "Settings");
    EXPECT_EQ(Settings().objectName(), "Settingsform");
    // The global window pointer must refer to the same object the fixture returns.
    EXPECT_EQ(Settingsform, &Settings());
    EXPECT_EQ(Settings().frameGeometry(), QRect(606, 1, 195, 571));
    EXPECT_EQ(Viewer().windowTitle(), "Ostrane Viewer");
    EXPECT_EQ(Viewer().frameGeometry().size(), QSize(609, 571));
    EXPECT_EQ(Settings().font().pixelSize(), 11);
    EXPECT_EQ(Settings().SpeedEdit->font().pixelSize(), 11);
    EXPECT_EQ(Settings().RunBtn->font().pixelSize(), 13);
    for (QWidget* window : {static_cast<QWidget*>(&Settings()), static_cast<QWidget*>(&Viewer())}) {
        EXPECT_EQ(window->palette().color(QPalette::Window),
                  window->palette().color(QPalette::Button));
    }
}

// Each box takes its accessible name from one Label relation, trimmed: l12's "N of trials " gives
// "N of trials". Read-only boxes report readOnly rather than editable and offer no editable-text
// interface, yet their text stays readable.
TEST_F(Layout, AScreenReaderNamesEachBoxByItsLabelAndKnowsWhichItCannotChange) {
    const struct {
        const char* box;
        const char* label;
        const char* name;
        bool readOnly;
    } cases[] = {
        {"SpeedEdit", "l2", "Speed m/sec", false},
        {"TurnIntEdit", "l3", "Turn interval s", false},
        {"CompassEdit", "BiasLbl", "Bias direction", false},
        {"TurnRangeEdit", "Label1", "Turn %", false},
        {"SoakHrsEdit", "l7", "Soak hours", false},
        {"TTTmBox", "l10", "Km travelled", true},
        {"NofTurnsBox", "Label2", "N of Turns", true},
        {"NofTrialsEdit", "l12", "N of trials", false},
        {"DMGbox", "l16", "DD%", true},
        {"SEBox", "SE", "SE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Find<QWidget>(c.box));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::EditableText);
        EXPECT_EQ(box->text(QAccessible::Name), QString(c.name));
        const auto labels = box->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first->object(), Find<QLabel>(c.label));
        EXPECT_EQ(box->state().editable, !c.readOnly);
        EXPECT_EQ(box->state().readOnly, c.readOnly);
        EXPECT_EQ(box->editableTextInterface() != nullptr, !c.readOnly);
        // What the box shows can be read, whether it can be changed or not.
        QAccessibleTextInterface* text = box->textInterface();
        ASSERT_NE(text, nullptr);
        const QString shown = Find<QLineEdit>(c.box)->text();
        // Reads the whole text, from 0 to the character count, through the text interface.
        EXPECT_EQ(text->text(0, text->characterCount()), shown);
        EXPECT_EQ(box->text(QAccessible::Value), shown);
    }
}

// Accessible names drop the leading and trailing blanks that pad captions, so " Animal
// characteristics " reads "Animal characteristics".
TEST_F(Layout, AScreenReaderReadsCaptionsWithoutTheBlanksThatSetThemOff) {
    const struct {
        const char* control;
        const char* name;
    } cases[] = {
        {"l1", "Animal characteristics"}, {"Label3", "Run settings"}, {"Algo", "Turn algorithm"},
        {"RunLabel", "RESULTS"},          {"l12", "N of trials"},     {"l2", "Speed m/sec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QAccessibleInterface* control =
            QAccessible::queryAccessibleInterface(Find<QWidget>(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(QAccessible::Name), QString(c.name));
    }
    // The run changes RunLabel's text to " FINISHED ", whose name must be trimmed in the same way.
    UseTrials("2");
    Click(Settings().RunBtn);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Settings().RunLabel)->text(QAccessible::Name),
              "FINISHED");
}

using StartUp = ProgramTest;

// With the focus in SpeedEdit and "2.0" selected, the first key replaces the whole text. The km
// read-out scales with speed: 2.0 × 24 h × 3.6 = 172.8, and 3 × 24 × 3.6 = 259.2. parameters_
// takes the new speed at once, with no failure.
TEST_F(StartUp, BothWindowsAreShownWithTheFocusInSpeedEditAndItsTextSelected) {
    EXPECT_TRUE(Viewer().isVisible());
    EXPECT_TRUE(Settings().isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), Settings().SpeedEdit);
    EXPECT_EQ(Settings().SpeedEdit->selectedText(), "2.0");
    QTest::keyClicks(QApplication::focusWidget(), "3");
    EXPECT_EQ(Settings().SpeedEdit->text(), "3");
    EXPECT_EQ(Settings().TTTmBox->text(), "259.2");
    EXPECT_EQ(parameters_.Speed, 3.0f);
    EXPECT_TRUE(failures_.texts.isEmpty());
}

// One entry case: keys typed or pasted into a box, then what that box, the km box and the turns
// box show, and the failure text expected.
struct Entry {
    const char* box;
    bool paste;  // the whole text at once; otherwise key by key
    const char* keys;
    const char* boxShows;
    const char* kmShows;
    const char* turnsShow;
    const char* failure;  // "" when none
};

// Lets gtest name a failing case by its box, its input mode and its keys instead of dumping raw
// bytes.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.box << (e.paste ? " pasted " : " typed ") << '"' << e.keys << '"';
}

class Entries : public ProgramTest, public testing::WithParamInterface<Entry> {};

TEST_P(Entries, GiveTheReadOutsAndWriteBacksAsTheUserTypes) {
    const Entry& e = GetParam();
    auto* box = Find<EditBox>(e.box);
    ASSERT_NE(box, nullptr);
    if (e.paste) {
        PasteInto(box, e.keys);
    } else {
        TypeInto(box, e.keys);
    }
    EXPECT_EQ(box->text(), QString(e.boxShows));
    EXPECT_EQ(Settings().TTTmBox->text(), QString(e.kmShows));
    EXPECT_EQ(Settings().NofTurnsBox->text(), QString(e.turnsShow));
    // A non-empty failure text must be the only recorded failure; an empty one means none at all.
    EXPECT_EQ(failures_.texts, *e.failure ? QStringList{e.failure} : QStringList{});
}

// Km is speed × soak hours × 3.6: 1234 × 24 × 3.6 = 106617.6. The "12345" typed into SpeedEdit
// stops at 4 characters, its MaxLength. Turns are the soak seconds over the turn interval,
// truncated: 86400 / 7 = 12342.86 gives 12342, 86400 / 202 gives 427, and 86400 / 28800 gives 3. A
// failing entry leaves the read-outs at their previous values: after "9e99" km stays 172.8. The
// read-only TTTmBox ignores typing.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Entries,
    testing::Values(
        // A read-out longer than its box's MaxLength is shown whole.
        Entry{"SpeedEdit", false, "0.3", "0.3", "25.920001953125", "720", ""},
        Entry{"SpeedEdit", false, "12345", "1234", "106617.6", "720", ""},
        Entry{"SpeedEdit", false, "2.5x", "2.5x", "2160", "720", ""},
        Entry{"SpeedEdit", true, "9e99", "9e99", "172.8", "720", "Floating point overflow."},
        Entry{"SpeedEdit", true, "", "", "0.864", "720", ""},
        Entry{"TurnIntEdit", false, "7", "7", "172.8", "12342", ""},
        Entry{"TurnIntEdit", false, "1", "2", "172.8", "43200", ""},
        Entry{"TurnIntEdit", true, "99999", "28800", "172.8", "3", ""},
        Entry{"CompassEdit", false, "999", "0", "172.8", "720", ""},
        Entry{"CompassEdit", true, "-90", "-90", "172.8", "720", ""},
        // Each keystroke is normalised, and a rewrite leaves the cursor at the start: "-" becomes
        // "0", the "9" goes before it, and "900" is out of range.
        Entry{"CompassEdit", false, "-90", "0", "172.8", "720", ""},
        Entry{"TurnIntEdit", false, "120", "202", "172.8", "427", ""},
        Entry{"TurnRangeEdit", false, "150", "100", "172.8", "720", ""},
        Entry{"NofTrialsEdit", false, "1", "2", "172.8", "720", ""},
        Entry{"NofTrialsEdit", true, "$FF", "255", "172.8", "720", ""},
        Entry{"SoakHrsEdit", false, "0.01", "0.01", "7.2", "30", ""},
        Entry{"SoakHrsEdit", true, "1e8", "1e8", "719999991.808", "720",
              "Invalid floating point operation."},
        Entry{"TTTmBox", false, "9", "172.8", "172.8", "720", ""}));

// What a box shows left of its middle.
QImage LeftHalf(QWidget* box) {
    // Only the left half is compared, so where a long text is cut off on the right does not
    // matter.
    return box->grab(QRect(0, 0, box->width() / 2, box->height())).toImage();
}

// The box holds a read-out wider than itself. Its left half must look the same as when it holds
// only a short start that fits whole, so the text must be scrolled to its beginning, not its end.
// The second case gives 9999 h × 3600 / 2 s = 17998200 turns.
TEST_F(ProgramTest, ATextTheProgramWritesLongerThanItsBoxIsShownFromItsStart) {
    const struct {
        std::vector<std::pair<const char*, const char*>> pasted;  // box and text, in order
        const char* box;
        const char* holds;
        const char* start;  // wider than half the box, narrower than its inside
    } cases[] = {
        {{{"SpeedEdit", "0.3"}}, "TTTmBox", "25.920001953125", "25.9"},
        {{{"TurnIntEdit", "2"}, {"SoakHrsEdit", "9999"}}, "NofTurnsBox", "17998200", "1799"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // Pasted in the listed order, since the later read-out depends on both boxes.
        for (const auto& [name, text] : c.pasted) {
            PasteInto(Find<QWidget>(name), text);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // no cursor in the images
        auto* box = Find<EditBox>(c.box);
        ASSERT_EQ(box->text(), c.holds);
        const QFontMetrics metrics = box->fontMetrics();
        // These preconditions keep the comparison meaningful. The full text must overflow the box,
        // and the start must be wide enough to fill the compared half yet narrow enough to fit
        // inside.
        ASSERT_GT(metrics.horizontalAdvance(c.holds), box->width());
        ASSERT_GT(metrics.horizontalAdvance(c.start), box->width() / 2);
        // Inside the frame and the text margins a short text is shown whole.
        ASSERT_LT(metrics.horizontalAdvance(c.start), box->width() - 10);
        const QImage shown = LeftHalf(box);
        // Writes through the program's own text path, not through typing, like the read-out it is
        // compared with.
        box->SetProgramText(c.start);
        EXPECT_TRUE(LeftHalf(box) == shown) << "the box does not show the start of its text";
    }
}

// The walk starts from SpeedEdit, which has the focus at start-up. Ten Tabs pass the read-only
// boxes and wrap back to SpeedEdit. Ten Backtabs then go from CloseBtn down to TurnIntEdit and
// wrap to SpeedEdit: the forward order reversed, without its last entry, plus SpeedEdit.
TEST_F(ProgramTest, TabVisitsTheStopsInOrderPassingOverTheReadOnlyBoxesAndWraps) {
    const QStringList order = {"TurnIntEdit",  "Algo",          "CompassEdit", "NofTrialsEdit",
                               "DisplayOnBox", "TurnRangeEdit", "RunBtn",      "SoakHrsEdit",
                               "CloseBtn",     "SpeedEdit"};
    const auto focusedName = [] {
        QWidget* focused = QApplication::focusWidget();
        // A focused radio item is reported by its group's name, so the walk does not depend on
        // which item is selected.
        return qobject_cast<QRadioButton*>(focused) ? focused->parentWidget()->objectName()
                                                    : focused->objectName();
    };
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focusedName());
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            // Entering a line edit by Tab must select all of its text.
            EXPECT_EQ(edit->selectedText(), edit->text()) << "entered by Tab";
        }
    }
    EXPECT_EQ(visited, order);

    QStringList back;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        back.append(focusedName());
    }
    QStringList reversed(order.rbegin() + 1, order.rend());
    reversed.append("SpeedEdit");
    EXPECT_EQ(back, reversed);
}

// After item 2 is clicked, Tab from the box before the group must land on item 2, not on the first
// item.
TEST_F(ProgramTest, TabEntersTheAlgorithmGroupOnItsSelectedItem) {
    Click(Settings().Algo->Items()[2]);
    Settings().TurnIntEdit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Settings().Algo->Items()[2]);
}

using Running = ProgramTest;

// With two trials, RunLabel must be painted with three countdown texts and then " FINISHED ". The
// one-millisecond wait lets pending events run, and the label must still read FINISHED afterwards,
// in place and sized to its text.
TEST_F(Running, TheStatusCountsDownAndFinishedStaysAfterTheRun) {
    UseTrials("2");
    StatusRecorder status(*Settings().RunLabel);
    Click(Settings().RunBtn);
    EXPECT_EQ(status.painted,
              (QStringList{"* Running * 6", "* Running * 5", "* Running * 4", " FINISHED "}));
    QTest::qWait(1);
    EXPECT_EQ(Settings().RunLabel->text(), " FINISHED ");
    EXPECT_EQ(Settings().RunLabel->pos(), QPoint(8, 392));
    EXPECT_EQ(Settings().RunLabel->size(), Settings().RunLabel->sizeHint());
    EXPECT_EQ(ResultLines().size(), 16);
    EXPECT_TRUE(failures_.texts.isEmpty());
}

// Clicking the third item must select DirectionalBias for the run. Every viewer pixel must be
// either the button-face background or one of the two trial colours, so nothing else is drawn.
TEST_F(Running, ARunTakesTheSelectedAlgorithmAndDrawsEachTrialInItsColour) {
    UseTrials("2");
    Click(Settings().Algo->Items()[2]);
    Click(Settings().RunBtn);
    EXPECT_EQ(parameters_.Algo, TurnAlgorithm::DirectionalBias);
    ASSERT_EQ(ResultLines().size(), 16);
    EXPECT_TRUE(ResultLines()[1].startsWith("2,360,12,0,"));
    const QImage shown = Viewer().grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            colours.insert(shown.pixel(x, y));
        }
    }
    EXPECT_EQ(colours, (std::set<QRgb>{Viewer().palette().color(QPalette::Button).rgb(),
                                       qRgb(128, 0, 0), qRgb(0, 128, 0)}));
}

// The keys that operate a push button which has the focus.
const Qt::Key kButtonKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};

// One run per key. The results file is removed before each, so the 16 lines counted can only come
// from that key's run.
TEST_F(Running, ReturnEnterOrSpaceOnTheFocusedRunButtonStartsARun) {
    UseTrials("2");
    for (const Qt::Key key : kButtonKeys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QFile::remove(QString::fromStdString(ResultsPath()));
        ASSERT_TRUE(ResultLines().isEmpty());
        Settings().RunBtn->setFocus();
        QTest::keyClick(Settings().RunBtn, key);
        EXPECT_EQ(ResultLines().size(), 16);
    }
}

// The pixels that a run has drawn on the viewer.
std::set<std::pair<int, int>> Drawn(TSeeForm& viewer) {
    const QImage shown = viewer.grab().toImage();
    const QRgb background = viewer.palette().color(QPalette::Button).rgb();
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Any pixel unlike the button-face background counts as drawn, so an untouched viewer
            // gives an empty set.
            if (shown.pixel(x, y) != background) {
                drawn.emplace(x, y);
            }
        }
    }
    return drawn;
}

// std::includes needs sorted ranges; std::set keeps its (x, y) pairs sorted, so the first run's
// pixels can be checked as a subset of both runs' pixels.
TEST_F(Running, ASecondRunDrawsOverTheFirstAndAClosedViewerComesBackEmpty) {
    UseTrials("2");
    Click(Settings().RunBtn);
    const auto first = Drawn(Viewer());
    ASSERT_FALSE(first.empty());
    Click(Settings().RunBtn);
    const auto both = Drawn(Viewer());
    EXPECT_TRUE(std::includes(both.begin(), both.end(), first.begin(), first.end()));
    EXPECT_GT(both.size(), first.size());

    Viewer().close();
    EXPECT_FALSE(Viewer().isVisible());
    // The box starts checked, so this click turns the track display off. The next run shows the
    // viewer again but draws nothing, and still writes its 16 lines.
    Click(Settings().DisplayOnBox);
    Click(Settings().RunBtn);
    EXPECT_TRUE(Viewer().isVisible());
    EXPECT_TRUE(Drawn(Viewer()).empty());
    EXPECT_FALSE(parameters_.DisplayTracks);
    EXPECT_EQ(ResultLines().size(), 16);
}

// After a run SoakHrs is the sweep's 16 until SetVariables reads the box's 24 again.
class SetVariablesOnPress : public ProgramTest,
                            public testing::WithParamInterface<std::pair<const char*, float>> {};

// After a run SoakHrs is 16. Clicking into a box leaves it alone. Pressing Run takes the focus
// from that box: leaving SpeedEdit or SoakHrsEdit rereads the boxes (24), leaving CompassEdit does
// not (16). The release then completes the click, whose run puts 16 back.
TEST_P(SetVariablesOnPress, OfRunRunsFirstWhenTheFocusLeavesSpeedEditOrSoakHrsEdit) {
    UseTrials("2");
    Click(Settings().RunBtn);
    ASSERT_EQ(parameters_.SoakHrs, 16.0f);
    Click(Find<QWidget>(GetParam().first));
    ASSERT_EQ(parameters_.SoakHrs, 16.0f);
    // The press alone, before the release, is what moves the focus and so runs SetVariables.
    QTest::mousePress(Settings().RunBtn, Qt::LeftButton);
    EXPECT_EQ(parameters_.SoakHrs, GetParam().second);
    QTest::mouseRelease(Settings().RunBtn, Qt::LeftButton);
    EXPECT_EQ(Settings().RunLabel->text(), " FINISHED ");
    EXPECT_EQ(parameters_.SoakHrs, 16.0f);
}

INSTANTIATE_TEST_SUITE_P(Boxes, SetVariablesOnPress,
                         testing::Values(std::pair{"SpeedEdit", 24.0f},
                                         std::pair{"SoakHrsEdit", 24.0f},
                                         std::pair{"CompassEdit", 16.0f}));

// A plain QWindow stands for another program. Activating the settings window after it must not
// reread the boxes; activating it after the viewer must. The waits let the window system report
// each activation before the check.
TEST_F(Running, ComingBackFromTheViewerReadsTheBoxesAgainButComingBackFromElsewhereDoesNot) {
    UseTrials("2");
    Click(Settings().RunBtn);
    QWindow elsewhere;
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    Settings().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Settings()));
    EXPECT_EQ(parameters_.SoakHrs, 16.0f) << "back from another program";

    Viewer().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Viewer()));
    Settings().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Settings()));
    EXPECT_EQ(parameters_.SoakHrs, 24.0f) << "back from the viewer";
}

using Failures = ProgramTest;

// A directory at the results path makes the file impossible to open as a file. The run must report
// "File access denied.", keep the idle status and draw nothing. Once the directory is removed, the
// next run must succeed without adding a second failure.
TEST_F(Failures, AnUnwritableResultsFileIsShownAndTheNextRunWorksOnceItIsFixed) {
    UseTrials("2");
    // A directory where the file should be: refused for every user, root included.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(ResultsPath())));
    Click(Settings().RunBtn);
    EXPECT_EQ(failures_.texts, QStringList{"File access denied."});
    EXPECT_EQ(Settings().RunLabel->text(), " RESULTS  ");
    EXPECT_TRUE(Drawn(Viewer()).empty());

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(ResultsPath())));
    Click(Settings().RunBtn);
    EXPECT_EQ(failures_.texts.size(), 1);
    EXPECT_EQ(Settings().RunLabel->text(), " FINISHED ");
    EXPECT_EQ(ResultLines().size(), 16);
}

// The box's own modal loop is what lets the zero-delay timer fire. The timer reads the owner,
// frame, flags and text, then accepts the box so the paste can return.
TEST_F(Failures, TheMessageBoxOpensOverTheSettingsWindowWithNoMinimiseOrMaximiseButton) {
    SetExceptionDisplay({});  // the real message box
    QWidget* owner = nullptr;
    QRect shownAt;
    Qt::WindowFlags flags;
    QString text;
    // Stopped with the test, should no box have come to answer it.
    QTimer inspect;
    inspect.setSingleShot(true);
    QObject::connect(&inspect, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        owner = box->parentWidget();
        shownAt = box->frameGeometry();
        flags = box->windowFlags();
        text = box->text();
        box->accept();
    });
    // Started before the paste; it can only fire inside an event loop, which the message box's
    // exec supplies.
    inspect.start(0);
    PasteInto(Settings().SpeedEdit, "9e99");
    EXPECT_EQ(text, "Floating point overflow.");
    EXPECT_EQ(owner, &Settings());
    EXPECT_TRUE(shownAt.intersects(Settings().frameGeometry()))
        << shownAt.x() << ',' << shownAt.y() << " is not over the settings window";
    // Neither minimise nor maximise may be offered, while the close button must be.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

// A soak of 1e8 fails every time it is read. Run must then open no viewer, leave the idle status
// and write no results. A valid soak restores normal runs.
TEST_F(Failures, AFailingSetVariablesStartsNoRunAndLeavesTheViewerAsItWas) {
    PasteInto(Settings().SoakHrsEdit, "1e8");
    Viewer().close();
    Click(Settings().RunBtn);
    // The entry, then SetVariables as the focus leaves SoakHrsEdit for Run, then Run's own.
    EXPECT_EQ(failures_.texts, QStringList(3, "Invalid floating point operation."));
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_EQ(Settings().RunLabel->text(), " RESULTS  ");
    EXPECT_TRUE(ResultLines().isEmpty());

    PasteInto(Settings().SoakHrsEdit, "24");
    UseTrials("2");
    Click(Settings().RunBtn);
    EXPECT_TRUE(Viewer().isVisible());
    EXPECT_EQ(Settings().RunLabel->text(), " FINISHED ");
}

using Ending = ProgramTest;

// The click is posted so it happens inside exec. A return of 0 with no modal widget left shows
// that Exit ended the loop without asking anything.
TEST_F(Ending, ExitEndsTheMessageLoopWithoutAQuestion) {
    QTimer::singleShot(0, [this] { Click(Settings().CloseBtn); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// For each key a fresh loop runs. The five-second timer exits with 1, so a key that fails to end
// the loop fails the test instead of hanging it.
TEST_F(Ending, ReturnEnterOrSpaceOnTheFocusedExitButtonEndsTheMessageLoop) {
    for (const Qt::Key key : kButtonKeys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTimer::singleShot(0, [this, key] {
            Settings().CloseBtn->setFocus();
            QTest::keyClick(Settings().CloseBtn, key);
        });
        QTimer unanswered;  // ends a loop that the key did not end
        QObject::connect(&unanswered, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        unanswered.start(5000);
        EXPECT_EQ(QApplication::exec(), 0);
    }
}

// Closing the settings window by itself must end the message loop with 0.
TEST_F(Ending, ClosingTheSettingsWindowEndsTheMessageLoop) {
    QTimer::singleShot(0, [this] { Settings().close(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// Zero-delay timers fire in the order they were started. The first closes the viewer; the second
// records that only the viewer is hidden, then exits with 7. Getting 7 back shows the close did
// not end the loop.
TEST_F(Ending, ClosingTheViewerOnlyHidesItAndTheNextRunShowsItAgain) {
    bool hidden = false;
    QTimer::singleShot(0, [this] { Viewer().close(); });
    QTimer::singleShot(0, [&] {
        hidden = !Viewer().isVisible() && Settings().isVisible();
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QApplication::exec(), 7) << "the loop went on";
    EXPECT_TRUE(hidden);
    UseTrials("2");
    Click(Settings().RunBtn);
    EXPECT_TRUE(Viewer().isVisible());
}

// Press and release are posted to Exit when the first countdown is painted, so they wait in the
// queue while the run goes on. The click handler captures the status as the click is handled.
// FINISHED, together with full results, shows the click was handled only after the run ended.
TEST_F(Ending, AnExitClickedDuringARunIsHandledWhenTheRunHasEnded) {
    UseTrials("2");
    StatusRecorder status(*Settings().RunLabel);
    QPushButton* exit = Settings().CloseBtn;
    status.onPaint = [exit](const QString& text) {
        if (text == "* Running * 6") {
            const QPointF centre = QRectF(exit->rect()).center();
            const QPointF global = exit->mapToGlobal(centre);
            // Posted, not sent, so the click waits for the event queue instead of interrupting the
            // paint.
            QCoreApplication::postEvent(
                exit, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(
                exit, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                      Qt::NoButton, Qt::NoModifier));
        }
    };
    QString statusAtExit;
    QObject::connect(exit, &QPushButton::clicked,
                     [&] { statusAtExit = Settings().RunLabel->text(); });
    // Started from a timer so the run happens inside exec, where the posted click can later end
    // the loop.
    QTimer::singleShot(0, [this] { Click(Settings().RunBtn); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(statusAtExit, " FINISHED ");
    EXPECT_EQ(ResultLines().size(), 16);
}

}  // namespace
}  // namespace ostrane
