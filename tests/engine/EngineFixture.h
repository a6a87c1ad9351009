// A product folder in a temporary directory for engine tests: the uninstaller bundle
// (made the main bundle) with its path list and strings, and the product's own bundle.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "RecordingAlert.h"
#include "platform/Services.h"
#include "support/TestAuthorizationBackend.h"
#include "support/TestSupport.h"

namespace enginetest {

// Wraps `body` (the inner part of a <dict>) into a property-list document.
std::string plistDocument(const std::string& body);
// "<key>K</key><string>V</string>"-style helpers for readable fixtures.
std::string stringEntry(const std::string& key, const std::string& value);
std::string arrayEntry(const std::string& key, const std::vector<std::string>& values);

class ProductFolder {
public:
    ProductFolder();

    const std::string& productDirectory() const { return m_productDirectory; }
    const std::string& uninstallerBundle() const { return m_uninstallerBundle; }
    const std::string& productBundle() const { return m_productBundle; }
    std::string pathListPath() const;
    std::string home() const { return m_temp / "home"; }
    std::string temp() const { return m_temp.path(); }

    // A usable path list naming files inside the folder.
    std::string usablePathList() const;
    void writePathList(const std::string& content) const;
    void removePathList() const;
    // Writes the product bundle's Info.plist with this version (absent: no Info.plist).
    void setProductVersion(const std::optional<std::string>& version, bool writeInfo = true) const;

private:
    testsupport::TempDir m_temp;
    std::string m_productDirectory;
    std::string m_uninstallerBundle;
    std::string m_productBundle;
    std::optional<platform::ScopedServices> m_mainBundle;
};

// A test of a whole job: the product folder, HOME and TMPDIR inside it, a recording
// authorization backend and alert, and (the main bundle being new) no product version
// remembered from earlier tests.
class JobTest : public ::testing::Test {
protected:
    JobTest();

    ProductFolder m_folder;
    testsupport::ScopedEnv m_home;
    testsupport::ScopedEnv m_tmp;
    std::shared_ptr<testsupport::TestAuthorizationBackend> m_backend =
        std::make_shared<testsupport::TestAuthorizationBackend>();
    RecordingAlert m_alert;
    // No program a job starts directly (killall, the finalizer) reaches the machine.
    platform::ScopedServices m_services{{.alert = &m_alert,
                                         .authorizationBackend = m_backend,
                                         .programRunner = [](const std::vector<std::string>&) { return 0; }}};
};

}  // namespace enginetest
