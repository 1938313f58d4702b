// What `ostrane` does with its command line and environment before any window opens: its help and
// version anywhere, and without a display a plain message and exit status 1 instead of an abort.
#include "settings/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ostrane {
namespace {

struct Start {
    std::vector<std::string_view> arguments;
    std::map<std::string, std::string> environment;
    std::optional<int> status;  // none: the windows open
    std::string out;
    std::string err;
};

const std::string kNoDisplay =
    "ostrane: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "ostrane-batch runs the same simulation without windows.\n";

TEST(CommandLine, HelpAndVersionAnywhereAndWithoutADisplayAPlainRefusal) {
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> x11{{"DISPLAY", ":0"}};
    const Start cases[] = {
        {{"--version"}, none, 0, "ostrane " OSTRANE_VERSION "\n", ""},
        {{"--help"}, none, 0, WindowsHelpText(), ""},
        {{"-style", "fusion", "--help"}, x11, 0, WindowsHelpText(), ""},
        {{}, none, 1, "", kNoDisplay},
        {{}, {{"DISPLAY", ""}}, 1, "", kNoDisplay},
        {{}, x11, std::nullopt, "", ""},
        {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt, "", ""},
        // A platform chosen for Qt needs no display of ours.
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt, "", ""},
        {{"-platform", "offscreen"}, none, std::nullopt, "", ""},
    };
    for (const Start& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::ostringstream out;
        std::ostringstream err;
        const auto status = BeforeWindows(
            c.arguments,
            [&](const char* name) {
                const auto found = c.environment.find(name);
                return found != c.environment.end() ? found->second : std::string();
            },
            out, err);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    EXPECT_NE(WindowsHelpText().find("Ctrl+R"), std::string::npos) << "the key to the results";
}

}  // namespace
}  // namespace ostrane
