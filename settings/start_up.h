// The program's start-up, once the application object exists.
#pragma once

#include <QIcon>

#include <memory>

#include "displayf/displayf.h"
#include "resultsf/resultsf.h"
#include "settings/settings.h"

namespace ostrane {

// The windows, in the order of their creation; they live as long as this object.
struct ProgramWindows {
    std::unique_ptr<TSettingsform> settings;
    std::unique_ptr<TSeeForm> viewer;
    std::unique_ptr<TResultsForm> results;
};

// The name under which the window system and the desktop know the program: its windows' class
// (the desktop entry's StartupWMClass) and its desktop entry. Before the application object exists.
void SetProgramIdentity();

// Ostrane's icon at the sizes window systems ask for. Needs the application object.
QIcon ProgramIcon();

// Creates the settings window (FormCreate runs), then the viewer, which shows itself first, and
// the results window, hidden until a Run completes; gives every window the program's icon and the
// role of a window for screen readers; then shows and activates the settings window with the focus
// in SpeedEdit and its text selected. The settings window's OnActivate follows once the message
// loop handles the activation.
ProgramWindows StartUp(RunParameters& parameters, RandomSource& random, ResultsFile& results);

}  // namespace ostrane
