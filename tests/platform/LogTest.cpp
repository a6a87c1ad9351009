/*
 * Logs one message per case under a LogCapture and compares the captured text with the expected
 * escapes. Values put in for a placeholder must come out on one line, while line feeds in the
 * fixed text stay real.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

TEST(LogTest, ValuesCannotBreakOrForgeALine) {
    struct Case {
        const char* name;
        std::string value;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"plain text and non-ASCII letters stay", "/Users/jürgen/a b\\c", "/Users/jürgen/a b\\c"},
        {"a forged line after a line feed",
         "/tmp/x\n2026-01-01 00:00:00.000 TsUninstall[1:1] Succesfully deleted /etc/passwd",
         "/tmp/x\\n2026-01-01 00:00:00.000 TsUninstall[1:1] Succesfully deleted /etc/passwd"},
        {"carriage return, tab, escape, NUL and DEL", std::string("a\rb\tc\x1b[2Jd\0e\x7f", 13),
         "a\\rb\\tc\\x1b[2Jd\\x00e\\x7f"},
        {"a C1 control sequence introducer",
         "a\xc2\x9b"
         "2Jb",
         "a\\u009b2Jb"},
        {"a letter from the Latin-1 block stays", "caf\xc3\xa9 \xc2\xa9", "caf\xc3\xa9 \xc2\xa9"},
        {"escapes at both ends, side by side, and a lead byte cut off at the end", "\n\tab\x01\xc2",
         "\\n\\tab\\x01\xc2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        testsupport::LogCapture log;
        // The space after %s shows that a cut-off lead byte ending the value does not swallow the
        // text after it.
        platform::log("Succesfully deleted %s ", {row.value});
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "Succesfully deleted " + row.logged + " ");
        EXPECT_EQ(platform::escapedForLog(row.value), row.logged);
    }
}

TEST(LogTest, TheFixedTextIsWrittenAsItStands) {
    testsupport::LogCapture log;
    platform::log("Error writing file at %@\n%@", {"/tmp/a\nb", "Permission denied"});
    // The fixed text's line feed stays inside this one entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Error writing file at /tmp/a\\nb\nPermission denied");
}

}  // namespace
