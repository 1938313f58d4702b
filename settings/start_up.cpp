/*
 * Names the program to the window system, renders its icon from the bundled SVG, then builds the
 * windows, ties the results window to the settings window and brings the settings window up.
 */
#include "start_up.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "formlayer/accessible_roles.h"

namespace ostrane {

void SetProgramIdentity() {
    QGuiApplication::setApplicationName(OSTRANE_WM_CLASS);
    QGuiApplication::setDesktopFileName(OSTRANE_APP_ID);
}

// Drawn from the SVG here rather than by Qt's SVG icon plug-in, which the package would need too.
QIcon ProgramIcon() {
    QSvgRenderer svg(QStringLiteral(":/ostrane/ostrane.svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        // A new pixmap holds undefined pixels; clearing it keeps the SVG's empty areas
        // transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        // The painter is ended so the painting is complete before the pixmap goes into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

ProgramWindows StartUp(RunParameters& parameters, RandomSource& random, ResultsFile& results) {
    QGuiApplication::setWindowIcon(ProgramIcon());
    ExposeWindowsAsFrames();
    ProgramWindows windows;
    windows.settings = std::make_unique<TSettingsform>(parameters, random, results);
    windows.viewer = std::make_unique<TSeeForm>();
    windows.results = std::make_unique<TResultsForm>();
    TSettingsform& settings = *windows.settings;
    // Members are destroyed in reverse order, so the settings window given to SetHome outlives the
    // results window.
    windows.results->SetHome(settings);
    settings.show();
    settings.activateWindow();
    settings.SpeedEdit->setFocus();
    settings.SpeedEdit->selectAll();
    return windows;
}

}  // namespace ostrane
