// ostrane: the settings window, the track viewer and the results window of the random-walk sweep.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "formlayer/decimal_separator.h"
#include "settings/command_line.h"
#include "settings/start_up.h"
#include "simulation/random_source.h"
#include "simulation/results_file.h"
#include "simulation/run_parameters.h"

int main(int argc, char* argv[]) {
    // The arguments after the program's own name.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // An unset variable reads as an empty string, so the callee cannot tell unset from empty.
    const auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    // When BeforeWindows gives a status, the program exits with it before any QApplication exists.
    if (const auto status = ostrane::BeforeWindows(arguments, environment, std::cout, std::cerr)) {
        return *status;
    }
    ostrane::SetProgramIdentity();
    ostrane::ExitPlainlyIfNoDisplayOpens();
    QApplication application(argc, argv);
    ostrane::DisplayOpened();
    ostrane::FollowSystemDecimalSeparator();
    ostrane::RunParameters parameters;
    ostrane::TimeOfDaySeeds seeds;
    ostrane::MersenneRandom random(seeds);
    ostrane::ResultsFile results;
    // Held until main returns, so the windows outlive the event loop that exec runs.
    const ostrane::ProgramWindows windows = ostrane::StartUp(parameters, random, results);
    return QApplication::exec();
}
