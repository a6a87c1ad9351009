// JSON strings as the report writes them: escaped, and always valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/JsonWriter.h"

namespace {

TEST(JsonWriterTest, StringsAreEscapedAndMadeValid) {
    const struct {
        std::string text;
        std::string json;
    } rows[] = {
        {"plain /path", "\"plain /path\""},
        {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
        {"line\nfeed\ttab\rcr", "\"line\\nfeed\\ttab\\rcr\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\""},
        {"bad \xff byte", "\"bad \\ufffd byte\""},
        {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
        {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::JsonWriter::quote(row.text), row.json);
    }
}

TEST(JsonWriterTest, DocumentsNestWithCommas) {
    // The calls carry no commas or line breaks; the writer adds them from its nesting state, which
    // lasts from one statement to the next. An empty object stays on one line, an empty optional
    // is written as null, and the text ends in a line feed.
    platform::JsonWriter json;
    json.beginObject()
        .key("a")
        .value(int64_t{1})
        .key("b")
        .beginArray()
        .value("x")
        .null()
        .value(true)
        .endArray();
    json.key("c").beginObject().endObject().key("d").value(std::optional<std::string>()).endObject();
    EXPECT_EQ(json.str(),
              "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    null,\n    true\n  ],\n  \"c\": {},\n  \"d\": "
              "null\n}\n");
}

}  // namespace
