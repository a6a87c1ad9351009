/*
 * Checks the path helpers by the text they return. Each row of the standardize table runs as a
 * test of its own, with HOME set to a fresh folder so that "~" has a known meaning, and the
 * component functions are then tried directly on plain strings.
 */
#include "platform/Path.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

struct StandardizeCase {
    const char* input;
    const char* expected;
};

class StandardizeTest : public ::testing::TestWithParam<StandardizeCase> {};

// "~" stands for a home that exists, as HOME must name one to count.
TEST_P(StandardizeTest, GivesTheCanonicalText) {
    testsupport::TempDir temp;
    const std::string home = temp / "Users/ann";
    testsupport::makeDirectories(home);
    testsupport::ScopedEnv env("HOME", home);
    std::string expected = GetParam().expected;
    // The temporary home is known only at run time, so the table writes $HOME in its place. Its
    // five characters are swapped for the real path: $HOME/Library/Caches becomes the home
    // followed by /Library/Caches.
    if (expected.starts_with("$HOME")) {
        expected.replace(0, 5, home);
    }
    EXPECT_EQ(platform::path::standardize(GetParam().input), expected) << GetParam().input;
}

// Steps above the root are dropped, so /../etc gives /etc, but a relative path has to keep them:
// in ../a/../../b the a cancels the step after it, which leaves ../../b. A relative path that
// cancels out becomes ".", while empty input stays empty. "~" counts only at the start.
INSTANTIATE_TEST_SUITE_P(
    Paths, StandardizeTest,
    ::testing::Values(StandardizeCase{"/Library/Application Support/Orvane/",
                                      "/Library/Application Support/Orvane"},
                      StandardizeCase{"//Library/./", "/Library"},
                      StandardizeCase{"/Library//Caches///x", "/Library/Caches/x"},
                      StandardizeCase{"/a/b/../c", "/a/c"}, StandardizeCase{"/a/b/c/../../d/.", "/a/d"},
                      StandardizeCase{"/..", "/"}, StandardizeCase{"/../etc", "/etc"},
                      StandardizeCase{"/", "/"}, StandardizeCase{"///", "/"}, StandardizeCase{"", ""},
                      StandardizeCase{"~", "$HOME"},
                      StandardizeCase{"~/Library/Caches/", "$HOME/Library/Caches"},
                      StandardizeCase{"/x/~/y", "/x/~/y"}, StandardizeCase{"a/./b/", "a/b"},
                      StandardizeCase{"../a/../../b", "../../b"}, StandardizeCase{"a/..", "."},
                      StandardizeCase{"/Applications/Tessarin 2019/Tessarin 2019.app/",
                                      "/Applications/Tessarin 2019/Tessarin 2019.app"},
                      StandardizeCase{"/Users/Jürgen/Library/Ä", "/Users/Jürgen/Library/Ä"}));

TEST(PathTest, ComponentOperations) {
    using namespace platform::path;
    // Exactly one slash joins the parts, whether or not the folder already ends in one.
    EXPECT_EQ(appendingComponent("/tmp/", "fdbkclctd.mail"), "/tmp/fdbkclctd.mail");
    EXPECT_EQ(appendingComponent("/Applications/T.app", "Contents/Info.plist"),
              "/Applications/T.app/Contents/Info.plist");
    EXPECT_EQ(appendingComponent("/", "etc"), "/etc");
    EXPECT_EQ(deletingLastComponent("/Applications/Tessarin 2019/U.app"), "/Applications/Tessarin 2019");
    // A trailing slash does not count as an empty last component: this is /Applications, whose
    // parent is the root. The root is its own parent, and a bare name has the empty string for
    // one.
    EXPECT_EQ(deletingLastComponent("/Applications/"), "/");
    EXPECT_EQ(deletingLastComponent("/"), "/");
    EXPECT_EQ(deletingLastComponent("name"), "");
    EXPECT_EQ(lastComponent("/a/b/TsUninstall"), "TsUninstall");
    EXPECT_EQ(lastComponent("/a/b/"), "b");
    EXPECT_TRUE(isAbsolute("/a"));
    EXPECT_FALSE(isAbsolute("a/b"));
    EXPECT_FALSE(isAbsolute(""));
}

}  // namespace
