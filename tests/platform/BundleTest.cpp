/*
 * Checks bundle lookups against a small application tree written to a temporary directory before
 * each test. The tests set the language variables where the outcome depends on them, then
 * construct a Bundle over the tree and compare its answers with the files written there. English
 * and German hold deliberately different content, so a result shows which localization was chosen
 * and whether another one was consulted.
 */
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include "support/BinaryPlistWriter.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ScopedEnv;

class BundleTest : public ::testing::Test {
protected:
    BundleTest() {
        testsupport::writeFile(m_bundle + "/Contents/Info.plist",
                               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                               "<key>CFBundleVersion</key><string>1.2.3</string>"
                               "<key>CFBundleExecutable</key><string>TsUninstall</string></dict></plist>");
        testsupport::writeFile(m_bundle + "/Contents/Resources/PathList.plist", "x");
        testsupport::writeFile(m_bundle + "/Contents/Resources/en.lproj/Localizable.strings",
                               "\"IDS_BTN_OK\" = \"OK\";\n\"IDS_ONLY_EN\" = \"English\";\n");
        testsupport::writeFile(m_bundle + "/Contents/Resources/de.lproj/Localizable.strings",
                               "\"IDS_BTN_OK\" = \"Gut\";\n");
        testsupport::writeFile(m_bundle + "/Contents/Resources/de.lproj/Only German.txt", "");
    }

    // Must stay declared before m_bundle, whose initializer uses it. Both are ready when the
    // constructor body runs.
    testsupport::TempDir m_temp;
    std::string m_bundle = m_temp / "U 2019.app";
};

TEST_F(BundleTest, ResourcesAndInformation) {
    ScopedEnv language("LANGUAGE", nullptr);
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", std::string("de_DE.UTF-8"));
    const platform::Bundle bundle(m_bundle);
    EXPECT_EQ(bundle.pathForResource("PathList", std::string("plist")),
              m_bundle + "/Contents/Resources/PathList.plist");
    EXPECT_EQ(bundle.pathForResource("PathList.plist", std::nullopt),
              m_bundle + "/Contents/Resources/PathList.plist");
    // This file exists only under de.lproj, so finding it depends on the German LANG set above;
    // the lookups before it hit the unlocalized Resources directory.
    EXPECT_EQ(bundle.pathForResource("Only German", std::string("txt")),
              m_bundle + "/Contents/Resources/de.lproj/Only German.txt");
    EXPECT_FALSE(bundle.pathForResource("Missing", std::string("plist")).has_value());
    EXPECT_EQ(bundle.infoString("CFBundleVersion"), "1.2.3");
    EXPECT_FALSE(bundle.infoString("CFBundleIconFile").has_value());
    // The fixture never creates this executable, so the path comes from CFBundleExecutable alone
    // and does not require the file to exist.
    EXPECT_EQ(bundle.executablePath(), m_bundle + "/Contents/MacOS/TsUninstall");
}

// An Info.plist nested deeper than the reader takes gives no information at all, and the
// bundle's resources are still found.
TEST_F(BundleTest, ADeepInfoPlistHoldsNothing) {
    platform::PropertyList info = platform::PropertyList::makeDictionary();
    info.set("CFBundleVersion", platform::PropertyList::makeString("1.2.3"));
    for (const platform::PlistFormat format : {platform::PlistFormat::Xml, platform::PlistFormat::Binary}) {
        testsupport::writeFile(m_bundle + "/Contents/Info.plist",
                               testsupport::withDeepBranch(info, 200000, format));
        // Constructed inside the loop, after the write, so each format is read from the file just
        // replaced.
        const platform::Bundle bundle(m_bundle);
        EXPECT_FALSE(bundle.infoString("CFBundleVersion").has_value());
        EXPECT_TRUE(bundle.pathForResource("PathList", std::string("plist")).has_value());
    }
}

TEST_F(BundleTest, LanguageFromTheEnvironment) {
    struct Row {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    // LANGUAGE is a list whose first match wins, so "de:en" gives "de" despite LANG en_US. LC_ALL
    // "C" overrides LANG de_DE and gives "en". French has no .lproj here and ends at "en", while
    // an empty LANGUAGE is passed over in favour of LANG.
    for (const Row& row : {Row{nullptr, nullptr, "de_DE.UTF-8", "de"}, Row{"de:en", nullptr, "en_US", "de"},
                           Row{nullptr, "C", "de_DE", "en"}, Row{nullptr, nullptr, "fr_FR.UTF-8", "en"},
                           Row{nullptr, nullptr, nullptr, "en"}, Row{"", nullptr, "de", "de"}}) {
        const auto set = [](const char* value) {
            return value ? std::optional<std::string>(value) : std::nullopt;
        };
        // These optionals must outlive the ScopedEnv constructor calls, which receive pointers
        // into them.
        const auto language = set(row.language), lcAll = set(row.lcAll), lang = set(row.lang);
        ScopedEnv a("LANGUAGE", language ? &*language : nullptr);
        ScopedEnv b("LC_ALL", lcAll ? &*lcAll : nullptr);
        ScopedEnv c("LC_MESSAGES", nullptr);
        ScopedEnv d("LANG", lang ? &*lang : nullptr);
        const platform::Bundle bundle(m_bundle);
        EXPECT_EQ(bundle.language(), row.expected) << (row.lang ? row.lang : "-");
    }
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKey) {
    ScopedEnv language("LANGUAGE", std::string("de"));
    const platform::Bundle bundle(m_bundle);
    EXPECT_EQ(bundle.localizedString("IDS_BTN_OK", "", std::nullopt), "Gut");
    // The key exists in the English table, yet German is selected and English is not searched. An
    // empty default yields the key itself; a non-empty one is returned instead.
    EXPECT_EQ(bundle.localizedString("IDS_ONLY_EN", "", std::nullopt), "IDS_ONLY_EN");
    EXPECT_EQ(bundle.localizedString("IDS_ONLY_EN", "fallback", std::nullopt), "fallback");
    // Naming a table that does not exist gives the key, even though Localizable has a translation
    // for it.
    EXPECT_EQ(bundle.localizedString("IDS_BTN_OK", "", std::string("Other")), "IDS_BTN_OK");
}

}  // namespace
