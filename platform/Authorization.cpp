#include "platform/Authorization.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/AuthorizationBackend.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Services.h"

struct platform::AuthorizationOpaqueRef {
    std::shared_ptr<AuthorizationBackend> backend;
    AuthorizationSession session;
};

namespace platform {
namespace {

// Handles alive now. A call with a handle that was freed (or never made) is answered
// with errAuthorizationInvalidRef instead of touching freed memory.
std::mutex& handlesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<AuthorizationRef>& liveHandles() {
    static std::unordered_set<AuthorizationRef> handles;
    return handles;
}

bool isLive(AuthorizationRef authorization) {
    std::lock_guard<std::mutex> lock(handlesMutex());
    return authorization != nullptr && liveHandles().count(authorization) != 0;
}

// Only the administrator right is known; a set must name it and nothing else.
OSStatus checkRights(const AuthorizationRights* rights) {
    if (rights == nullptr || (rights->count > 0 && rights->items == nullptr)) {
        return errAuthorizationInvalidSet;
    }
    for (uint32_t i = 0; i < rights->count; ++i) {
        if (rights->items[i].name == nullptr) {
            return errAuthorizationInvalidSet;
        }
    }
    if (rights->count != 1 || std::strcmp(rights->items[0].name, kAuthorizationRightAdmin) != 0) {
        return errAuthorizationDenied;
    }
    return errAuthorizationSuccess;
}

struct CredentialItems {
    const AuthorizationItem* userName = nullptr;
    const AuthorizationItem* password = nullptr;
};

// The first "username" and "password" items of an environment; absent unless both are there.
std::optional<CredentialItems> credentialItems(const AuthorizationEnvironment* environment) {
    if (environment == nullptr || environment->items == nullptr) {
        return std::nullopt;
    }
    CredentialItems found;
    for (uint32_t i = 0; i < environment->count; ++i) {
        const AuthorizationItem& item = environment->items[i];
        if (item.name == nullptr || (item.value == nullptr && item.valueLength > 0)) {
            continue;
        }
        if (found.userName == nullptr && std::strcmp(item.name, kAuthorizationEnvironmentUsername) == 0) {
            found.userName = &item;
        } else if (found.password == nullptr &&
                   std::strcmp(item.name, kAuthorizationEnvironmentPassword) == 0) {
            found.password = &item;
        }
    }
    if (found.userName == nullptr || found.password == nullptr) {
        return std::nullopt;
    }
    return found;
}

std::string_view bytesOf(const AuthorizationItem& item) {
    return item.valueLength == 0 ? std::string_view()
                                 : std::string_view(static_cast<const char*>(item.value), item.valueLength);
}

}  // namespace

std::optional<Credentials> credentialsFromEnvironment(const AuthorizationEnvironment* environment) {
    const std::optional<CredentialItems> items = credentialItems(environment);
    if (!items) {
        return std::nullopt;
    }
    Credentials credentials;
    credentials.userName = std::string(bytesOf(*items->userName));
    credentials.password = SecureString(bytesOf(*items->password));
    return credentials;
}

bool passwordUsableAsGiven(std::string_view password) {
    // sudo reads the password as one line, so a line break would end it early and a
    // shorter password than the one given would be tried; a NUL ends it for any C string.
    constexpr std::string_view kCutters("\n\r\0", 3);
    if (password.find_first_of(kCutters) == std::string_view::npos) {
        return true;
    }
    log("The password holds a line break or a NUL character; administrator rights refused");
    return false;
}

PromptAnswer askForCredentials(const CredentialRequest& request) {
    PromptAnswer answer;
    answer.credentials = credentialPrompt().ask(request);
    if (answer.credentials && !passwordUsableAsGiven(answer.credentials->password.view())) {
        answer.credentials.reset();
        answer.refused = true;
    }
    return answer;
}

std::shared_ptr<AuthorizationBackend> authorizationBackend() {
    return services()->authorizationBackend;
}

OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization) {
    if (authorization == nullptr) {
        return errAuthorizationInvalidRef;
    }
    *authorization = nullptr;
    auto handle = std::make_unique<AuthorizationOpaqueRef>();
    handle->backend = authorizationBackend();
    if (!handle->backend) {
        return errAuthorizationInternal;
    }
    {
        std::lock_guard<std::mutex> lock(handlesMutex());
        liveHandles().insert(handle.get());
    }
    AuthorizationRef made = handle.release();
    // Rights asked for at creation are obtained at once when the flags say so.
    if (rights != nullptr && rights->count > 0 && (flags & kAuthorizationFlagExtendRights) != 0) {
        const OSStatus status = AuthorizationCopyRights(made, rights, environment, flags, nullptr);
        if (status != errAuthorizationSuccess) {
            AuthorizationFree(made, kAuthorizationFlagDefaults);
            return status;
        }
    }
    *authorization = made;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* environment, AuthorizationFlags flags,
                                 AuthorizationRights** authorizedRights) {
    if (!isLive(authorization)) {
        return errAuthorizationInvalidRef;
    }
    const OSStatus rightsStatus = checkRights(rights);
    if (rightsStatus != errAuthorizationSuccess) {
        return rightsStatus;
    }
    // Nothing here hands out a copy of the granted rights.
    if (authorizedRights != nullptr) {
        return errAuthorizationDenied;
    }
    // Offered credentials are read and checked here, once, so that no backend ever sees a
    // password that it could not use exactly as given.
    std::optional<Credentials> offered = credentialsFromEnvironment(environment);
    if (offered && !passwordUsableAsGiven(offered->password.view())) {
        return errAuthorizationDenied;
    }
    return authorization->backend->grant(authorization->session, std::move(offered), flags);
}

