/*
 * Gives a descriptor a single owner that closes it, and repeats read and write calls until all
 * bytes are through, an error occurs or a limit is passed.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) {
        (void)::close(m_fd);
    }
    m_fd = fd;
}

bool UniqueFd::close() {
    // Released before closing, so the destructor cannot close the same number again, even after an
    // error. Holding nothing counts as success.
    return m_fd < 0 || ::close(release()) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // If 4 of 10 bytes were written, the next round sends the remaining 6.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::optional<std::string> readAll(int fd, size_t limit) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<size_t>(got));
        // Exactly `limit` bytes still pass; one more gives no result.
        if (content.size() > limit) {
            return std::nullopt;
        }
    }
}

}  // namespace platform
