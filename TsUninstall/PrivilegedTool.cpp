/*
 * Runs system tools with administrator rights and reduces a run to a success flag and the lines
 * the tool printed. For work on a checked path, runPrivilegedOn turns the path into an open folder
 * and a rest relative to it, then hands both to runPrivilegedTool, which captures the output and
 * waits for the tool to end.
 */
#include "TsUninstall/PrivilegedTool.h"

#include <utility>

#include "platform/FolderAnchor.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Spawn.h"

namespace {

constexpr const char* kTestTool = "/usr/bin/test";

}  // namespace

bool AuthorizationExecuteWithPrivilegesAndWait(platform::AuthorizationRef const& authorization,
                                               const char* pathToTool, unsigned options,
                                               char* const* arguments, int workingFolderFd, int outputFd) {
    int waitStatus = -1;
    const platform::OSStatus status = platform::AuthorizationRunWithPrivileges(
        authorization, pathToTool, options, arguments, &waitStatus, workingFolderFd, outputFd, outputFd);
    // The launch status is tested first, since the wait status has a meaning only once the tool
    // was started.
    return status == platform::errAuthorizationSuccess &&
           platform::process::ExitStatus::fromWaitStatus(waitStatus).exitedWith(0);
}

ToolRun runPrivilegedTool(platform::AuthorizationRef* authorization, const char* tool,
                          const platform::ArgumentVector& arguments, int workingFolderFd) {
    ToolRun run;
    if (authorization == nullptr) {
        return run;
    }
    // Every tool of a step is one process, waited for: the capture's file serves the next.
    const platform::spawn::OutputCapture output(platform::spawn::OutputCapture::Writers::OneToolWaitedFor);
    run.succeeded =
        AuthorizationExecuteWithPrivilegesAndWait(*authorization, tool, platform::kAuthorizationFlagDefaults,
                                                  arguments.data(), workingFolderFd, output.fd());
    // Read after the tool has ended, so that its last lines are included. The lines are labelled
    // with the last part of the path: "test" for /usr/bin/test.
    run.said = output.log(platform::path::lastComponent(tool));
    return run;
}

std::optional<bool> runPrivilegedOn(platform::AuthorizationRef* authorization, const char* tool,
                                    std::vector<std::string> options, const std::string& realPath,
                                    std::string* why, std::optional<platform::FolderAnchor> anchor) {
    if (!anchor) {
        anchor = platform::anchorFor(realPath, why);
    }
    if (!anchor) {
        return std::nullopt;
    }
    if (anchor->gone) {
        return true;
    }
    // The "--" keeps a rest that starts with a dash from being read as an option: options {"-f"}
    // and rest "-x" become -f -- -x.
    options.push_back("--");
    options.push_back(anchor->rest);
    // The anchor is held by this function, so its folder stays open until the tool has ended. A
    // null authorization gives false here, not an absent result.
    return runPrivilegedTool(authorization, tool, platform::ArgumentVector(std::move(options)),
                             anchor->folder.get())
        .succeeded;
}

bool existsWithRights(const std::string& path, platform::AuthorizationRef* authorization) {
    // -e follows links and so misses a dangling one, which -L finds. False can also mean that the
    // tool could not be run.
    return runPrivilegedTool(authorization, kTestTool,
                             platform::ArgumentVector({"-e", path, "-o", "-L", path}))
        .succeeded;
}