OSStatus AuthorizationSetCredentialRequest(AuthorizationRef authorization,
                                           std::function<CredentialRequest()> source) {
    if (!isLive(authorization)) {
        return errAuthorizationInvalidRef;
    }
    authorization->session.credentialRequest = std::move(source);
    return errAuthorizationSuccess;
}

namespace {

// Whether a tool may run through the handle at all: errAuthorizationSuccess, with the
// words in `argv`, when the handle holds the right and the tool is named by its full path.
OSStatus checkToolRun(AuthorizationRef authorization, const char* pathToTool, char* const* arguments,
                      std::vector<std::string>& argv) {
    if (!isLive(authorization)) {
        return errAuthorizationInvalidRef;
    }
    if (!authorization->session.granted) {
        return errAuthorizationDenied;
    }
    if (pathToTool == nullptr || pathToTool[0] != '/') {
        log("Refusing to run a tool without an absolute path: %@",
            {pathToTool != nullptr ? pathToTool : "(none)"});
        return errAuthorizationToolExecuteFailure;
    }
    for (char* const* argument = arguments; argument != nullptr && *argument != nullptr; ++argument) {
        argv.emplace_back(*argument);
    }
    return errAuthorizationSuccess;
}

}  // namespace

OSStatus AuthorizationBackend::run(AuthorizationSession& session, const std::string& tool,
                                   const std::vector<std::string>& arguments, int& waitStatus,
                                   const spawn::ChildSetup& setup) {
    // SIGCHLD has its default disposition while the tool is waited for.
    const process::DefaultChildSignal defaultChildSignal;
    pid_t pid = -1;
    const OSStatus status = execute(session, tool, arguments, pid, setup);
    if (status != errAuthorizationSuccess) {
        return status;
    }
    const std::optional<int> ended = process::waitFor(pid).waitStatus();
    if (!ended) {
        return errAuthorizationInternal;
    }
    waitStatus = *ended;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationRunWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                        AuthorizationFlags /*options*/, char* const* arguments,
                                        int* waitStatus, int workingFolderFd, int outputFd, int errorFd) {
    std::vector<std::string> argv;
    const OSStatus checked = checkToolRun(authorization, pathToTool, arguments, argv);
    if (checked != errAuthorizationSuccess) {
        return checked;
    }
    if (waitStatus == nullptr) {
        return errAuthorizationInvalidSet;
    }
    const spawn::ChildSetup setup{
        .outputFd = outputFd, .errorFd = errorFd, .workingFolderFd = workingFolderFd};
    return authorization->backend->run(authorization->session, pathToTool, argv, *waitStatus, setup);
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags /*options*/, char* const* arguments,
                                            FILE** communicationsPipe, pid_t* childPid, int workingFolderFd,
                                            int outputAndErrorsFd) {
    std::vector<std::string> argv;
    const OSStatus checked = checkToolRun(authorization, pathToTool, arguments, argv);
    if (checked != errAuthorizationSuccess) {
        return checked;
    }
    // With a pipe asked for, the tool's standard output comes back through it; its
    // standard input is never ours to write (a password may travel there to sudo).
    UniqueFd writeEnd;
    FILE* stream = nullptr;
    if (communicationsPipe != nullptr) {
        *communicationsPipe = nullptr;
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return errAuthorizationInternal;
        }
        UniqueFd readEnd(ends[0]);
        writeEnd.reset(ends[1]);
        stream = fdopen(readEnd.get(), "r");
        if (stream == nullptr) {
            return errAuthorizationInternal;
        }
        (void)readEnd.release();  // the stream owns it now
    }
    pid_t pid = -1;
    spawn::ChildSetup setup;
    setup.outputFd = communicationsPipe != nullptr ? writeEnd.get() : outputAndErrorsFd;
    setup.errorFd = outputAndErrorsFd;
    setup.workingFolderFd = workingFolderFd;
    const OSStatus status =
        authorization->backend->execute(authorization->session, pathToTool, argv, pid, setup);
    writeEnd.reset();  // the tool holds its own copy: the read end sees the end when it ends
    if (stream != nullptr) {
        if (status == errAuthorizationSuccess) {
            *communicationsPipe = stream;
        } else {
            std::fclose(stream);
        }
    }
    if (status == errAuthorizationSuccess && childPid != nullptr) {
        *childPid = pid;
    }
    return status;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags) {
    {
        std::lock_guard<std::mutex> lock(handlesMutex());
        if (authorization == nullptr || liveHandles().erase(authorization) == 0) {
            return errAuthorizationInvalidRef;
        }
    }
    std::unique_ptr<AuthorizationOpaqueRef> handle(authorization);
    if ((flags & kAuthorizationFlagDestroyRights) != 0 && handle->session.granted) {
        handle->backend->destroyRights(handle->session);
    }
    // The password's locked buffer is wiped as it goes.
    handle->session.credentials.reset();
    handle->session = AuthorizationSession{};
    return errAuthorizationSuccess;
}

}  // namespace platform
