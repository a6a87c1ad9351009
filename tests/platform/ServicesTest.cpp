#include "platform/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/Alert.h"
#include "platform/Shell.h"

namespace {

using platform::ScopedServices;
using platform::services;

class SilentAlert final : public platform::Alert {
public:
    int runModal(const platform::AlertRequest& /*request*/) override {
        return platform::kAlertFirstButtonReturn;
    }
};

// The status of a line given to the shell runner in force: 7 << 8 from the real shell.
int shellStatus() {
    return platform::shell::system("exit 7");
}

// Each installer lays only what it sets over what is in force, and what it laid stays in
// force until it goes itself, whatever the order the others go in.
TEST(ServicesTest, ReplacementsStackAndGoWithTheirInstaller) {
    const std::shared_ptr<const platform::Services> before = services();
    EXPECT_EQ(before->procRoot, "/proc");
    EXPECT_EQ(shellStatus() >> 8, 7) << "the real shell runs the line";

    SilentAlert first;
    SilentAlert second;
    std::optional<ScopedServices> outer(platform::Services{.alert = &first, .procRoot = "/outer"});
    std::optional<ScopedServices> inner(
        platform::Services{.alert = &second, .shellRunner = [](const std::string&) { return 1; }});
    EXPECT_EQ(&platform::alert(), &second);
    EXPECT_EQ(services()->procRoot, "/outer") << "an empty member keeps what is in force";
    EXPECT_EQ(shellStatus(), 1);

    outer.reset();  // before the one installed after it
    EXPECT_EQ(&platform::alert(), &second);
    EXPECT_EQ(services()->procRoot, "/proc");
    EXPECT_EQ(shellStatus(), 1);

    inner.reset();
    EXPECT_EQ(&platform::alert(), before->alert);
    EXPECT_EQ(shellStatus() >> 8, 7);
    EXPECT_EQ(services()->credentialPrompt, before->credentialPrompt);
    EXPECT_EQ(services()->authorizationBackend, before->authorizationBackend);
    EXPECT_EQ(services()->mainBundle, before->mainBundle);
    EXPECT_FALSE(services()->waitHook);
}

// A value taken from services() is not changed under its holder by a later installer.
TEST(ServicesTest, AHeldValueStaysAsItWas) {
    const std::shared_ptr<const platform::Services> held = services();
    const ScopedServices table({.procRoot = "/elsewhere"});
    EXPECT_EQ(held->procRoot, "/proc");
    EXPECT_EQ(services()->procRoot, "/elsewhere");
}

}  // namespace
