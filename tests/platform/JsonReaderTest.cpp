// The tests' strict JSON reader: what it refuses, so that a report that reads back is
// valid JSON; and the writer's strings, odd bytes included, read back as valid UTF-8.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/JsonWriter.h"
#include "support/JsonReader.h"

namespace {

TEST(JsonReaderTest, RefusesWhatIsNotJson) {
    // The rows include trailing commas, a repeated key, a leading zero, a raw tab inside a string,
    // half a surrogate pair and bytes that are not UTF-8. Lenient readers let several of these
    // through, which would hide a broken report.
    const char* const rows[] = {
        "",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "{a:1}",
        "{\"a\":1} x",
        "{\"a\":1,\"a\":2}",
        "[01]",
        "[1.]",
        "[-]",
        "[True]",
        "[\"\t\"]",
        "[\"\\x\"]",
        "[\"\\ud800\"]",
        "[\"\xff\"]",
        "[\"\xc0\xaf\"]",
        "['a']",
    };
    for (const char* row : rows) {
        EXPECT_THROW((void)testsupport::parseJson(row), std::runtime_error) << row;
    }
}

TEST(JsonReaderTest, ReadsEveryKindOfValue) {
    const testsupport::JsonValue value = testsupport::parseJson(
        " {\"n\": -1.5e2, \"s\": \"a\\\"\\u00fc\\ud83d\\ude00\", \"b\": [true, false, null], \"o\": {}} ");
    EXPECT_EQ(value["n"].number(), -150);
    EXPECT_EQ(value["s"].string(), "a\"\xc3\xbc\xf0\x9f\x98\x80");
    ASSERT_EQ(value["b"].array().size(), 3U);
    EXPECT_TRUE(value["b"].array()[0].boolean());
    EXPECT_FALSE(value["b"].array()[1].boolean());
    EXPECT_TRUE(value["b"].array()[2].isNull());
    EXPECT_TRUE(value["o"].object().empty());
    // A missing key and a value of another type both throw, so a test that reads a report cannot
    // mistake them for an empty value.
    EXPECT_THROW((void)value["missing"], std::runtime_error);
    EXPECT_THROW((void)value["n"].string(), std::runtime_error);
}

TEST(JsonReaderTest, TheWritersStringsReadBack) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL. Each byte that is not part of valid UTF-8 comes
    // back as one U+FFFD (ef bf bd): one for ff, two for the cut e2 82, three for the surrogate ed
    // a0 80, while c3 bc stays as it is.
    const std::string odd = "nul\0 \"q\" \\ \n \xff \xe2\x82 \xed\xa0\x80 \xc3\xbc"s;
    const testsupport::JsonValue value = testsupport::parseJson("[" + platform::JsonWriter::quote(odd) + "]");
    EXPECT_EQ(
        value.array()[0].string(),
        "nul\0 \"q\" \\ \n \xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xc3\xbc"s);
}

}  // namespace
