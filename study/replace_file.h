// Whole-file output: a reader of the file sees its old content or its new content, never part of
// either, and a failure leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace ostrane::study {

// Writes content to a new file beside path, syncs it and renames it over path, so that even after
// a crash path holds one whole version. A symbolic link at path is replaced, not followed; the
// new file's mode is 0666 less the umask. Throws EInOutError, with the messages of the program's
// other file errors, after removing its temporary file.
void ReplaceFile(const std::string& path, std::string_view content);

}  // namespace ostrane::study
