// Advisory locks that keep two studies off one output, and the hidden files beside an output that
// carry them. Each name is ".ostrane-" and 16 hexadecimal digits of a hash of the output's name,
// then ".lock", ".new" or ".try": one short length, whatever the output's name, so that no legal
// name is made too long.
#pragma once

#include <string>
#include <string_view>

namespace ostrane::study {

// The lock file of output `name`, held while a study writes it.
std::string LockName(std::string_view name);
// The complete new content of output `name`, under this name only between being made whole and
// replacing the output.
std::string StagedName(std::string_view name);
// Where a check renames a file of its own, to see that the folder allows it.
std::string TrialName(std::string_view name);

// Holds the lock of output `name` in `folder` (a descriptor of the folder) while it lives: an
// exclusive flock on the output's lock file, which it makes and at the end removes. Files of the
// output that a study killed while it wrote left behind are removed once the lock is held. Throws
// FileInUse naming `shown` where another process holds the lock, and FileError for anything else.
class OutputLock {
public:
    OutputLock(int folder, std::string_view name, const std::string& shown);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    int folder_;
    std::string lockName_;
    int fd_ = -1;
};

// Removes what studies killed while they wrote left in `folder`: lock files that no process holds,
// with their outputs' staged and trial files. Never throws; what it cannot remove it leaves.
void ClearStaleFiles(int folder);

}  // namespace ostrane::study
