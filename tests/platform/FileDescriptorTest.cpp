// The descriptor owner and the whole-transfer loops: a write larger than a pipe holds
// arrives whole, a read stops once past its limit, and a descriptor is closed exactly
// when its owner says.
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// More than a pipe's default capacity (64 KiB), so that writes come back short or block.
const std::string kLarge = [] {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) {
        bytes += std::to_string(i) + ',';
    }
    return bytes;
}();

TEST(FileDescriptorTest, AWriteLargerThanThePipeArrivesWhole) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    platform::UniqueFd readEnd(ends[0]);
    platform::UniqueFd writeEnd(ends[1]);
    bool written = false;
    std::thread writer([&] {
        written = platform::writeAll(writeEnd.get(), kLarge);
        writeEnd.reset();
    });
    const std::optional<std::string> got = platform::readAll(readEnd.get());
    writer.join();
    EXPECT_TRUE(written);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, kLarge);
}

TEST(FileDescriptorTest, AReadPastItsLimitIsNoAnswer) {
    // `expected` is the size the caller was told (0: none); what is there may be more or less.
    struct Case {
        size_t size;
        size_t limit;
        size_t expected;
        bool answered;
    };
    for (const Case& row :
         {Case{0, 0, 0, true}, Case{10, 10, 0, true}, Case{11, 10, 0, false}, Case{10, SIZE_MAX, 0, true},
          Case{10, SIZE_MAX, 10, true}, Case{10, SIZE_MAX, 4, true}, Case{10, SIZE_MAX, 20, true},
          Case{10, 10, 9, true}, Case{11, 10, 10, false}, Case{70000, SIZE_MAX, 3, true}}) {
        SCOPED_TRACE(std::to_string(row.size) + " bytes, limit " + std::to_string(row.limit) + ", expected " +
                     std::to_string(row.expected));
        const std::string bytes = kLarge.substr(0, row.size);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        platform::UniqueFd readEnd(ends[0]);
        platform::UniqueFd writeEnd(ends[1]);
        std::thread writer([&] {
            EXPECT_TRUE(platform::writeAll(writeEnd.get(), bytes));
            writeEnd.reset();
        });
        const std::optional<std::string> got = platform::readAll(readEnd.get(), row.limit, row.expected);
        writer.join();
        EXPECT_EQ(got.has_value(), row.answered);
        if (got) {
            EXPECT_EQ(*got, bytes);
        }
    }
}

TEST(FileDescriptorTest, TheOwnerClosesOnceAndReleaseHandsItOver) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        const platform::UniqueFd owner(ends[0]);
        EXPECT_TRUE(isOpen(ends[0]));
    }
    EXPECT_FALSE(isOpen(ends[0]));

    platform::UniqueFd moved;
    {
        platform::UniqueFd owner(ends[1]);
        moved = std::move(owner);
    }  // the owner it was moved from closes nothing
    EXPECT_TRUE(isOpen(ends[1]));
    EXPECT_EQ(moved.get(), ends[1]);
    const int released = moved.release();
    EXPECT_FALSE(moved.valid());
    EXPECT_TRUE(moved.close()) << "nothing held: nothing to fail";
    EXPECT_TRUE(isOpen(released));
    platform::UniqueFd again(released);
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(isOpen(released));
    EXPECT_FALSE(platform::writeAll(released, "x")) << "a closed descriptor takes nothing";
}

}  // namespace
