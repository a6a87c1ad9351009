#include "platform/StringsTable.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using platform::StringsTable;

// The text with a byte-order mark, as UTF-16 in the given byte order.
std::string utf16(std::u16string_view text, bool bigEndian) {
    // The mark is U+FEFF, written high byte first for big-endian and low byte first for
    // little-endian.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Works on code units and checks nothing, so a lone surrogate goes out as it is, which a
    // rejection case relies on. For example, U+00E4 becomes 00 E4 in big-endian and E4 00 in
    // little-endian, while U+1F600 takes two units, D83D and DE00.
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// One row of the parse test. The input is a std::string because some rows contain zero bytes, and
// an empty expected means that the parser must reject the whole input.
struct ParseCase {
    const char* name;
    std::string input;
    std::optional<StringsTable> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter,
// so a failure prints the row's name.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class StringsTableParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StringsTableParseTest, GivesTheTableOrNothing) {
    const std::optional<StringsTable> table = platform::parseStringsTable(GetParam().input);
    // Must be a fatal assertion: once both sides agree on having a value, the dereference of the
    // expected table below is valid.
    ASSERT_EQ(table.has_value(), GetParam().expected.has_value());
    if (table) {
        EXPECT_EQ(*table, *GetParam().expected);
    }
}

// The index a bundle keeps accepts the same texts and finds every entry the table holds,
// escaped keys and later duplicates included, and nothing else.
TEST_P(StringsTableParseTest, TheIndexFindsWhatTheTableHolds) {
    const std::optional<platform::StringsIndex> index = platform::StringsIndex::parse(GetParam().input);
    ASSERT_EQ(index.has_value(), GetParam().expected.has_value());
    if (!index) {
        return;
    }
    for (const auto& [key, value] : *GetParam().expected) {
        EXPECT_EQ(index->find(key), value) << key;
        EXPECT_FALSE(index->find(key + "x")) << key;
    }
    EXPECT_FALSE(index->find("missing"));
}

// Differs from an empty table: empty input and input with only comments succeed with no entries,
// while these rows must give no table.
const std::optional<StringsTable> kAbsent = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Tables, StringsTableParseTest,
    ::testing::Values(
        ParseCase{"Simple", R"("Remove" = "Entfernen";)", StringsTable{{"Remove", "Entfernen"}}},
        ParseCase{"Empty", "", StringsTable{}},
        ParseCase{"OnlyComments", "/* nothing */\n// here\n", StringsTable{}},
        ParseCase{"SeveralLines", "\"a\" = \"1\";\n\"b\"=\"2\";\r\n\t\"c\" =\"3\" ;",
                  StringsTable{{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        ParseCase{"Unquoted", "$key_1.a:b/c-d = value-2.x;\nname = \"quoted value\";",
                  StringsTable{{"$key_1.a:b/c-d", "value-2.x"}, {"name", "quoted value"}}},
        ParseCase{"KeyAlone", R"("Cancel"; Done;)", StringsTable{{"Cancel", "Cancel"}, {"Done", "Done"}}},
        ParseCase{"CommentsBetweenTokens",
                  "/* head */ \"a\" /* mid */ = // to the end\n \"b\" /* x */ ; // tail",
                  StringsTable{{"a", "b"}}},
        ParseCase{"CommentMarksInsideString", R"("a" = "/* not a comment */ // nor this";)",
                  StringsTable{{"a", "/* not a comment */ // nor this"}}},
        ParseCase{"LaterDuplicateWins", R"("a" = "first"; "a" = "second";)", StringsTable{{"a", "second"}}},
        ParseCase{"SingleQuotes", R"('a' = 'it\'s "so"';)", StringsTable{{"a", "it's \"so\""}}},
        ParseCase{"Escapes", R"("e" = "1\n2\t3\r\"\\\'\a\b\f\v";)",
                  StringsTable{{"e", "1\n2\t3\r\"\\'\a\b\f\v"}}},
        ParseCase{"Octal", R"("o" = "\101\0\344x";)", StringsTable{{"o", std::string("A\0\xC3\xA4x", 5)}}},
        ParseCase{"UnicodeEscapes", R"("\U00e4" = "\u20AC \U00C4";)", StringsTable{{"ä", "€ Ä"}}},
        ParseCase{"SurrogatePair", R"("s" = "\UD83D\uDE00";)", StringsTable{{"s", "\xF0\x9F\x98\x80"}}},
        ParseCase{"RawUtf8", "\"Grüße\" = \"Ärger €\";", StringsTable{{"Grüße", "Ärger €"}}},
        ParseCase{"Utf8Bom", "\xEF\xBB\xBF\"a\" = \"b\";", StringsTable{{"a", "b"}}},
        ParseCase{"Utf16LittleEndian", utf16(u"/* c */\n\"Grüße\" = \"\U0001F600 ok\";\n", false),
                  StringsTable{{"Grüße", "\xF0\x9F\x98\x80 ok"}}},
        ParseCase{"Utf16BigEndian", utf16(u"\"K\" = \"\\U00e4 \u20AC\";", true), StringsTable{{"K", "ä €"}}},
        ParseCase{"Utf16OddLength", utf16(u"\"a\" = \"b\";", false) + "x", kAbsent},
        ParseCase{"Utf16LoneSurrogate", utf16(u"\"a\" = \"\xD83D\";", true), kAbsent},
        ParseCase{"Utf16WithoutBom", std::string("\"\0a\0\"\0;\0", 8), kAbsent},
        ParseCase{"InvalidUtf8", "\"a\" = \"\xFF\";", kAbsent},
        ParseCase{"OverlongUtf8", "\"a\" = \"\xC0\x80\";", kAbsent},
        ParseCase{"EncodedSurrogateUtf8", "\"a\" = \"\xED\xA0\x80\";", kAbsent},
        ParseCase{"TruncatedUtf8", "\"a\" = \"\xE2\x82", kAbsent},
        ParseCase{"LoneHighSurrogate", R"("a" = "\UD83D";)", kAbsent},
        ParseCase{"LoneLowSurrogate", R"("a" = "\UDE00";)", kAbsent},
        ParseCase{"HighSurrogateThenOther", R"("a" = "\UD83D\U0041";)", kAbsent},
        ParseCase{"BadHexDigit", R"("a" = "\U00g4";)", kAbsent},
        ParseCase{"ShortUnicodeEscape", R"("a" = "\U0e";)", kAbsent},
        ParseCase{"OctalOutOfRange", R"("a" = "\777";)", kAbsent},
        ParseCase{"BackslashAtEnd", "\"a\" = \"b\\", kAbsent},
        ParseCase{"MissingSemicolon", R"("a" = "b")", kAbsent},
        ParseCase{"MissingSemicolonBetweenEntries", R"("a" = "b" "c" = "d";)", kAbsent},
        ParseCase{"MissingEquals", R"("a" "b";)", kAbsent}, ParseCase{"MissingValue", R"("a" = ;)", kAbsent},
        ParseCase{"MissingKey", R"(= "b";)", kAbsent},
        ParseCase{"UnterminatedString", R"("a" = "b;)", kAbsent},
        ParseCase{"UnterminatedComment", R"("a" = "b"; /* never closed)", kAbsent},
        // The star that opens a comment does not also close it; stars inside do not either.
        ParseCase{"CommentOpenerIsNoCloser", R"("a" = "b"; /*/)", kAbsent},
        ParseCase{"StarsInsideComment", R"(/* a * b **/ "a" = "b"; /***/)", StringsTable{{"a", "b"}}},
        ParseCase{"StraySemicolon", R"("a" = "b";;)", kAbsent},
        ParseCase{"OldStyleDictionary", R"({ "a" = "b"; })", kAbsent},
        ParseCase{"StrayCharacterInUnquoted", "a = b#c;", kAbsent},
        ParseCase{"BinaryGarbage", std::string("\x01\x02\x00\x7f\x80", 5), kAbsent}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(StringsTableFileTest, ReadsTheFileAndNothingElse) {
    testsupport::TempDir dir;
    const std::string path = dir / "de.lproj/Localizable.strings";
    testsupport::writeFile(path, utf16(u"\"Uninstall\" = \"Deinstallieren\";\n", false));

    const std::optional<StringsTable> table = platform::readStringsTable(path);
    ASSERT_TRUE(table.has_value());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(*table, (StringsTable{{"Uninstall", "Deinstallieren"}}));
    EXPECT_FALSE(platform::readStringsTable(dir / "missing.strings"));
    // This directory exists, because the file read above lies in it, so the case differs from the
    // missing path.
    EXPECT_FALSE(platform::readStringsTable(dir / "de.lproj"));
}

}  // namespace
