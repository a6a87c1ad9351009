/*
 * Checks two text helpers with tables of inputs: one decodes percent escapes into UTF-8 or gives
 * nothing, the other searches for a part while ignoring letter case. Neither keeps state between
 * rows.
 */
#include "platform/PercentEncoding.h"

#include <gtest/gtest.h>

#include "platform/TextSearch.h"

namespace {

TEST(PercentEncodingTest, DecodesEscapesOnlyWhereTheyFormUtf8) {
    struct Row {
        const char* text;
        std::optional<std::string> expected;
    };
    // One bad escape voids the whole result, so "100%" gives nullopt and not "100". Validity is
    // judged on the decoded bytes together: %E2%82%AC is three escapes but the single character
    // U+20AC, while %C3 alone is refused.
    const Row rows[] = {
        {"file:///Applications/Tessarin%202019/", "file:///Applications/Tessarin 2019/"},
        {"%2f%2F", "//"},
        {"%E2%82%AC and %c3%a9", "\u20ac and \u00e9"},
        {"\u00e9 as it stands", "\u00e9 as it stands"},
        {"", ""},
        {"%FF", std::nullopt},           // never a UTF-8 byte
        {"%C3", std::nullopt},           // sequence cut short
        {"%C3%28", std::nullopt},        // not a continuation byte
        {"%C0%AF", std::nullopt},        // overlong "/"
        {"%ED%A0%80", std::nullopt},     // a surrogate
        {"%F4%90%80%80", std::nullopt},  // above U+10FFFF
        {"%", std::nullopt},
        {"100%", std::nullopt},
        {"%2", std::nullopt},
        {"%zz", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::replacingPercentEscapes(row.text), row.expected) << row.text;
    }
}

TEST(TextSearchTest, FindsPartsRegardlessOfLetterCase) {
    struct Row {
        const char* text;
        const char* part;
        bool found;
    };
    // The Kelvin sign takes three bytes in UTF-8 and "K" takes one, so a match may not rely on
    // equal byte lengths. An empty part counts as not found, unlike with std::string::find.
    const Row rows[] = {
        {"file:///APPLICATIONS/TESSARIN 2019/TESSARIN 2019.APP/",
         "/Applications/Tessarin 2019/Tessarin 2019.app", true},
        {"/Users/J\u00dcRGEN/\u00c9t\u00e9.app", "/users/j\u00fcrgen/\u00e9T\u00c9.APP", true},
        {"/Applications/Tessarin 2019.app", "/Applications/Tessarin 2019/", false},
        {"abc", "abcd", false},
        {"/Applications/\u212Aey.app/", "/applications/KEY.app", true},  // the Kelvin sign folds to "k"
        {"abc", "", false},
        {"a\xff"
         "b",
         "A\xff"
         "B",
         true},  // bytes that are not UTF-8 match only themselves
        {"a\xfe"
         "b",
         "a\xff"
         "b",
         false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::containsIgnoringCase(row.text, row.part), row.found)
            << row.text << " / " << row.part;
    }
}

}  // namespace
