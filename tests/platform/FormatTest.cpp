/*
 * Checks platform::format: %s, %@ and %d alike take the next value in order, one without a value
 * becomes empty, and inserted text is not scanned for further placeholders.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatTest, FillsPlaceholdersInOrderAndNeverReadsValuesAsFormats) {
    using platform::format;
    EXPECT_EQ(format("Executing String %s %s %s ", {"/bin/rm", "-rf", "/a b"}),
              "Executing String /bin/rm -rf /a b ");
    EXPECT_EQ(format("Can't find the %@", {"%@ %s %n 100%"}), "Can't find the %@ %s %n 100%");
    EXPECT_EQ(format("%@/%@", {"a"}), "a/");
    EXPECT_EQ(format("100%% done %d", {"x"}), "100% done %d");
    EXPECT_EQ(format("trailing %", {}), "trailing %");
}

}  // namespace
