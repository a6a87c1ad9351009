#include "platform/SecretLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {

SecretLine readSecretLine(int fd, size_t maxLength, const std::function<bool()>& readAgainAfterSignal) {
    SecretLine line;
    for (;;) {
        if (line.text.size() > maxLength) {
            line.ending = SecretLine::Ending::TooLong;
            return line;
        }
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR && (!readAgainAfterSignal || readAgainAfterSignal())) {
            continue;
        }
        if (got <= 0) {
            line.ending = SecretLine::Ending::EndOfInput;
            return line;
        }
        if (c == '\n') {
            line.ending = SecretLine::Ending::LineFeed;
            return line;
        }
        line.text.append(std::string_view(&c, 1));
        // explicit_bzero, unlike a plain store, is never dropped as a dead write.
        explicit_bzero(&c, sizeof c);
    }
}

}  // namespace platform
