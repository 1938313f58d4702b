// The files a study writes, treated as the standard tools treat an output path, and written as one.
//
// A regular file, or the one a symbolic link leads to (the link stays), is replaced whole: its new
// content is made in an unnamed file beside it, synced, given a hidden name once complete and
// renamed over it, keeping its owner, group and mode. A character device or a FIFO is written
// through, and so is a path that names one of the program's own descriptors ("-", /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), whatever file that descriptor leads to: `--csv
// /dev/stdout >>log` appends. A directory, and a file that no one may write, are refused. Every
// failure names the path and the system's cause.
//
// Every output of a study is made whole before any is replaced: a study that fails, or is
// stopped, leaves every output as it was. While a study runs it holds each of its files by an
// advisory lock, so that a second study naming one of them is refused before it swims.
#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::study {

// A file that cannot be read or written as asked; what() names the path.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An output that another study holds while it runs.
class FileInUse : public FileError {
public:
    using FileError::FileError;
};

// "PATH: CAUSE", the cause in the system's words for errno `error`.
FileError FileErrorOf(const std::string& path, int error);

// An output as the command line names it.
struct NamedOutput {
    std::string option;  // "--csv"
    std::string path;    // "-" is standard output
};

// The outputs of one study, from their checks until they are written, or let go unwritten.
class StudyOutputs {
public:
    // Checks every output as it will be written, and holds each file: a directory, a file no one
    // may write (root included), a missing or unwritable folder, a folder or file that allows no
    // renaming (append-only, immutable), a descriptor not open for writing, an output that is also
    // an input or another output (the same file, however the paths spell it; what is written
    // through may repeat) are refused, and so is a file another study holds (FileInUse). In each
    // folder, what killed studies left behind is removed. A raised `stop` ends any wait for a
    // FIFO's reader, or for room in a pipe. Throws FileError, leaving every path as it was.
    StudyOutputs(std::span<const NamedOutput> outputs, std::span<const std::string> inputs,
                 const std::atomic<bool>* stop = nullptr);
    // Removes whatever was made and not committed, and lets go of the files.
    ~StudyOutputs();
    StudyOutputs(const StudyOutputs&) = delete;
    StudyOutputs& operator=(const StudyOutputs&) = delete;

    // Whether an output is written through standard output.
    bool WritesToStandardOutput() const;

    // The new content of output i, in the order given, kept aside until Commit: write it as the
    // study goes.
    std::ostream& Content(std::size_t i);

    // Throws the first write of any content that failed (a full disk, a file too large), so that a
    // study ends as soon as its outputs cannot be made.
    void ThrowIfFailed() const;

    // Writes every output: each file's content completed and synced under its hidden name, then
    // each written-through output written, then each file renamed over its path, and their folders
    // synced. Throws FileError, or StudyInterrupted when `stop` ends a wait; before the first
    // rename no path has changed. The renames follow each other at once: only a crash or a power
    // cut between two of them leaves some outputs new and some old.
    void Commit();

    // One output, as the writing holds it.
    struct Output;

private:
    std::vector<std::unique_ptr<Output>> outputs_;
    const std::atomic<bool>* stop_;
};

// Checks one output as StudyOutputs does, writing nothing. Throws FileError.
void CheckOutput(const std::string& path);

// Writes one output whole, as StudyOutputs does. Throws FileError.
void WriteOutput(const std::string& path, std::string_view content,
                 const std::atomic<bool>* stop = nullptr);

}  // namespace ostrane::study
