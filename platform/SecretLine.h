// One line of a secret (a password) read from a descriptor a byte at a time, straight into
// locked memory: the line never passes through an unlocked buffer, and the byte in hand is
// wiped as soon as it is stored.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>

#include "platform/SecureString.h"

namespace platform {

struct SecretLine {
    enum class Ending {
        LineFeed,    // the line ended with a line feed, which is not kept
        EndOfInput,  // the input ended, failed or was interrupted before a line feed
        TooLong,     // more than the longest line allowed came before a line feed
    };
    SecureString text;  // what was read before the line feed; what is kept of a longer line
    Ending ending = Ending::EndOfInput;
};

constexpr size_t kNoSecretLineLimit = std::numeric_limits<size_t>::max();

// Reads up to and including the next line feed of `fd`, or stops once more than
// `maxLength` bytes have come without one (TooLong: nothing after them is read). A read that
// a signal interrupts is tried again while `readAgainAfterSignal` says so (by default,
// always); otherwise the line ends there (EndOfInput).
SecretLine readSecretLine(int fd, size_t maxLength = kNoSecretLineLimit,
                          const std::function<bool()>& readAgainAfterSignal = {});

}  // namespace platform
