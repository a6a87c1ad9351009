/*
 * Checks what TsPathList makes of a path-list file, usable or broken in a chosen way. A table row
 * builds the file's text once its test has a ProductFolder, the list is loaded from that file, and
 * the error message, the log lines and the presence of each part are compared. Loading gives an
 * object even for an unusable list: the message says why, and parts obtained before the failure
 * remain. The other tests cover the order and spelling of the entries and the encodings a list may
 * come in.
 */
#include "TsUninstall/TsPathList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "EngineFixture.h"
#include "support/BinaryPlistWriter.h"

namespace {

using enginetest::arrayEntry;
using enginetest::plistDocument;
using enginetest::ProductFolder;
using enginetest::stringEntry;

// The flags show how far loading came: an unreadable file leaves all four false, a missing install
// folder or a refused bundle leaves the first two true, and a fault in the remove or receipt lists
// still leaves all four true.
struct Expected {
    // Empty: usable. "@" stands for the path-list path (also the bundle value of the rows
    // that name it), "#" for the install directory, "%" for the test's folder.
    std::string errorMessage;
    std::vector<std::string> logLines;
    // Each tells whether a value is present, not whether it is good: NoInstallDirectory expects
    // installDirectory although that folder does not exist. The flag lists covers removePaths,
    // removeIfEmptyPaths and receipts, which are expected to be present or absent together.
    bool rootNode, installDirectory, tessBundleDirectory, lists;
};

struct PathListCase {
    // Becomes part of the test's name, so it must be unique and keep to characters that GoogleTest
    // allows there, such as letters and digits.
    const char* name;
    // A function, because the paths it writes are unknown until the test has made its folder.
    std::function<std::string(const ProductFolder&)> content;  // absent file when it returns "<none>"
    std::function<std::string(const ProductFolder&)> installDirectory;
    Expected expected;
};

// The second argument is a whole DIRECTORIES entry, as directoriesDict builds it, or empty to
// leave that key out.
std::string removeList(const std::string& files, const std::string& directories) {
    return "<key>REMOVE_LIST</key><dict>" + files + directories + "</dict>\n";
}

std::string directoriesDict(const std::string& body) {
    return "<key>DIRECTORIES</key><dict>" + body + "</dict>";
}

const std::string kReceipts = arrayEntry("RECEIPT_LIST", {"com.orvane.a"});
const std::string kIfEmpty = arrayEntry("REMOVE_IF_EMPTY", {"/x/"});
const std::string kRemove = arrayEntry("REMOVE", {"/y"});
const std::string kFiles = arrayEntry("FILES", {"/z"});
const char* kListError = "Can't get the removeIfEmpty,removePath or receipt list";

std::string bundleEntry(const ProductFolder& f) {
    return stringEntry("TESS_BUNDLE_DIR", f.productBundle());
}
std::string folderOf(const ProductFolder& f) {
    return f.productDirectory();
}

// The usable list with one more entry nested so that the file is `depth` deep.
std::function<std::string(const ProductFolder&)> deepList(size_t depth, platform::PlistFormat format) {
    return [=](const ProductFolder& f) {
        return testsupport::withDeepBranch(*platform::PropertyList::parse(f.usablePathList()), depth, format);
    };
}

// The usable list with `bundle` as its product bundle directory.
std::function<std::string(const ProductFolder&)> bundleAt(
    std::function<std::string(const ProductFolder&)> bundle) {
    return [=](const ProductFolder& f) {
        std::string list = f.usablePathList();
        const std::string written = "<string>" + f.productBundle() + "</string>";
        // The bundle must stand in the list exactly as productBundle() gives it: if find had no
        // match, replace would throw std::out_of_range. The first occurrence alone is changed.
        return list.replace(list.find(written), written.size(), "<string>" + bundle(f) + "</string>");
    };
}

// Taken from the reader itself, so the rows on either side of the limit move along when it
// changes.
constexpr size_t kDepthLimit = platform::PropertyList::kMaxDepth;
// Has to stand above kCases, which copies it while the globals are initialized in file order.
const Expected kUnreadable{"Error reading the file: @", {}, false, false, false, false};

// The number of log lines matters: NoRemoveList expects its line twice and NoDirectories once,
// while NoReceipts and EntryNotAString expect the error with no line at all. For depth, the limit
// itself is still usable; one level more gives the same error as 200000 levels, in XML and in
// binary.
const PathListCase kCases[] = {
    {"Usable",
     [](const ProductFolder& f) { return f.usablePathList(); },
     folderOf,
     {"", {}, true, true, true, true}},
    {"NoFile",
     [](const ProductFolder&) { return std::string("<none>"); },
     folderOf,
     {"Error reading the file: @", {"Can't find the file: @"}, false, false, false, false}},
    {"ArrayRoot",
     [](const ProductFolder&) {
         return std::string("<plist version=\"1.0\"><array><string>a</string></array></plist>");
     },
     folderOf,
     {"Error reading the file: @", {}, false, false, false, false}},
    {"NotAPropertyList",
     [](const ProductFolder&) { return std::string("TESS_BUNDLE_DIR = /x;\n"); },
     folderOf,
     {"Error reading the file: @", {}, false, false, false, false}},
    {"Empty",
     [](const ProductFolder&) { return std::string(); },
     folderOf,
     {"Error reading the file: @", {}, false, false, false, false}},
    {"Truncated",
     [](const ProductFolder& f) { return f.usablePathList().substr(0, 200); },
     folderOf,
     {"Error reading the file: @", {}, false, false, false, false}},
    {"NoInstallDirectory",
     [](const ProductFolder& f) { return f.usablePathList(); },
     [](const ProductFolder& f) { return f.temp() + "/Nowhere"; },
     {"Can't find the #", {}, true, true, false, false}},
    {"NoBundleKey",
     [](const ProductFolder&) { return plistDocument(removeList(kFiles, "") + kReceipts); },
     folderOf,
     {"Can't get the tessBundle directory",
      {"Error reading key TESS_BUNDLE_DIR from the file"},
      true,
      true,
      false,
      false}},
    {"BundleKeyNotAString",
     [](const ProductFolder&) { return plistDocument("<key>TESS_BUNDLE_DIR</key><integer>3</integer>"); },
     folderOf,
     {"Can't get the tessBundle directory",
      {"Error reading key TESS_BUNDLE_DIR from the file"},
      true,
      true,
      false,
      false}},
    {"BundleIsAFile",
     [](const ProductFolder& f) { return plistDocument(stringEntry("TESS_BUNDLE_DIR", f.pathListPath())); },
     folderOf,
     {"Can't get the tessBundle directory",
      {"Can't find the product bundle path: @"},
      true,
      true,
      false,
      false}},
    {"NoDirectories",
     [](const ProductFolder& f) {
         return plistDocument(bundleEntry(f) + removeList(kFiles, "") + kReceipts);
     },
     folderOf,
     {kListError, {"Can't read the key DIRECTORIES from the part list file"}, true, true, true, true}},
    {"NoRemoveList",
     [](const ProductFolder& f) { return plistDocument(bundleEntry(f) + kReceipts); },
     folderOf,
     {kListError,
      {"Can't read the key REMOVE_LIST from the part list file",
       "Can't read the key REMOVE_LIST from the part list file"},
      true,
      true,
      true,
      true}},
    {"RemoveListNotADictionary",
     [](const ProductFolder& f) {
         // A value of the wrong type is reported like a missing key, with the same two lines.
         return plistDocument(bundleEntry(f) + arrayEntry("REMOVE_LIST", {"/a"}) + kReceipts);
     },
     folderOf,
     {kListError,
      {"Can't read the key REMOVE_LIST from the part list file",
       "Can't read the key REMOVE_LIST from the part list file"},
      true,
      true,
      true,
      true}},
    {"NoReceipts",
     [](const ProductFolder& f) {
         return plistDocument(bundleEntry(f) + removeList(kFiles, directoriesDict(kIfEmpty)));
     },
     folderOf,
     {kListError, {}, true, true, true, true}},
    {"EntryNotAString",
     [](const ProductFolder& f) {
         // One integer among the strings makes the whole list unusable; it is not skipped.
         return plistDocument(bundleEntry(f) + removeList(kFiles, directoriesDict(kIfEmpty)) +
                              "<key>RECEIPT_LIST</key><array><string>a</string><integer>1</integer></array>");
     },
     folderOf,
     {kListError, {}, true, true, true, true}},
    {"AtTheDepthLimit",
     deepList(kDepthLimit, platform::PlistFormat::Binary),
     folderOf,
     {"", {}, true, true, true, true}},
    {"XmlOneLevelTooDeep", deepList(kDepthLimit + 1, platform::PlistFormat::Xml), folderOf, kUnreadable},
    {"BinaryOneLevelTooDeep", deepList(kDepthLimit + 1, platform::PlistFormat::Binary), folderOf,
     kUnreadable},
    {"XmlFarTooDeep", deepList(200000, platform::PlistFormat::Xml), folderOf, kUnreadable},
    {"BinaryFarTooDeep", deepList(200000, platform::PlistFormat::Binary), folderOf, kUnreadable},
    // A product bundle directory that nothing of ours may remove is no product's.
    {"BundleIsTheRootFolder",
     bundleAt([](const ProductFolder&) { return std::string("/"); }),
     folderOf,
     {"Can't get the tessBundle directory",
      {"Error:The product bundle path / is refused: the root folder"},
      true,
      true,
      false,
      false}},
    {"BundleIsATopLevelFolder",
     bundleAt([](const ProductFolder&) { return std::string("/tmp/."); }),
     folderOf,
     {"Can't get the tessBundle directory",
      {"Error:The product bundle path /tmp/. is refused: a top-level folder"},
      true,
      true,
      false,
      false}},
    {"BundleIsASystemTree",
     bundleAt([](const ProductFolder&) { return std::string("/usr/lib"); }),
     folderOf,
     {"Can't get the tessBundle directory",
      {"Error:The product bundle path /usr/lib is refused: inside a system folder"},
      true,
      true,
      false,
      false}},
    {"BundleLeadsToTheRootFolder",
     bundleAt([](const ProductFolder& f) {
         // The link is made while the content is built, so it exists before the list is loaded.
         // Its own path looks like any folder in the test's folder; it is refused for where it
         // leads.
         std::filesystem::create_directory_symlink("/", f.temp() + "/root");
         return f.temp() + "/root";
     }),
     folderOf,
     {"Can't get the tessBundle directory",
      {"Error:The product bundle path %/root is refused: it leads to /, the root folder"},
      true,
      true,
      false,
      false}},
};

class TsPathListTable : public ::testing::TestWithParam<PathListCase> {};

// Each loop runs until its mark is gone, so an inserted path must not contain the mark it
// replaces, or the loop would not end. Later loops also search what earlier ones put in. "%/root"
// becomes the test's folder followed by "/root".
std::string fill(std::string text, const ProductFolder& f, const std::string& installDirectory) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, f.pathListPath());
    }
    for (size_t at; (at = text.find('#')) != std::string::npos;) {
        text.replace(at, 1, installDirectory);
    }
    for (size_t at; (at = text.find('%')) != std::string::npos;) {
        text.replace(at, 1, f.temp());
    }
    return text;
}

