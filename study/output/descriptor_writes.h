// Writes to a file descriptor that a study can always stop, and whose failures it can always name:
// a pipe or terminal that takes no more, a FIFO with no reader yet, a reader gone away.
#pragma once

#include <atomic>
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace ostrane::study {

// Writes all of `bytes` to fd. Where fd is not a regular file it waits for room a tenth of a
// second at a time, and gives up with errno EINTR once `stop` is raised; a reader gone away is
// the failure EPIPE, not the signal SIGPIPE. Returns false with errno set.
bool WriteFully(int fd, std::string_view bytes, const std::atomic<bool>* stop = nullptr);

// Opens a FIFO or device to write, without blocking: waits for a FIFO's reader a little at a
// time, and gives up with errno EINTR once `stop` is raised. Returns the descriptor, in
// non-blocking mode, or -1 with errno set.
int OpenToWriteThrough(const std::string& path, const std::atomic<bool>* stop = nullptr);

// A stream buffer over a file descriptor that keeps the cause of its first failed write (a full
// disk, /dev/full, a closed pipe), so that it can be named at the end: the C library's stdout drops
// its buffer and its errno on a failed write. Every write after a failure is refused.
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd, const std::atomic<bool>* stop = nullptr,
                              std::size_t flushAt = 8192)
        : fd_(fd), stop_(stop), flushAt_(flushAt) {}
    ~DescriptorBuffer() override { Flush(); }
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // 0, or the errno of the first write that failed.
    int Error() const { return error_; }

    // Writes what is pending; false once a write has failed.
    bool Flush();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    int fd_;
    const std::atomic<bool>* stop_;
    std::size_t flushAt_;
    std::string pending_;
    int error_ = 0;
};

}  // namespace ostrane::study
