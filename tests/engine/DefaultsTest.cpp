/*
 * Checks which preference file is removed for an app: the job reads CFBundleIdentifier from the
 * bundle's Info.plist and removes the file of that name in the home's Library/Preferences. The
 * fixture lays out that file together with decoys, which identifiers such as ".." or "a/b" would
 * reach if they were pasted into a path unchecked. One test goes through good, missing, malformed
 * and too deeply nested Info.plist files, another blocks the removal, and the last runs a whole
 * uninstall that keeps personal settings.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineFixture.h"
#include "RecordingAlert.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/AuthorizationBackend.h"
#include "platform/Services.h"
#include "support/BinaryPlistWriter.h"

namespace {

using enginetest::ProductFolder;
namespace fs = std::filesystem;

class DefaultsTest : public enginetest::JobTest {
protected:
    DefaultsTest() {
        testsupport::writeFile(domainFile("com.orvane.tessarin2019"), "defaults");
        // Files that a name which is not a single file name could reach.
        for (const std::string& decoy : decoys()) {
            testsupport::writeFile(decoy, "decoy");
        }
    }

    // Joins the name in without any check, which is what lets decoys() work out the paths that a
    // bad identifier would give.
    std::string domainFile(const std::string& domain) const {
        return m_folder.home() + "/Library/Preferences/" + domain + ".plist";
    }
    // The last path is where "../x" leads: Library/Preferences/../x.plist is Library/x.plist.
    std::vector<std::string> decoys() const {
        return {domainFile(""), domainFile(".."), domainFile("a/b"), m_folder.home() + "/Library/x.plist"};
    }
    void writeInfo(const std::string& body) const {
        testsupport::writeFile(m_folder.productBundle() + "/Contents/Info.plist",
                               enginetest::plistDocument(body));
    }

    platform::ScopedServices m_shell{{.shellRunner = [](const std::string&) { return 0; },
                                      .programRunner = [](const std::vector<std::string>&) { return 0; }}};
};

TEST_F(DefaultsTest, RemovesTheDomainTheProductBundleNamesAndNoOther) {
    struct Row {
        const char* name;
        std::optional<std::string> info;  // Info.plist body; absent: no such file
        // Three outcomes are told apart: a name, an empty text when there is no Info.plist, and no
        // value when the file is there but gives no usable identifier.
        std::optional<std::string> identifier;
        bool domainRemoved;
        bool wholeFile = false;  // `info` is the whole file
    };
    // The product's Info.plist with an entry nested so that the file is `depth` deep.
    const auto deepInfo = [](size_t depth, platform::PlistFormat format) {
        // The identifier is valid at every depth, so a row without a result can only fail because
        // of the nesting.
        platform::PropertyList info = platform::PropertyList::makeDictionary();
        info.set("CFBundleIdentifier", platform::PropertyList::makeString("com.orvane.tessarin2019"));
        return testsupport::withDeepBranch(info, depth, format);
    };
    // Taken from the reader's own constant, so the rows follow if it changes. The limit itself is
    // still accepted; one level more is refused in both formats.
    constexpr size_t kLimit = platform::PropertyList::kMaxDepth;
    const Row rows[] = {
        {"the product's identifier", enginetest::stringEntry("CFBundleIdentifier", "com.orvane.tessarin2019"),
         "com.orvane.tessarin2019", true},
        {"no Info.plist", std::nullopt, "", false},
        {"no identifier", enginetest::stringEntry("CFBundleVersion", "1"), std::nullopt, false},
        {"an identifier that is no text", "<key>CFBundleIdentifier</key><integer>7</integer>", std::nullopt,
         false},
        {"..", enginetest::stringEntry("CFBundleIdentifier", ".."), "..", false},
        {"a/b", enginetest::stringEntry("CFBundleIdentifier", "a/b"), "a/b", false},
        {"../x", enginetest::stringEntry("CFBundleIdentifier", "../x"), "../x", false},
        {"at the depth limit", deepInfo(kLimit, platform::PlistFormat::Binary), "com.orvane.tessarin2019",
         true, true},
        {"XML one level too deep", deepInfo(kLimit + 1, platform::PlistFormat::Xml), std::nullopt, false,
         true},
        {"binary one level too deep", deepInfo(kLimit + 1, platform::PlistFormat::Binary), std::nullopt,
         false, true},
        {"XML far too deep", deepInfo(200000, platform::PlistFormat::Xml), std::nullopt, false, true},
        {"binary far too deep", deepInfo(200000, platform::PlistFormat::Binary), std::nullopt, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written again for each row, since a row that removes the domain would leave the next one
        // nothing to check.
        testsupport::writeFile(domainFile("com.orvane.tessarin2019"), "defaults");
        if (row.info && row.wholeFile) {
            testsupport::writeFile(m_folder.productBundle() + "/Contents/Info.plist", *row.info);
        } else if (row.info) {
            writeInfo(*row.info);
        } else {
            fs::remove(m_folder.productBundle() + "/Contents/Info.plist");
        }
        TsUninstallImp job;
        testsupport::LogCapture log;
        EXPECT_EQ(job.bundleIdentifierForApp(m_folder.productBundle()), row.identifier);
        // True is also expected when nothing is removed: a missing or unusable identifier does not
        // count as a failure.
        EXPECT_TRUE(job.removeDefaultsForApp(m_folder.productBundle()));
        // Two calls, two equal lines: the path of the Info.plist is logged once for each, and
        // nothing else is.
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>(2, m_folder.productBundle() + "/Contents/Info.plist"));
        // Both sides are bool, so NE demands that the file exists exactly when the row says it is
        // not removed.
        EXPECT_NE(fs::exists(domainFile("com.orvane.tessarin2019")), row.domainRemoved);
        for (const std::string& decoy : decoys()) {
            EXPECT_EQ(testsupport::readFile(decoy), "decoy") << decoy;
        }
    }
}

// Root removes through any mode, so a folder stands where the domain file belongs.
TEST_F(DefaultsTest, ADomainThatCannotBeRemovedIsReported) {
    // The fixture's file has to go first, because a folder cannot be made where a file of that
    // name stands.
    fs::remove(domainFile("com.orvane.tessarin2019"));
    testsupport::makeDirectories(domainFile("com.orvane.tessarin2019"));
    TsUninstallImp job;
    EXPECT_FALSE(job.removeDefaultsForApp(m_folder.productBundle()));
    // The folder is empty, so a plain remove call would delete it; it has to be left in place.
    EXPECT_TRUE(fs::is_directory(domainFile("com.orvane.tessarin2019")));
}

TEST_F(DefaultsTest, KeepingPersonalSettingsStillRemovesTheDefaults) {
    TsUninstallImp job;
    platform::AuthorizationRef handle = nullptr;
    // Fatal, because the handle is used right after. The log capture starts later, so it holds
    // only lines of the job.
    ASSERT_EQ(TsUninstallUtility::getAuthorizationRefWithUserName(std::nullopt, std::nullopt, &handle), 0);
    testsupport::LogCapture log;
    job.UninstallTessarinApp(true, &handle);
    platform::AuthorizationFree(handle, platform::kAuthorizationFlagDefaults);
    EXPECT_FALSE(fs::exists(domainFile("com.orvane.tessarin2019")));
    EXPECT_TRUE(log.contains("App user defaults deleted"));
}

}  // namespace
