/*
 * Plays the privileged side in memory: each request is appended to a public list before its
 * configured status is returned, so refused requests are recorded as well. A grant only marks the
 * session. A command ends in the configured failure with no child, in the real tool started
 * through the spawn helper, or in a forked child that plays a scripted output and ending. Reaping
 * that child is left to the caller.
 */
#include "support/TestAuthorizationBackend.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/FileDescriptor.h"
#include "platform/Spawn.h"

namespace testsupport {

using platform::AuthorizationFlags;
using platform::AuthorizationSession;
using platform::Credentials;
using platform::errAuthorizationInternal;
using platform::errAuthorizationSuccess;
using platform::OSStatus;

OSStatus TestAuthorizationBackend::grant(AuthorizationSession& session, std::optional<Credentials> offered,
                                         AuthorizationFlags flags) {
    Grant record;
    record.flags = flags;
    if (offered) {
        record.offered = OfferedCredentials{offered->userName, std::string(offered->password.view())};
    }
    grants.push_back(std::move(record));
    if (grantStatus == errAuthorizationSuccess) {
        session.granted = true;
    }
    return grantStatus;
}

// Only a "--" in the next-to-last place is resolved: with the folder "/a/b", {"-f", "--", "c"}
// becomes {"-f", "/a/b/c"}. The folder "/" is joined separately so that the result is "/c", not
// "//c".
std::vector<std::string> TestAuthorizationBackend::Command::absoluteArguments() const {
    std::vector<std::string> out = arguments;
    if (workingFolder.empty() || out.size() < 2 || out[out.size() - 2] != "--") {
        return out;
    }
    const std::string relative = out.back();
    out.pop_back();
    out.pop_back();
    out.push_back(workingFolder == "/" ? "/" + relative : workingFolder + "/" + relative);
    return out;
}

OSStatus TestAuthorizationBackend::execute(AuthorizationSession& /*session*/, const std::string& tool,
                                           const std::vector<std::string>& arguments, pid_t& pid,
                                           const platform::spawn::ChildSetup& setup) {
    std::string workingFolder;
    // The descriptor's link is resolved now, so the record keeps a path rather than a number; if
    // the link can't be read, the folder stays empty.
    if (setup.workingFolderFd >= 0) {
        std::error_code error;
        workingFolder =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(setup.workingFolderFd), error)
                .string();
    }
    commands.push_back(Command{tool, arguments, workingFolder});
    const int outputFd = setup.outputFd;
    if (executeStatus != errAuthorizationSuccess) {
        return executeStatus;
    }
    if (runTools) {
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return platform::spawn::start(tool, argv, std::nullopt, pid, setup);
    }
    // Decided here: the child may only make async-signal-safe calls.
    const int exitStatus = exitStatusFor ? exitStatusFor(commands.back()) : 0;
    const std::string output = outputFor ? outputFor(commands.back()) : std::string();
    const pid_t child = fork();
    if (child < 0) {
        return errAuthorizationInternal;
    }
    if (child == 0) {
        if (outputFd >= 0) {
            (void)platform::writeAll(outputFd, output);
        }
        // A status of -15 means death by signal 15. An ignored or blocked signal stays so across
        // fork, hence the default action and the unblocking before the kill.
        if (exitStatus < 0) {
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            (void)sigaction(-exitStatus, &defaultAction, nullptr);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, -exitStatus);
            (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
            (void)kill(getpid(), -exitStatus);
        }
        // _exit skips the exit handlers and stdio buffers copied from the test process. 127 is
        // reached only when the signal did not end the child.
        _exit(exitStatus < 0 ? 127 : exitStatus);
    }
    pid = child;
    return errAuthorizationSuccess;
}

}  // namespace testsupport
