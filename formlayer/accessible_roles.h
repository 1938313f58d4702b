// The roles under which screen readers meet the program's own widgets. Qt gives a plain widget the
// role of a client area, which screen readers announce as "filler": the program's windows are to
// be heard as windows (frames), and a widget such as the results chart in a role of its own.
#pragma once

#include <QAccessible>
#include <QWidget>

namespace ostrane {

// From now on every plain top-level window is a window to assistive tools. Before the windows
// are created.
void ExposeWindowsAsFrames();

// Gives `widget` its role. Before anything announces the widget, its accessible name included.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace ostrane