TEST_P(TsPathListTable, ReportsWhyAListIsUnusable) {
    const PathListCase& row = GetParam();
    ProductFolder folder;
    // Called before loading, since building the content may also create the link that the list
    // names.
    const std::string content = row.content(folder);
    // A marker of its own for no file, because an empty string already means an empty file, as in
    // the row Empty.
    if (content == "<none>") {
        folder.removePathList();
    } else {
        folder.writePathList(content);
    }
    const std::string installDirectory = row.installDirectory(folder);

    testsupport::LogCapture log;
    const auto list = TsPathList::pathListWithPathListPath(folder.pathListPath(), installDirectory);
    ASSERT_NE(list, nullptr);

    const Expected& expected = row.expected;
    if (expected.errorMessage.empty()) {
        // The message is dereferenced only when the check has failed, which is just when there is
        // one.
        EXPECT_FALSE(list->errorMessage().has_value()) << *list->errorMessage();
    } else {
        EXPECT_EQ(list->errorMessage().value_or("<absent>"),
                  fill(expected.errorMessage, folder, installDirectory));
    }
    std::vector<std::string> expectedLines;
    for (const std::string& line : expected.logLines) {
        expectedLines.push_back(fill(line, folder, installDirectory));
    }
    EXPECT_EQ(log.lines(), expectedLines);
    EXPECT_EQ(list->rootNode().has_value(), expected.rootNode);
    EXPECT_EQ(list->installDirectory().has_value(), expected.installDirectory);
    EXPECT_EQ(list->tessBundleDirectory().has_value(), expected.tessBundleDirectory);
    EXPECT_EQ(list->removePaths().has_value(), expected.lists);
    EXPECT_EQ(list->removeIfEmptyPaths().has_value(), expected.lists);
    EXPECT_EQ(list->receipts().has_value(), expected.lists);
}

