/*
 * Decides, before any window exists, whether `ostrane` answers --help or --version, refuses for
 * want of a display, or goes on to open its windows. While the message handler is installed,
 * ExitOnFatal turns a fatal Qt message into the same no-display text and exit status 1.
 * ExitPlainlyIfNoDisplayOpens must come before Qt tries the display, and DisplayOpened after it,
 * which puts back the earlier handler kept in qtHandler.
 */
#include "settings/command_line.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrane {

namespace {

constexpr std::string_view kWithoutWindows =
    "; ostrane-batch runs the same simulation without windows.\n";

// There are two cases. Either neither variable is set, or one is set but could not be opened. In
// the second case DISPLAY's value is named when it is set, else WAYLAND_DISPLAY's, so DISPLAY=":0"
// gives "(DISPLAY is \":0\")".
std::string NoDisplayText(const EnvironmentReader& environment) {
    const std::string display = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    std::string text = "ostrane: ";
    if (display.empty() && wayland.empty()) {
        text += "no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    } else {
        text += "no display could be opened for the windows (";
        text += display.empty() ? "WAYLAND_DISPLAY is \"" + wayland : "DISPLAY is \"" + display;
        text += "\")";
    }
    return text.append(kWithoutWindows);
}

// The handler in place before ExitOnFatal, kept so that other messages still reach it and
// DisplayOpened can restore it.
QtMessageHandler qtHandler = nullptr;

void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        qtHandler(type, context, message);
        return;
    }
    // The live process environment, read through getenv, stands in for an EnvironmentReader, with
    // an unset variable read as empty.
    const std::string text = NoDisplayText([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    });
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    // _Exit ends the process at once, before Qt can abort, and runs no atexit handlers or
    // destructors. Whether it flushes streams is left to the implementation, hence the flush
    // above.
    std::_Exit(1);
}

}  // namespace

std::string WindowsHelpText() {
    return "Usage: ostrane [Qt options]\n"
           "\n"
           "Opens the windows of the random-walk sweep: the track viewer, the settings\n"
           "window and, after each Run, the results window with the Run's chart and table.\n"
           "Each Run writes its results file, DmgOut.txt, to the current directory.\n"
           "\n"
           "Ctrl+R in the settings window brings up the results window; Escape or Ctrl+R\n"
           "there returns.\n"
           "\n"
           "  --help      show this text\n"
           "  --version   show the version\n"
           "\n"
           "Without windows, ostrane-batch runs the same simulation, and whole parameter\n"
           "studies.\n";
}

std::string WindowsVersionText() {
    return std::string("ostrane ") + OSTRANE_VERSION + "\n";
}

std::optional<int> BeforeWindows(std::span<const std::string_view> arguments,
                                 const EnvironmentReader& environment, std::ostream& out,
                                 std::ostream& err) {
    // The first --help or --version in the list decides, and any other argument is ignored.
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "--version") {
            // Cleared so that strerror reports what this write left, not an older failure.
            errno = 0;
            out << (argument == "--help" ? WindowsHelpText() : WindowsVersionText());
            out.flush();
            if (!out) {
                // Text that never arrived is a failure, as it is for cat or sort.
                err << "ostrane: standard output: " << std::strerror(errno) << '\n';
                return 1;
            }
            return 0;
        }
    }
    // Qt takes the platform from QT_QPA_PLATFORM or -platform; without either it needs a display.
    const bool platformChosen =
        !environment("QT_QPA_PLATFORM").empty() ||
        std::find(arguments.begin(), arguments.end(), "-platform") != arguments.end();
    if (!platformChosen && environment("DISPLAY").empty() &&
        environment("WAYLAND_DISPLAY").empty()) {
        err << NoDisplayText(environment);
        return 1;
    }
    return std::nullopt;
}

void ExitPlainlyIfNoDisplayOpens() {
    qtHandler = qInstallMessageHandler(ExitOnFatal);
}

void DisplayOpened() {
    qInstallMessageHandler(qtHandler);
}

}  // namespace ostrane
