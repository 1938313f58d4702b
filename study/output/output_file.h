// The files a study writes, treated as the standard tools treat an output path. A regular file,
// or the one a symbolic link leads to (the link stays), is replaced whole: a new file beside it,
// synced and renamed over it, so that even after a crash it holds its old content or its new,
// never part of either. A character device or a FIFO is written through (/dev/stdout works). A
// directory is refused. Every failure names the path and the system's cause.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrane::study {

// A file that cannot be read or written as asked; what() names the path.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "PATH: CAUSE", the cause in the system's words for errno `error`.
FileError FileErrorOf(const std::string& path, int error);

// Refuses, writing nothing, a path that WriteOutput could not write: a directory, a file that
// cannot be written, a missing folder or one that cannot be written. Throws FileError.
void CheckOutput(const std::string& path);

// Writes content to path whole, by the rules above. A new file gets mode 0666 less the umask; a
// replaced one keeps its mode. Throws FileError, leaving no temporary file behind.
void WriteOutput(const std::string& path, std::string_view content);

// An output as the command line names it.
struct NamedOutput {
    std::string option;  // "--csv"
    std::string path;
};

// Checks each output (CheckOutput), and that none of them would write over an input or over
// another output: the same file, however the paths spell it. Devices and FIFOs may repeat.
// Throws FileError.
void CheckOutputs(std::span<const NamedOutput> outputs, std::span<const std::string> inputs);

}  // namespace ostrane::study