INSTANTIATE_TEST_SUITE_P(PathLists, TsPathListTable, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TsPathListTest, KeepsFileOrderAndStandardizesOnlyRemoveIfEmpty) {
    ProductFolder folder;
    // Leaves the bundle and enters it again, so it names the same existing folder in another
    // spelling: the list stays usable, and any tidying of the stored value would show.
    const std::string bundleWithSlash = folder.productBundle() + "/../Tessarin 2019.app/";
    folder.writePathList(plistDocument(
        stringEntry("TESS_BUNDLE_DIR", bundleWithSlash) +
        removeList(
            arrayEntry("FILES", {"/b/", "/a", "/b/"}),
            directoriesDict(arrayEntry("REMOVE", {"/c//d/", "~/e"}) +
                            arrayEntry("REMOVE_IF_EMPTY", {"/Library/Orvane/", "/Library//Orvane/./x/.."}))) +
        arrayEntry("RECEIPT_LIST", {"r.2", "r.1"})));

    const auto list = TsPathList::pathListWithPathListPath(folder.pathListPath(), folder.productDirectory());
    ASSERT_FALSE(list->errorMessage().has_value()) << *list->errorMessage();
    EXPECT_EQ(list->tessBundleDirectory(), bundleWithSlash);  // kept exactly as written
    // FILES come before REMOVE, and the repeated "/b/", the double slash and the "~" all stay as
    // written.
    EXPECT_EQ(list->removePaths(), (std::vector<std::string>{"/b/", "/a", "/b/", "/c//d/", "~/e"}));
    // "/Library//Orvane/./x/.." loses the double slash and the ".", and "x/.." cancels out, which
    // leaves "/Library/Orvane". Both entries then read the same, and both stay.
    EXPECT_EQ(list->removeIfEmptyPaths(), (std::vector<std::string>{"/Library/Orvane", "/Library/Orvane"}));
    EXPECT_EQ(list->receipts(), (std::vector<std::string>{"r.2", "r.1"}));
}

TEST(TsPathListTest, ReadsByteOrderMarkedXmlAndBinaryLists) {
    ProductFolder folder;
    // EF BB BF is the UTF-8 byte order mark, which must not make the XML unreadable.
    folder.writePathList("\xEF\xBB\xBF" + folder.usablePathList());
    const auto list = TsPathList::pathListWithPathListPath(folder.pathListPath(), folder.productDirectory());
    EXPECT_FALSE(list->errorMessage().has_value());

    const auto parsed = platform::PropertyList::readFile(folder.pathListPath());
    ASSERT_TRUE(parsed.has_value());
    // Overwrites the same file with the same content in binary form, so the two lists should
    // differ in nothing. The first was loaded before this and serves as the measure.
    ASSERT_TRUE(parsed->writeFile(folder.pathListPath(), platform::PlistFormat::Binary));
    const auto binary =
        TsPathList::pathListWithPathListPath(folder.pathListPath(), folder.productDirectory());
    EXPECT_FALSE(binary->errorMessage().has_value());
    EXPECT_EQ(binary->removePaths(), list->removePaths());
}

}  // namespace
