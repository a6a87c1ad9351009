/*
 * Checks reading, editing, comparing and writing property lists in the XML and binary formats.
 * Most inputs are XML bodies wrapped into a document and parsed; binary ones come from serializing
 * such a value, or from a writer that can build object graphs the serializer would not give.
 * Parameterized suites run one check over tables of named cases: formats, damaged input, nesting
 * depth and pairs to compare. The later tests cover views, which read and remove in place without
 * copying, and file writes, which must either replace the target whole or leave the folder as it
 * was. The sample Dock document is shared by many of them, so a change to it reaches far.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/BinaryPlistWriter.h"
#include "support/TestSupport.h"

namespace {

using platform::PlistFormat;
using platform::PropertyList;

// Wraps the body without looking at it, so the bad-input cases can pass broken or empty bodies
// through it. The result ends in a line feed after the closing tag.
std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// A Dock-like preferences file with one value of every kind.
const std::string kDockXml = xmlDocument(R"(<dict>
	<key>version</key><integer>1</integer>
	<key>persistent-apps</key>
	<array>
		<dict><key>tile-data</key><dict><key>file-label</key><string>Mail</string></dict></dict>
		<dict><key>tile-data</key><dict><key>file-label</key><string>Tessarin 2019</string></dict></dict>
		<dict><key>tile-data</key><dict><key>file-label</key><string>Notes</string></dict></dict>
	</array>
	<key>owner</key><string>Jürgen Ärger € ✓</string>
	<key>offset</key><integer>-5</integer>
	<key>big</key><integer>4294967296</integer>
	<key>ratio</key><real>0.5</real>
	<key>autohide</key><true/>
	<key>magnification</key><false/>
	<key>installed</key><date>2019-03-04T05:06:07Z</date>
	<key>blob</key><data>AAECAwQ=</data>
	<key>paths</key><array><string>/Applications/Tessarin 2019</string><string>/Library/Tessarin</string><string>~/x</string></array>
	<key>empty</key><dict/>
</dict>)");

// Returns an empty value when the text does not parse. A fatal assertion needs a function
// returning void, so the failure is recorded and the caller goes on.
PropertyList parsed(const std::string& text) {
    std::optional<PropertyList> value = PropertyList::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : PropertyList();
}

// The label of one Dock tile, or nothing as soon as a step on the way to it is missing.
std::optional<std::string> label(const PropertyList& tile) {
    const std::optional<PropertyList> data = tile.get("tile-data");
    const std::optional<PropertyList> text = data ? data->get("file-label") : std::nullopt;
    return text ? text->stringValue() : std::nullopt;
}

TEST(PropertyListTest, ReadsEveryKindOfValue) {
    const PropertyList dock = parsed(kDockXml);
    ASSERT_TRUE(dock.isDictionary());
    // The keys come in the order of the file, not sorted.
    EXPECT_EQ(dock.keys(),
              (std::vector<std::string>{"version", "persistent-apps", "owner", "offset", "big", "ratio",
                                        "autohide", "magnification", "installed", "blob", "paths", "empty"}));
    const std::optional<PropertyList> apps = dock.get("persistent-apps");
    ASSERT_TRUE(apps && apps->isArray());
    ASSERT_EQ(apps->size(), 3u);
    EXPECT_EQ(label(*apps->at(1)), "Tessarin 2019");
    // Three tiles have the indexes 0 to 2; asking for one past the end gives nothing instead of
    // failing.
    EXPECT_FALSE(apps->at(3));
    EXPECT_EQ(dock.get("owner")->stringValue(), "Jürgen Ärger € ✓");
    EXPECT_EQ(*dock.get("offset"), PropertyList::makeInteger(-5));
    EXPECT_EQ(*dock.get("autohide"), PropertyList::makeBoolean(true));
    EXPECT_EQ(dock.get("installed")->type(), PropertyList::Type::Date);
    EXPECT_EQ(dock.get("blob")->type(), PropertyList::Type::Data);
    EXPECT_EQ(dock.get("paths")->stringArray(),
              (std::vector<std::string>{"/Applications/Tessarin 2019", "/Library/Tessarin", "~/x"}));
    EXPECT_FALSE(apps->stringArray()) << "an array of dictionaries is not a string array";
    EXPECT_FALSE(dock.stringArray());
    EXPECT_FALSE(dock.get("missing"));
    EXPECT_EQ(dock.get("empty")->size(), 0u);
    // A value that is no container has the size 0, the same as an empty one.
    EXPECT_EQ(dock.get("owner")->size(), 0u);
}

// The parameter is the format the edited file is written in; the file it starts from is XML in
// both runs.
class RoundTripTest : public ::testing::TestWithParam<PlistFormat> {};

// The uninstaller takes its tile out of the Dock's file and writes it back: the rest
// must come back as it was, children of arrays included, in the format asked for.
TEST_P(RoundTripTest, ChangesOnlyWhatWasChanged) {
    testsupport::TempDir dir;
    const std::string path = dir / "com.orvane.dock.plist";
    testsupport::writeFile(path, kDockXml);
    // Starts as the other format, so that finding Xml afterwards proves that the read has set it.
    PlistFormat readAs = PlistFormat::Binary;
    const std::optional<PropertyList> original = PropertyList::readFile(path, &readAs);
    ASSERT_TRUE(original);
    EXPECT_EQ(readAs, PlistFormat::Xml);

    PropertyList edited = *original;
    // get() hands out a copy. Removing the tile changes only that copy until set() puts it back.
    PropertyList apps = *edited.get("persistent-apps");
    apps.removeAt(1);
    edited.set("persistent-apps", apps);
    ASSERT_TRUE(edited.writeFile(path, GetParam()));
    EXPECT_EQ(original->get("persistent-apps")->size(), 3u) << "a copy shares nothing with its source";

    const std::optional<PropertyList> back = PropertyList::readFile(path, &readAs);
    ASSERT_TRUE(back);
    EXPECT_EQ(readAs, GetParam());
    EXPECT_EQ(*back, edited);
    // Replacing the value of an existing key leaves the key in its place, so the order is still
    // that of the original.
    EXPECT_EQ(back->keys(), original->keys());
    // The values not touched must survive the format as well, among them 4294967296, which needs
    // more than 32 bits, the negative offset, the date and the data.
    for (const std::string& key : original->keys()) {
        if (key != "persistent-apps") {
            EXPECT_EQ(*back->get(key), *original->get(key)) << key;
        }
    }
    const PropertyList left = *back->get("persistent-apps");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(label(*left.at(0)), "Mail");
    EXPECT_EQ(label(*left.at(1)), "Notes");
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::Values(PlistFormat::Xml, PlistFormat::Binary),
                         [](const auto& param) {
                             // Becomes the last part of the test's name. Googletest wants these
                             // unique and made of letters, digits and underscores only.
                             return param.param == PlistFormat::Xml ? "Xml" : "Binary";
                         });

TEST(PropertyListTest, ReadDictionaryFileWantsADictionaryRoot) {
    testsupport::TempDir dir;
    const PropertyList array = parsed(xmlDocument("<array><string>a</string></array>"));
    const PropertyList dictionary = parsed(kDockXml);
    ASSERT_TRUE(array.writeFile(dir / "array.bin", PlistFormat::Binary));
    ASSERT_TRUE(dictionary.writeFile(dir / "dict.bin", PlistFormat::Binary));
    testsupport::writeFile(dir / "array.xml", xmlDocument("<array><string>a</string></array>"));
    testsupport::writeFile(dir / "string.xml", xmlDocument("<string>a</string>"));
    testsupport::writeFile(dir / "dict.xml", kDockXml);
    // A folder with a fitting name: it exists and yet cannot be read as a file.
    testsupport::makeDirectories(dir / "folder.plist");

    struct Case {
        const char* file;
        bool present;
    };
    // Arrays and strings are sound property lists, so they are turned down for their root alone,
    // in XML and in binary; the last two cases give nothing because there is no file to read.
    for (const Case& c :
         {Case{"dict.xml", true}, Case{"dict.bin", true}, Case{"array.xml", false}, Case{"array.bin", false},
          Case{"string.xml", false}, Case{"missing.plist", false}, Case{"folder.plist", false}}) {
        const std::optional<PropertyList> read = PropertyList::readDictionaryFile(dir / c.file);
        EXPECT_EQ(read.has_value(), c.present) << c.file;
        if (read) {
            // The XML and the binary file must give the same value.
            EXPECT_EQ(*read, dictionary) << c.file;
        }
    }
    EXPECT_TRUE(PropertyList::readFile(dir / "array.bin")) << "any root is a property list";
}

struct BadInputCase {
    const char* name;
    // A std::string and not a character pointer, as several inputs hold zero bytes.
    std::string bytes;
};

// Shows the case's name in test output instead of its bytes, which may be long or unprintable.
void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

// Passes a format to fill in too, so that the way through the detection of the format is taken;
// what it holds after a refusal is not checked.
TEST_P(BadInputTest, IsNotAPropertyList) {
    PlistFormat format = PlistFormat::Xml;
    EXPECT_FALSE(PropertyList::parse(GetParam().bytes, &format));
}

// Has to stand below the XML it is made from: globals of one source file are initialized in the
// order of their definition.
const std::string kBinaryDock = parsed(kDockXml).serialize(PlistFormat::Binary);

// The binary form of `body` with the first `from` in it replaced by `to` (of the same length).
std::string binaryEdited(const std::string& body, const std::string& from, const std::string& to) {
    // An ASCII string lies byte for byte in the binary form, so it can be found and overwritten
    // there. With the length unchanged, the stored lengths and offsets still hold, and the new
    // bytes are the only thing wrong with the file. "Tes", one byte and "arin" make 8, like
    // "Tessarin".
    std::string bytes = parsed(xmlDocument(body)).serialize(PlistFormat::Binary);
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? std::string() : bytes.replace(at, from.size(), to);
}

// Literals with a zero byte carry an explicit length, since a plain character pointer would end at
// it: the body "<string>a\0b</string>" has 8 + 3 + 9 = 20 bytes. The literals with \xD2 are split
// because the "a" of "arin" would otherwise be read as a further hex digit. The 32 bytes cut off
// in one case are the trailer that closes a binary property list.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(
        BadInputCase{"Empty", ""}, BadInputCase{"BomAlone", "\xEF\xBB\xBF"}, BadInputCase{"Text", "hello"},
        BadInputCase{"BareMagic", "bplist00"},
        BadInputCase{"BinaryGarbage",
                     std::string("bplist00\xd1\x01\x02\xff\xff\x00\x07", 15) + std::string(40, '\xee')},
        BadInputCase{"BinaryHalf", kBinaryDock.substr(0, kBinaryDock.size() / 2)},
        BadInputCase{"BinaryWithoutLastByte", kBinaryDock.substr(0, kBinaryDock.size() - 1)},
        BadInputCase{"BinaryWithoutTrailer", kBinaryDock.substr(0, kBinaryDock.size() - 32)},
        BadInputCase{"XmlCutInsideValue", kDockXml.substr(0, kDockXml.find("Tessarin 2019") + 3)},
        BadInputCase{"XmlWithoutClosingPlist", kDockXml.substr(0, kDockXml.rfind("</plist>"))},
        BadInputCase{"XmlWithoutClosingDict", xmlDocument("<dict><key>a</key><string>b</string>")},
        BadInputCase{"XmlUnbalanced", xmlDocument("<dict><key>a</key><string>b</dict></string>")},
        BadInputCase{"BinaryStringNotUtf8", binaryEdited("<string>Tessarin</string>", "Tessarin",
                                                         "Tes\xD2"
                                                         "arin")},
        BadInputCase{"BinaryStringWithNul",
                     binaryEdited("<string>Tessarin</string>", "Tessarin", std::string("Tes\0arin", 8))},
        BadInputCase{"BinaryKeyWithNul", binaryEdited("<dict><key>Tessarin</key><true/></dict>", "Tessarin",
                                                      std::string("Tes\0arin", 8))},
        BadInputCase{"XmlStringNotUtf8", xmlDocument("<string>Tes\xD2"
                                                     "arin</string>")},
        BadInputCase{"XmlKeyNotUtf8", xmlDocument("<dict><key>\xFF</key><true/></dict>")},
        BadInputCase{"XmlTrailingGarbage", kDockXml + "garbage"},
        BadInputCase{"XmlTwoDocuments", xmlDocument("<true/>") + xmlDocument("<false/>")},
        BadInputCase{"XmlWithNul", xmlDocument(std::string("<string>a\0b</string>", 20))},
        BadInputCase{"XmlUnknownElement", xmlDocument("<array><thing/></array>")},
        BadInputCase{"XmlEmptyPlist", xmlDocument("")}),
    [](const ::testing::TestParamInfo<BadInputCase>& param) { return std::string(param.param.name); });

// No cut of a document before its end may pass for the whole of it.
TEST(PropertyListTest, NoProperPrefixIsAWholeDocument) {
    const std::string xml =
        xmlDocument("<dict><key>a</key><array><string>b</string><integer>7</integer></array></dict>");
    // Just past the last ">". The document ends in a line feed, and a cut that loses only that
    // still holds everything, so it is left out of the loop.
    const size_t xmlEnd = xml.rfind('>') + 1;
    for (size_t length = 0; length < xmlEnd; ++length) {
        EXPECT_FALSE(PropertyList::parse(xml.substr(0, length))) << "XML cut at " << length;
    }
    const std::string binary = parsed(xml).serialize(PlistFormat::Binary);
    // A binary file has its trailer at the very end, so here each shorter length must fail, down
    // to the empty one.
    for (size_t length = 0; length < binary.size(); ++length) {
        EXPECT_FALSE(PropertyList::parse(binary.substr(0, length))) << "binary cut at " << length;
    }
}

TEST(PropertyListTest, SkipsAUtf8ByteOrderMark) {
    // Starts as Binary, so that Xml afterwards shows that the mark did not hide the XML behind it.
    PlistFormat format = PlistFormat::Binary;
    const std::optional<PropertyList> read = PropertyList::parse(
        "\xEF\xBB\xBF" + xmlDocument("<dict><key>ä</key><string>€</string></dict>"), &format);
    ASSERT_TRUE(read);
    EXPECT_EQ(format, PlistFormat::Xml);
    EXPECT_EQ(read->get("ä")->stringValue(), "€");
}

// Files nested deeper than the reader takes, or standing for more values than they hold,
// are refused before libplist recurses into them; one at the limit is read, and the value
// read goes back to a file and is read again alike.
struct DepthCase {
    const char* name;
    std::string bytes;
    // Whether the bytes must be accepted.
    bool read;
};

// Keeps the bytes out of the test output; some cases nest 200000 levels.
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.name;
}

class DepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthTest, TakesNoDeeperThanTheLimit) {
    PlistFormat format = PlistFormat::Xml;
    const std::optional<PropertyList> read = PropertyList::parse(GetParam().bytes, &format);
    // Fatal, so that a case with the wrong outcome stops here and is not read again.
    ASSERT_EQ(read.has_value(), GetParam().read);
    if (read) {
        // Writes in the format that was detected and reads that back. What the reader accepts, the
        // writer and the second read must be able to carry too.
        EXPECT_EQ(PropertyList::parse(read->serialize(format)), read);
    }
}

// Taken from the class, so that the cases move along when the limit changes.
constexpr size_t kLimit = PropertyList::kMaxDepth;

// A dictionary with an ordinary entry beside the deep branch, as a real file would have. The cases
// use it at the limit, one level past it and far beyond, in both formats.
std::string deepDictionary(size_t depth, PlistFormat format) {
    PropertyList dictionary = PropertyList::makeDictionary();
    dictionary.set("name", PropertyList::makeString("Tessarin"));
    return testsupport::withDeepBranch(dictionary, depth, format);
}

// `count` arrays nested in XML, the innermost written as <array/>.
std::string xmlArrays(size_t count) {
    // Both loops start at 1 because the innermost array is written apart: a count of 3 gives two
    // opening tags, <array/> and two closing tags. The self-closing form has to count as a level
    // like any other.
    std::string body;
    for (size_t i = 1; i < count; ++i) {
        body += "<array>";
    }
    body += "<array/>";
    for (size_t i = 1; i < count; ++i) {
        body += "</array>";
    }
    return xmlDocument(body);
}

// `levels` arrays, each naming the next one twice: a file of a few hundred bytes that
// stands for 2^levels values.
std::string binarySharedLevels(size_t levels) {
    // Each call to the writer returns the number of the object it added, and arrays name their
    // members by these numbers. With 40 levels the file holds 41 arrays, yet reading it out in
    // full would take over 10^12 values, though it is nested only 41 deep. The depth limit alone
    // is not what this case is about.
    testsupport::BinaryPlistWriter writer;
    size_t inner = writer.array({});
    for (size_t i = 0; i < levels; ++i) {
        inner = writer.array({inner, inner});
    }
    return writer.bytes(inner);
}

// One string named by every entry of a long array, as writers share equal strings.
std::string binarySharedString() {
    // Two objects that stand for 1001 values. This one must be read: sharing as such is no reason
    // to refuse a file.
    testsupport::BinaryPlistWriter writer;
    const size_t text = writer.string("Tessarin");
    return writer.bytes(writer.array(std::vector<size_t>(1000, text)));
}

std::string binaryCircle() {
    testsupport::BinaryPlistWriter writer;
    // The outer array is made empty first, because the inner one needs its number; then the inner
    // one becomes its member and the circle closes. Following the references would not end.
    const size_t outer = writer.array({});
    writer.setMembers(outer, {writer.array({outer})});
    return writer.bytes(outer);
}

std::string binaryReferenceOutside() {
    testsupport::BinaryPlistWriter writer;
    // The array is the only object in the file, so the number 7 refers to nothing.
    return writer.bytes(writer.array({7}));
}

// The pairs at the limit and one deeper pin the border from both sides, so neither a stricter nor
// a laxer count passes.
INSTANTIATE_TEST_SUITE_P(
    Files, DepthTest,
    ::testing::Values(DepthCase{"XmlAtTheLimit", deepDictionary(kLimit, PlistFormat::Xml), true},
                      DepthCase{"XmlOneDeeper", deepDictionary(kLimit + 1, PlistFormat::Xml), false},
                      DepthCase{"XmlFarDeeper", deepDictionary(200000, PlistFormat::Xml), false},
                      DepthCase{"XmlEmptyInnermostAtTheLimit", xmlArrays(kLimit), true},
                      DepthCase{"XmlEmptyInnermostOneDeeper", xmlArrays(kLimit + 1), false},
                      DepthCase{"BinaryAtTheLimit", deepDictionary(kLimit, PlistFormat::Binary), true},
                      DepthCase{"BinaryOneDeeper", deepDictionary(kLimit + 1, PlistFormat::Binary), false},
                      DepthCase{"BinaryFarDeeper", deepDictionary(200000, PlistFormat::Binary), false},
                      DepthCase{"BinarySharedString", binarySharedString(), true},
                      DepthCase{"BinarySharedArrays", binarySharedLevels(40), false},
                      DepthCase{"BinaryCircle", binaryCircle(), false},
                      DepthCase{"BinaryReferenceOutside", binaryReferenceOutside(), false}),
    [](const ::testing::TestParamInfo<DepthCase>& param) { return std::string(param.param.name); });

struct EqualityCase {
    const char* name;
    // Both sides are bodies without the surrounding document; the test wraps and parses them.
    std::string left;
    std::string right;
    bool equal;
};

void PrintTo(const EqualityCase& c, std::ostream* os) {
    *os << c.name;
}

class EqualityTest : public ::testing::TestWithParam<EqualityCase> {};

// Compares in both directions, since a comparison that walks only the left side's keys would miss
// one that the right side has in addition. The views must agree with the values they look at.
TEST_P(EqualityTest, ComparesTheWholeTree) {
    const PropertyList left = parsed(xmlDocument(GetParam().left));
    const PropertyList right = parsed(xmlDocument(GetParam().right));
    EXPECT_EQ(left == right, GetParam().equal);
    EXPECT_EQ(right == left, GetParam().equal);
    EXPECT_EQ(left != right, !GetParam().equal);
    EXPECT_EQ(left.view() == right.view(), GetParam().equal);
}

// Dictionaries are equal whatever the order of their keys, while arrays need the same order and
// length. Values of different kinds are unequal even if they read alike, such as the string 1 and
// the integer 1, or an empty array and an empty dictionary. Several pairs differ only in the last
// place: one second in the date, one character in the data.
INSTANTIATE_TEST_SUITE_P(
    Pairs, EqualityTest,
    ::testing::Values(
        EqualityCase{
            "KeyOrderDoesNotMatter",
            "<dict><key>a</key><integer>1</integer><key>b</key><array><string>x</string></array></dict>",
            "<dict><key>b</key><array><string>x</string></array><key>a</key><integer>1</integer></dict>",
            true},
        EqualityCase{"NestedValueDiffers",
                     "<dict><key>a</key><dict><key>b</key><array><string>x</string></array></dict></dict>",
                     "<dict><key>a</key><dict><key>b</key><array><string>y</string></array></dict></dict>",
                     false},
        EqualityCase{"ArrayOrderMatters", "<array><string>x</string><string>y</string></array>",
                     "<array><string>y</string><string>x</string></array>", false},
        EqualityCase{"ArrayLengthDiffers", "<array><string>x</string></array>",
                     "<array><string>x</string><string>y</string></array>", false},
        EqualityCase{"ExtraKey", "<dict><key>a</key><true/></dict>",
                     "<dict><key>a</key><true/><key>b</key><true/></dict>", false},
        EqualityCase{"SameKeysOtherValue", "<dict><key>a</key><true/></dict>",
                     "<dict><key>a</key><false/></dict>", false},
        EqualityCase{"StringIsNotInteger", "<string>1</string>", "<integer>1</integer>", false},
        EqualityCase{"IntegerIsNotBoolean", "<integer>1</integer>", "<true/>", false},
        EqualityCase{"IntegersDiffer", "<integer>-1</integer>", "<integer>1</integer>", false},
        EqualityCase{"RealsDiffer", "<real>0.5</real>", "<real>0.25</real>", false},
        EqualityCase{"DataDiffers", "<data>AAEC</data>", "<data>AAED</data>", false},
        EqualityCase{"DatesDiffer", "<date>2019-03-04T05:06:07Z</date>", "<date>2019-03-04T05:06:08Z</date>",
                     false},
        EqualityCase{"EmptyArrayIsNotEmptyDict", "<array/>", "<dict/>", false},
        EqualityCase{"SameTree", "<array><dict><key>k</key><data>AAEC</data></dict><real>0.5</real></array>",
                     "<array><dict><key>k</key><data>AAEC</data></dict><real>0.5</real></array>", true}),
    [](const ::testing::TestParamInfo<EqualityCase>& param) { return std::string(param.param.name); });

// A view borrows from a named list only; one of a temporary would dangle.
template <typename T>
concept LendsAView = requires(T list) {
    // std::forward keeps the kind of value that T stands for: an lvalue for a reference to const,
    // an rvalue for PropertyList&&. The concept thus asks whether view() may be called on just
    // that kind.
    std::forward<T>(list).view();
};
// Checked by the compiler: if view() became callable on a temporary, this file would no longer
// build.
static_assert(LendsAView<const PropertyList&>);
static_assert(!LendsAView<PropertyList&&>);

TEST(PropertyListViewTest, ReadsInPlaceAndRemovesOnlyFromItsOwnList) {
    PropertyList dock = parsed(kDockXml);
    // A copy from before the changes, to compare with and to build the expected result from.
    const PropertyList before = dock;
    const PropertyList twin = dock;  // equal, but another list
    const std::optional<PropertyList::View> apps = dock.view().get("persistent-apps");
    ASSERT_TRUE(apps && apps->isArray());
    ASSERT_EQ(apps->size(), 3u);
    const std::optional<PropertyList::View> second = apps->at(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get("tile-data")->get("file-label")->stringValue(), "Tessarin 2019");
    // copy() turns the borrowed part into a value of its own, equal to what get() and at() give on
    // the list itself.
    EXPECT_EQ(second->copy(), *before.get("persistent-apps")->at(1));
    EXPECT_FALSE(apps->at(3));
    EXPECT_FALSE(dock.view().get("missing"));
    // Asking a string for a key gives nothing, the same as a missing key.
    EXPECT_FALSE(dock.view().get("owner")->get("x"));

    const std::optional<PropertyList::View> twinApps = twin.view().get("persistent-apps");
    PropertyList other = twin;
    // `other` holds the same content as `twin`, so a check by equality would let this through.
    // What counts is whether the view points into the very list that is asked to change.
    EXPECT_FALSE(other.removeAt(*twinApps, 1));                 // not a view into `other`
    EXPECT_FALSE(dock.removeAt(*twinApps, 1));                  // nor into `dock`
    EXPECT_FALSE(dock.removeAt(*dock.view().get("paths"), 3));  // past the end
    EXPECT_FALSE(dock.removeAt(*dock.view().get("owner"), 0));  // not an array
    // None of the four refused removals may have changed anything.
    EXPECT_EQ(dock, before);

    // The view was taken before the refused calls and still leads to the right array. It is not
    // used again after the removal.
    ASSERT_TRUE(dock.removeAt(*apps, 1));
    // The same edit made the long way, by copying the array out, changing it and setting it back,
    // gives the result to expect.
    PropertyList expected = before;
    PropertyList list = *before.get("persistent-apps");
    list.removeAt(1);
    expected.set("persistent-apps", list);
    EXPECT_EQ(dock, expected);
    EXPECT_EQ(twin, before);
}

TEST(PropertyListTest, BuildsValuesAndKeepsNegativeIntegers) {
    PropertyList list = PropertyList::makeArray();
    list.append(PropertyList::makeString("a"));
    list.append(PropertyList::makeString("Ä"));
    EXPECT_EQ(list.stringArray(), (std::vector<std::string>{"a", "Ä"}));
    // One member that is no string is enough for stringArray() to give nothing, not just the
    // strings among them.
    list.append(PropertyList::makeInteger(-42));
    EXPECT_FALSE(list.stringArray());
    // An empty array is an empty list of strings, which is different from no list at all.
    EXPECT_EQ(PropertyList::makeArray().stringArray(), std::vector<std::string>{});

    PropertyList dict = PropertyList::makeDictionary();
    dict.set("list", list);
    // Stores a copy of the dictionary as it was before this call. The inner one therefore has only
    // the key "list", and no circle comes about.
    dict.set("self", dict);
    EXPECT_EQ(dict.get("self")->keys(), std::vector<std::string>{"list"});
    dict.remove("self");
    EXPECT_EQ(dict.keys(), std::vector<std::string>{"list"});

    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        const std::optional<PropertyList> back = PropertyList::parse(dict.serialize(format));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back->get("list")->at(2), PropertyList::makeInteger(-42));
    }
    // The text itself is looked at because a reading back cannot tell how the number was written:
    // as an unsigned 64-bit number, -42 would appear as 18446744073709551574.
    EXPECT_NE(dict.serialize(PlistFormat::Xml).find("<integer>-42</integer>"), std::string::npos);
}

// The permission bits with set-user-id, set-group-id and sticky, without the file type that
// st_mode also holds. If stat() fails, the test is marked as failed and 0 comes back.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The names directly inside the folder, hidden ones included, so a temporary file left behind
// shows up. They are sorted because the iterator promises no order.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PropertyListWriteTest, KeepsTheModeOfTheFileItReplaces) {
    testsupport::TempDir dir;
    const std::string path = dir / "com.orvane.tessarin.plist";
    testsupport::writeFile(path, kDockXml);
    // An unusual mode, which a newly created file would hardly get by chance, so finding it again
    // means that it was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);

    ASSERT_TRUE(PropertyList::makeDictionary().writeFile(path, PlistFormat::Binary));
    EXPECT_EQ(modeOf(path), 0604u);
    EXPECT_EQ(PropertyList::readFile(path), PropertyList::makeDictionary());
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"com.orvane.tessarin.plist"});

    // The mask belongs to the whole process. It is put back before the assertion, which could
    // leave the test early and pass the changed mask on to later tests.
    const mode_t mask = umask(027);
    const bool written = PropertyList::makeDictionary().writeFile(dir / "new.plist", PlistFormat::Xml);
    umask(mask);
    ASSERT_TRUE(written);
    // A new file has no earlier mode to keep, so it follows the mask: 0666 without the bits of 027
    // is 0640.
    EXPECT_EQ(modeOf(dir / "new.plist"), 0640u);
}

// Each target makes the write fail even for root; whatever was there stays as it was and
// no temporary file is left behind.
TEST(PropertyListWriteTest, LeavesEverythingAsItWasWhenItCannotWrite) {
    testsupport::TempDir dir;
    // Names on the usual Linux file systems may have 255 bytes, so 250 fit, while a temporary name
    // that adds more than 5 does not.
    const std::string longName = std::string(250, 'p');  // room for the name, not for the temporary one
    testsupport::writeFile(dir / longName, kDockXml);
    testsupport::writeFile(dir / "folder/inside", "kept");
    const std::vector<std::string> before = entriesOf(dir.path());
    const PropertyList value = parsed(xmlDocument("<dict><key>new</key><true/></dict>"));

    // Root is not held back by permission bits, so each target fails by its shape: a parent that
    // does not exist, a folder in the file's place, a name too long to extend, and a path that
    // ends in a slash.
    for (const std::string& target :
         {dir / "missing/x.plist", dir / "folder", dir / longName, dir / "folder/"}) {
        EXPECT_FALSE(value.writeFile(target, PlistFormat::Xml)) << target;
        EXPECT_EQ(entriesOf(dir.path()), before) << target;
    }
    // A default-constructed value holds no list at all, unlike an empty dictionary, which can be
    // written. The target exists here, so the next check also shows that it was not emptied.
    EXPECT_FALSE(PropertyList().writeFile(dir / longName, PlistFormat::Binary)) << "nothing to write";
    EXPECT_EQ(testsupport::readFile(dir / longName), kDockXml);
    EXPECT_EQ(testsupport::readFile(dir / "folder/inside"), "kept");
    EXPECT_EQ(entriesOf(dir / "folder"), std::vector<std::string>{"inside"});
}

}  // namespace
