/*
 * Gathers stream output in memory and hands it to a file descriptor with write(2), keeping the
 * first error. Bytes build up in pending_ until 8192 or a sync. After an error every write accepts
 * nothing, so the stream fails.
 */
#include "checked_output.h"

#include <unistd.h>

#include <cerrno>

namespace ostrane::batch {

namespace {

// Enough for a table's rows between the flushes after each cell.
constexpr std::size_t kFlushAt = 8192;

}  // namespace

// EOF asks for no write and is answered with success. Any other character goes through xsputn.
CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CheckedOutput::xsputn(const char* text, std::streamsize count) {
    if (error_ != 0) {
        return 0;
    }
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kFlushAt && !Flush()) {
        return 0;
    }
    return count;
}

int CheckedOutput::sync() {
    return Flush() ? 0 : -1;
}

bool CheckedOutput::Flush() {
    std::size_t written = 0;
    while (error_ == 0 && written < pending_.size()) {
        // A short write loops for the rest and EINTR retries, while any other error stops the
        // loop. The pending bytes are cleared either way, so unwritten bytes are dropped.
        const ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            error_ = errno;
        }
    }
    pending_.clear();
    return error_ == 0;
}

}  // namespace ostrane::batch
