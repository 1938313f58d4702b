// What `ostrane` makes of its command line and its environment before any window exists: its help,
// its version, and a plain refusal, never an abort, where there is no display for the windows.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace ostrane {

// The value of an environment variable; empty when it is not set.
using EnvironmentReader = std::function<std::string(const char* name)>;

// The exit status where the program ends before its windows open, having written its help or its
// version to `out` or why it cannot open the windows to `err`; none where the windows are to open.
// Arguments other than --help and --version are left to Qt (-platform, -style and the like).
std::optional<int> BeforeWindows(std::span<const std::string_view> arguments,
                                 const EnvironmentReader& environment, std::ostream& out,
                                 std::ostream& err);

std::string WindowsHelpText();
std::string WindowsVersionText();

// Until DisplayOpened, a display that Qt cannot open ends the program with exit status 1 and a
// message that says so, where Qt would abort.
void ExitPlainlyIfNoDisplayOpens();
void DisplayOpened();

}  // namespace ostrane
