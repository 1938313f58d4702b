// An output stream buffer over a file descriptor that keeps the cause of its first failed write
// (a full disk, /dev/full), so the program can name it at the end: the C library's stdout drops
// its buffer and its errno on a failed write.
#pragma once

#include <streambuf>
#include <string>

namespace ostrane::batch {

class CheckedOutput final : public std::streambuf {
public:
    explicit CheckedOutput(int fd) : fd_(fd) {}
    ~CheckedOutput() override { Flush(); }
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // 0, or the errno of the first write that failed; every write after it is refused.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool Flush();

    int fd_;
    std::string pending_;
    int error_ = 0;
};

}  // namespace ostrane::batch
