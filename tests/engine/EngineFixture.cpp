/*
 * Builds on disk the product installation that the engine tests work on, and makes its uninstaller
 * the main bundle. The constructor writes the uninstaller's Info.plist, strings and scripts, then
 * the home folder, the product's version and a usable path list, and registers the bundle last.
 * Tests change single parts afterwards through the path-list and version methods. The small
 * helpers at the top assemble the property lists as text.
 */
#include "EngineFixture.h"

#include <filesystem>

#include "platform/Bundle.h"

namespace enginetest {

std::string plistDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// Key and value go in as they are, without XML escaping, so a "&" or "<" in them would make the
// document unreadable.
std::string stringEntry(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><string>" + value + "</string>\n";
}

std::string arrayEntry(const std::string& key, const std::vector<std::string>& values) {
    std::string out = "<key>" + key + "</key><array>";
    for (const std::string& value : values) {
        out += "<string>" + value + "</string>";
    }
    return out + "</array>\n";
}

ProductFolder::ProductFolder() {
    m_productDirectory = m_temp / "Applications/Tessarin 2019";
    m_uninstallerBundle = m_productDirectory + "/Tessarin 2019 Uninstaller.app";
    m_productBundle = m_productDirectory + "/Tessarin 2019.app";
    testsupport::writeFile(m_uninstallerBundle + "/Contents/Info.plist",
                           plistDocument(stringEntry("CFBundleVersion", "1.0.0") +
                                         stringEntry("CFBundleExecutable", "TsUninstall")));
    testsupport::writeFile(m_uninstallerBundle + "/Contents/Resources/en.lproj/Localizable.strings",
                           "\"IDS_CRPTFL_MSG\" = \"The uninstaller is damaged.\";\n"
                           "\"IDS_BTN_OK\" = \"OK\";\n"
                           "\"IDS_TSINST_MGS\" = \"Tessarin 2019 is running.\";\n"
                           "\"IDS_TSINST_INF\" = \"Please quit it.\";\n");
    // The finalizer's scripts, as the installation ships them: only their owner may change them.
    for (const char* script : {"tsremwatch.sh", "bootstrap.sh"}) {
        const std::string path = m_uninstallerBundle + "/Contents/Resources/" + script;
        testsupport::writeFile(path, std::string("#!/bin/sh\n# ") + script + "\n");
        // Replaces the whole mode, so the result does not depend on the umask of the test run.
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }
    testsupport::makeDirectories(home());
    setProductVersion("19.4.2");
    writePathList(usablePathList());
    // Comes last because the bundle's folder has to be complete by then. The member is an optional
    // so that it can stay empty until the path is known.
    m_mainBundle.emplace(
        platform::Services{.mainBundle = std::make_shared<platform::Bundle>(m_uninstallerBundle)});
}

std::string ProductFolder::pathListPath() const {
    return m_uninstallerBundle + "/Contents/Resources/PathList.plist";
}

std::string ProductFolder::usablePathList() const {
    const std::string library = m_temp / "Library";
    // Every path lies inside the temporary folder, so a job that really deletes the listed items
    // harms nothing else. The inner dictionary holds REMOVE and REMOVE_IF_EMPTY; RECEIPT_LIST
    // stands beside REMOVE_LIST, not in it.
    return plistDocument(
        stringEntry("TESS_BUNDLE_DIR", m_productBundle) + "<key>REMOVE_LIST</key><dict>\n" +
        arrayEntry("FILES", {m_productBundle, library + "/Preferences/a.plist"}) +
        "<key>DIRECTORIES</key><dict>\n" + arrayEntry("REMOVE", {library + "/Caches/x"}) +
        arrayEntry("REMOVE_IF_EMPTY", {library + "/Application Support/Orvane/"}) + "</dict></dict>\n" +
        arrayEntry("RECEIPT_LIST", {"com.orvane.tessarin2019.app", "com.orvane.tessarin2019.support"}));
}

void ProductFolder::writePathList(const std::string& content) const {
    testsupport::writeFile(pathListPath(), content);
}

void ProductFolder::removePathList() const {
    std::filesystem::remove(pathListPath());
}

// With writeInfo false the Info.plist is deleted and the version ignored. With writeInfo true and
// no version, the file is written with its identifier but without CFBundleVersion.
void ProductFolder::setProductVersion(const std::optional<std::string>& version, bool writeInfo) const {
    const std::string info = m_productBundle + "/Contents/Info.plist";
    // Runs in both cases, so the product bundle exists as a folder even when it has no Info.plist.
    testsupport::makeDirectories(m_productBundle + "/Contents");
    if (!writeInfo) {
        std::filesystem::remove(info);
        return;
    }
    testsupport::writeFile(info, plistDocument(stringEntry("CFBundleIdentifier", "com.orvane.tessarin2019") +
                                               (version ? stringEntry("CFBundleVersion", *version) : "")));
}

// m_folder is declared first and is therefore ready when its paths are put into the environment.
JobTest::JobTest() : m_home("HOME", m_folder.home()), m_tmp("TMPDIR", m_folder.temp()) {}

}  // namespace enginetest
