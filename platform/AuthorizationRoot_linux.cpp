// The process already is root: the right is granted as asked and tools start directly.
#include "platform/AuthorizationBackend.h"
#include "platform/Spawn.h"

namespace platform {
namespace {

class RootAuthorizationBackend final : public AuthorizationBackend {
public:
    OSStatus grant(AuthorizationSession& session, std::optional<Credentials> /*offered*/,
                   AuthorizationFlags /*flags*/) override {
        session.granted = true;
        return errAuthorizationSuccess;
    }

    OSStatus execute(AuthorizationSession& /*session*/, const std::string& tool,
                     const std::vector<std::string>& arguments, pid_t& pid,
                     const spawn::ChildSetup& setup) override {
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return spawn::start(tool, argv, std::nullopt, pid, setup);
    }
};

}  // namespace

std::unique_ptr<AuthorizationBackend> makeRootAuthorizationBackend() {
    return std::make_unique<RootAuthorizationBackend>();
}

}  // namespace platform
