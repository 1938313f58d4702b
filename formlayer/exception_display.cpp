#include "exception_display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

#include <utility>

#include "simulation/message_text.h"

namespace ostrane {

namespace {

// Room in a title bar for the window's icon and its buttons.
constexpr int kTitleBarControls = 120;

QPointer<QWidget>& Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

void ShowMessageBox(const QString& caption, const QString& text) {
    // A dialog of its owner, which the window system puts over that window; it asks for a close
    // button and no minimise or maximise button.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, Owner(),
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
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

void SetMessageBoxOwner(QWidget* owner) {
    Owner() = owner;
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
