/*
 * Checks how a secret-holding string treats its storage, not just its text. The wipe and move
 * tests keep the raw pointer from data() and compare it, or the bytes behind it, after the
 * operation. The growth test mirrors its appends in a std::string, and the locking test compares
 * the kernel's count before, during and after a secret's lifetime.
 */
#include "platform/SecureString.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

namespace {

using platform::SecureString;

// The process's locked memory in kB, as the kernel counts it.
long lockedKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads word by word, so other names, numbers and units all pass through key until the label
    // turns up. Without it the result is -1.
    while (status >> key) {
        if (key == "VmLck:") {
            long value = -1;
            status >> value;
            return value;
        }
    }
    return -1;
}

TEST(SecureStringTest, ClearWipesTheBytesWhereTheyLay) {
    SecureString secret("hunter2");
    const char* bytes = secret.data();
    ASSERT_EQ(std::string(bytes), "hunter2");
    secret.clear();
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), bytes);  // the buffer is kept, so reading it is valid
    // The size is already 0 here, so the old length of 7 is spelled out and the bytes are read
    // through the saved pointer.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(bytes[i], '\0') << i;
    }
}

TEST(SecureStringTest, MoveHandsOverTheBufferAndEmptiesTheSource) {
    SecureString source(
        "pa\xC3\x9F"
        "wort");
    const char* bytes = source.data();

    SecureString constructed(std::move(source));
    EXPECT_EQ(constructed.data(), bytes);  // no second, unlocked copy was made
    EXPECT_EQ(constructed.view(),
              "pa\xC3\x9F"
              "wort");
    EXPECT_TRUE(source.empty());      // NOLINT(bugprone-use-after-move)
    EXPECT_STREQ(source.data(), "");  // NOLINT(bugprone-use-after-move)

    SecureString assigned("old");
    assigned = std::move(constructed);
    EXPECT_EQ(assigned.data(), bytes);
    // Size counts bytes, not characters: 2 + 2 for the two-byte letter + 4 = 8.
    EXPECT_EQ(assigned.size(), 8u);
    EXPECT_TRUE(constructed.empty());      // NOLINT(bugprone-use-after-move)
    EXPECT_STREQ(constructed.data(), "");  // NOLINT(bugprone-use-after-move)
}

TEST(SecureStringTest, AppendKeepsTheTextZeroTerminatedAcrossGrowth) {
    SecureString text;
    EXPECT_STREQ(text.data(), "");
    std::string expected;
    for (int i = 0; i < 9000; ++i) {  // past two pages
        const char c = static_cast<char>('a' + i % 26);
        text.append(std::string_view(&c, 1));
        expected.push_back(c);
    }
    EXPECT_EQ(text.view(), expected);
    EXPECT_EQ(text.data()[text.size()], '\0');

    SecureString copy = text.copy();
    EXPECT_NE(copy.data(), text.data());
    EXPECT_EQ(copy.view(), text.view());
}

TEST(SecureStringTest, HoldsItsBytesInLockedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns mlock into a no-op";
#endif
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    // Root is exempt from the limit on Linux, so a small limit is a reason to skip only for other
    // users.
    if (limit.rlim_cur < 64 * 1024 && geteuid() != 0) {
        GTEST_SKIP() << "RLIMIT_MEMLOCK too small to lock anything";
    }
    const long before = lockedKilobytes();
    ASSERT_GE(before, 0);
    long during = 0;
    {
        // The inner scope destroys the secret before the last count, which must then be back at
        // its starting value.
        SecureString secret("s3cret");
        during = lockedKilobytes();
    }
    EXPECT_GT(during, before);
    EXPECT_EQ(lockedKilobytes(), before);
}

}  // namespace
