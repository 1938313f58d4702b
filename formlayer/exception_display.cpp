#include "exception_display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <utility>

#include "simulation/message_text.h"

namespace ostrane {

namespace {

// Room in a title bar for the window's icon and its minimise, maximise and close buttons.
constexpr int kTitleBarControls = 120;

void ShowMessageBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // The box sizes itself to its message, and the window manager cuts the caption of a short one
    // to a few letters; a row of that width at the bottom widens it. The title bar's font is the
    // window manager's: the bold form of the box's own stands for it.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarControls;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

ExceptionDisplay& CurrentDisplay() {
    static ExceptionDisplay display = ShowMessageBox;
    return display;
}

}  // namespace

QString ApplicationTitle(const QString& programPath) {
    const QString name = QFileInfo(programPath).fileName();
    const QString title = name.left(name.indexOf(u'.'));
    return title.left(1) + title.mid(1).toLower();
}

void SetExceptionDisplay(ExceptionDisplay display) {
    CurrentDisplay() = display ? std::move(display) : ShowMessageBox;
}

void ShowException(std::string_view message) {
    const std::string text = MessageForDisplay(message);
    CurrentDisplay()(ApplicationTitle(QCoreApplication::applicationFilePath()),
                     QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace ostrane
