// Every service that can be replaced, in one place: the ports that the wizard or the
// terminal implements, the system services whose side effects a test must not have, and
// the folders that stand for the machine's own. A process starts with the real ones; the
// wizard's wiring and the tests' doubles are put in place the same way, with a
// ScopedServices for as long as it lives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Alert;
class AuthorizationBackend;
class Bundle;
class CredentialPrompt;

// One member per service. In a replacement, a member left empty keeps the service in force.
struct Services {
    // Modal messages (Alert.h). Real: written to stderr, the first button answered.
    Alert* alert = nullptr;
    // Asks for an administrator's name and password (CredentialPrompt.h). Real: the
    // terminal, with echo off.
    CredentialPrompt* credentialPrompt = nullptr;
    // Grants the administrator right and starts tools with it, for each handle created
    // (AuthorizationBackend.h). Real: root when the effective user is root, else sudo.
    std::shared_ptr<AuthorizationBackend> authorizationBackend = {};
    // Runs a command line with /bin/sh and gives its wait status (Shell.h). Real: system().
    std::function<int(const std::string& commandLine)> shellRunner = {};
    // Starts a program with its words, no shell between, and gives its wait status
    // (Shell.h). Real: shell::programRunner.
    std::function<int(const std::vector<std::string>& words)> programRunner = {};
    // Starts a program as programRunner does, but gives, at once, what waits for it and gives
    // its wait status (Shell.h). Real: shell::programStarter. A replacement that sets
    // programRunner and not this one starts through that runner, which runs the program
    // before the start returns: no program a replaced runner keeps from the machine gets
    // there by another way.
    std::function<std::function<int()>(const std::vector<std::string>& words)> programStarter = {};
    // Runs a command line with /bin/sh for at most a time, the wait handed to the wait
    // hook; its wait status, or absent when it was given up (Shell.h). Real:
    // shell::boundedSystemRunner.
    std::function<std::optional<int>(const std::string& commandLine, std::chrono::milliseconds limit)>
        boundedShellRunner = {};
    // Called again and again while a privileged command is waited for (WaitHook.h). Real:
    // none, so the wait blocks.
    std::function<void()> waitHook = {};
    // Takes each log message (Log.h). Real: a stamped line on stderr and the message to syslog.
    std::function<void(const std::string& message)> logSink = {};
    // The folder read as the kernel's process table (ProcessTable.h). Real: /proc.
    std::string procRoot = {};
    // The user the process acts as, and so the user its finalizer runs as (ProcessInfo.h).
    // Real: the effective user id.
    std::function<uint32_t()> effectiveUser = {};
    // The main bundle (Bundle.h). Real: the bundle that holds the running executable.
    std::shared_ptr<const Bundle> mainBundle = {};
    // Ends the application's run loop once the current handler returns
    // (ui::Application::terminate). Real: nothing, as no run loop runs until
    // ui::ApplicationMain installs the one that ends Qt's.
    std::function<void()> terminate = {};
};

// The services a process starts with; every member is set but the wait hook.
const Services& realServices();

// The services in force: the real ones with the replacements of every ScopedServices
// alive now laid over them, the one installed last on top. Every member is set but the
// wait hook, which is set only while one is installed. The value stays as it is while held,
// whatever is installed meanwhile.
std::shared_ptr<const Services> services();

// Puts the set members of `replacements` in force while it lives, over what is in force
// already; when it goes, what the others alive then install is in force again.
class ScopedServices {
public:
    explicit ScopedServices(Services replacements);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    uint64_t m_id;
};

}  // namespace platform
