/*
 * ShownFailures routes the exception display into its two lists for as long as it lives, and
 * clears the route when destroyed. ProgramTest starts the program's windows on a results file in
 * its temporary directory and waits until the settings window is active. Its helpers focus a box
 * and select all with Ctrl+A before typing or pasting over it.
 */
#include "program_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>

#include "formlayer/exception_display.h"

namespace ostrane {

ShownFailures::ShownFailures() {
    SetExceptionDisplay([this](const QString& caption, const QString& text) {
        captions.append(caption);
        texts.append(text);
    });
}

ShownFailures::~ShownFailures() {
    SetExceptionDisplay({});
}

// The initialisers run in declaration order: directory_ before resultsPath_, resultsPath_ before
// results_, and windows_ last.
ProgramTest::ProgramTest()
    : resultsPath_(directory_.filePath("DmgOut.txt").toStdString()),
      results_(resultsPath_),
      windows_(StartUp(parameters_, random_, results_)) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(windows_.settings.get()));
}

namespace {

void FocusAndSelectAll(QWidget* box) {
    box->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
}

}  // namespace

void ProgramTest::TypeInto(QWidget* box, const QString& keys) {
    FocusAndSelectAll(box);
    QTest::keyClicks(QApplication::focusWidget(), keys);
}

void ProgramTest::PasteInto(QWidget* box, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    FocusAndSelectAll(box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
}

void ProgramTest::Click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton);
}

QStringList ProgramTest::ResultLines() const {
    QFile file(QString::fromStdString(resultsPath_));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The file is read as Latin-1 and split at CRLF, dropping empty parts, so a final line break
    // adds no line.
    return QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

}  // namespace ostrane
