// A file descriptor with one owner, and the loops that read or write one whole, so that
// the retries after an interruption or a short transfer are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Closes the descriptor it holds once, on every path out.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the one held, if any, and holds `fd`.
    void reset(int fd = -1);
    // Closes it now; false when close() reports an error, which for a file just written
    // may mean that the data did not reach it.
    bool close();

private:
    int m_fd = -1;
};

// Writes every byte, again after an interruption or a short write; false on an error
// (errno says which) or when nothing more can be written. Only async-signal-safe calls,
// so that a child may use it between fork and exec.
bool writeAll(int fd, std::string_view bytes);

// Everything `fd` gives up to its end; absent on a read error, or as soon as more than
// `limit` bytes have come (the rest is left unread). `expected`, the size the caller
// expects (a regular file's), lets the first reads go straight into place.
std::optional<std::string> readAll(int fd, size_t limit = SIZE_MAX, size_t expected = 0);

}  // namespace platform
