#include "platform/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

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

namespace {

// Reads on to the end through a buffer, appending to `content`. Kept out of readAll, so
// that a read that ends where the file's size said needs no room for the buffer on the
// stack (the pages below it would be touched by the calls it makes).
[[gnu::noinline]] std::optional<std::string> readOn(int fd, std::string content, size_t limit) {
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
        if (content.size() > limit) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::string> readAll(int fd, size_t limit, size_t expected) {
    std::string content;
    // Read straight into place as far as the expected size goes (a file's, from fstat),
    // then on through the buffer: a file may have grown, and a pipe says no size.
    if (expected > 0 && expected <= limit) {
        content.resize(expected);
        size_t have = 0;
        while (have < expected) {
            const ssize_t got = ::read(fd, content.data() + have, expected - have);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;
            }
            if (got == 0) {
                content.resize(have);
                return content;
            }
            have += static_cast<size_t>(got);
        }
        // One byte more tells whether the file grew meanwhile; mostly it did not.
        char next = 0;
        ssize_t got = 0;
        while ((got = ::read(fd, &next, 1)) < 0 && errno == EINTR) {
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return content;
        }
        content.push_back(next);
        if (content.size() > limit) {
            return std::nullopt;
        }
    }
    return readOn(fd, std::move(content), limit);
}

}  // namespace platform
