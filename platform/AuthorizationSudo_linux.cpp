// The invoking user's own credentials, checked and used by sudo. The password only ever
// reaches sudo on its standard input; sudo reads exactly one line there, so a tool started
// after it finds the pipe at its end.
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/AuthorizationBackend.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PrivilegedHelper.h"
#include "platform/PrivilegedHelperProtocol.h"
#include "platform/Process.h"
#include "platform/Spawn.h"

namespace platform {
namespace {

// Refused passwords and wrong user names use up an attempt just as a password that sudo rejects
// does.
constexpr int kPromptAttempts = 3;

// Absent rather than empty when no name is found, so that grant stops before it compares anything
// with an empty name.
std::optional<std::string> invokingUserName() {
    std::string name = FileManager::userName();
    return name.empty() ? std::nullopt : std::optional<std::string>(std::move(name));
}

// The password as sudo reads it: one line.
SecureString passwordLine(const SecureString& password) {
    // Works on a copy: the caller's password stays without the newline, so grantWith can send it
    // twice and still store it afterwards.
    SecureString line = password.copy();
    line.append("\n");
    return line;
}

class SudoAuthorizationBackend final : public AuthorizationBackend {
public:
    SudoAuthorizationBackend(std::string sudoPath, std::string helperPath)
        : m_sudo(std::move(sudoPath)), m_helper(std::move(helperPath)) {}

    OSStatus grant(AuthorizationSession& session, std::optional<Credentials> offered,
                   AuthorizationFlags flags) override {
        const std::optional<std::string> invoking = invokingUserName();
        if (!invoking) {
            log("Cannot find the name of the user running the uninstaller; administrator rights refused");
            return errAuthorizationDenied;
        }
        if (offered) {
            if (!sameUser(offered->userName, *invoking)) {
                return errAuthorizationDenied;
            }
            return grantWith(session, std::move(*offered));
        }
        if ((flags & kAuthorizationFlagInteractionAllowed) == 0) {
            return errAuthorizationInteractionNotAllowed;
        }
        if (!haveSudo()) {
            return errAuthorizationDenied;
        }
        CredentialRequest request =
            session.credentialRequest ? session.credentialRequest() : CredentialRequest{};
        request.defaultUserName = *invoking;
        OSStatus status = errAuthorizationDenied;
        for (int attempt = 0; attempt < kPromptAttempts; ++attempt) {
            request.previousAttemptFailed = attempt > 0;
            PromptAnswer answer = askForCredentials(request);
            if (answer.refused) {
                status = errAuthorizationDenied;
                continue;
            }
            if (!answer.credentials) {
                return errAuthorizationCanceled;
            }
            if (!sameUser(answer.credentials->userName, *invoking)) {
                status = errAuthorizationDenied;
                continue;
            }
            status = grantWith(session, std::move(*answer.credentials));
            if (status != errAuthorizationDenied) {
                return status;
            }
        }
        return status;
    }

    OSStatus execute(AuthorizationSession& session, const std::string& tool,
                     const std::vector<std::string>& arguments, pid_t& pid,
                     const spawn::ChildSetup& setup) override {
        std::vector<std::string> argv{m_sudo};
        // sudo hands its standard output on to the tool.
        if (session.hasTicket) {
            // With -n sudo fails instead of asking when the ticket no longer holds. The "--" ends
            // sudo's own options, so that the tool and its arguments are not read as such.
            argv.insert(argv.end(), {"-n", "--", tool});
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return spawn::start(m_sudo, argv, std::nullopt, pid, setup);
        }
        // A session that was not granted has neither a ticket nor credentials and ends here.
        if (!session.credentials) {
            return errAuthorizationDenied;
        }
        // With -k sudo ignores any ticket and so does read the password line. If it used a ticket
        // instead, the line would stay in the pipe and the tool would get the password as its
        // input.
        argv.insert(argv.end(), {"-k", "-S", "-p", "", "--", tool});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const SecureString line = passwordLine(session.credentials->password);
        return spawn::start(m_sudo, argv, line.view(), pid, setup);
    }

    // A tool of the helper's table runs through the helper, which sudo starts once for the
    // handle; any other tool, or every tool where the helper cannot serve, through sudo itself.
    OSStatus run(AuthorizationSession& session, const std::string& tool,
                 const std::vector<std::string>& arguments, int& waitStatus,
                 const spawn::ChildSetup& setup) override {
        if (privilegedhelper::isTool(tool)) {
            if (PrivilegedHelperConnection* helper = helperFor(session)) {
                if (const std::optional<OSStatus> status = helper->run(tool, arguments, setup, waitStatus)) {
                    return *status;
                }
            }
        }
        return AuthorizationBackend::run(session, tool, arguments, waitStatus, setup);
    }

    // Without a ticket the grant left nothing outside the session. A plain -k drops the ticket and
    // needs no password, hence the null.
    void destroyRights(AuthorizationSession& session) override {
        if (session.hasTicket) {
            (void)run({m_sudo, "-k"}, nullptr);
        }
    }

private:
    // Compared before the password goes anywhere: sudo by default checks it against the invoking
    // user's account, whichever name was typed.
    bool sameUser(const std::string& given, const std::string& invoking) const {
        if (given == invoking) {
            return true;
        }
        log("sudo can only authenticate the invoking user (%@), not %@; administrator rights refused",
            {invoking, given});
        return false;
    }

    // The handle's helper, started at the first call; none, said once in the log, where it
    // cannot serve: without a ticket sudo would read the password from the helper's channel.
    PrivilegedHelperConnection* helperFor(AuthorizationSession& session) const {
        if (!session.privilegedHelperTried) {
            session.privilegedHelperTried = true;
            std::string why = "sudo keeps no ticket";
            if (session.hasTicket) {
                session.privilegedHelper = PrivilegedHelperConnection::start(m_sudo, helperPath(), &why);
            }
            if (!session.privilegedHelper) {
                log("Privileged commands start sudo one by one: %@", {why});
            }
        }
        PrivilegedHelperConnection* helper = session.privilegedHelper.get();
        return helper != nullptr && helper->usable() ? helper : nullptr;
    }

    std::string helperPath() const {
        if (!m_helper.empty()) {
            return m_helper;
        }
        return path::appendingComponent(path::deletingLastComponent(Bundle::mainBundle().executablePath()),
                                        privilegedhelper::kHelperName);
    }

    bool haveSudo() const {
        if (access(m_sudo.c_str(), X_OK) == 0) {
            return true;
        }
        log("%@ is missing; administrator rights cannot be obtained", {m_sudo});
        return false;
    }

    // Runs sudo to its end; its exit status, or -1 when it did not exit normally. What sudo
    // says ("Sorry, try again.") becomes log lines, never text on our streams.
    int run(const std::vector<std::string>& argv, const SecureString* password) const {
        pid_t pid = -1;
        OSStatus started;
        // One capture takes both streams of sudo. It has to outlive the child, because its text is
        // logged only after the wait.
        const spawn::OutputCapture output;
        const spawn::ChildSetup setup{.outputFd = output.fd(), .errorFd = output.fd()};
        if (password != nullptr) {
            const SecureString line = passwordLine(*password);
            started = spawn::start(m_sudo, argv, line.view(), pid, setup);
        } else {
            started = spawn::start(m_sudo, argv, std::nullopt, pid, setup);
        }
        // Exit codes are never negative, so -1 stays distinct from them; callers compare with 0
        // and treat a failed start like a refusal.
        if (started != errAuthorizationSuccess) {
            return -1;
        }
        const process::ExitStatus status = process::waitFor(pid);
        (void)output.log("sudo");
        return status.kind() == process::ExitStatus::Kind::Exited ? status.code() : -1;
    }

    // Runs sudo up to three times: the first checks the password with tickets ignored, which also
    // means that it makes none; the second may make one; the third finds out whether it did. The
    // second result can be ignored because the third run settles the question.
    OSStatus grantWith(AuthorizationSession& session, Credentials credentials) const {
        if (!haveSudo()) {
            return errAuthorizationDenied;
        }
        // A ticket left by an earlier sudo must not stand in for the password.
        if (run({m_sudo, "-k", "-S", "-p", "", "-v"}, &credentials.password) != 0) {
            log("sudo did not accept the password of %@", {credentials.userName});
            return errAuthorizationDenied;
        }
        (void)run({m_sudo, "-S", "-p", "", "-v"}, &credentials.password);
        session.granted = true;
        // With -n and no password, status 0 means that a ticket is in force, so the password need
        // not be kept.
        if (run({m_sudo, "-n", "-v"}, nullptr) == 0) {
            session.hasTicket = true;
            session.credentials.reset();
        } else {
            // No ticket (timestamp_timeout=0, say): every tool gets the password again.
            session.hasTicket = false;
            session.credentials = std::move(credentials);
        }
        return errAuthorizationSuccess;
    }

    std::string m_sudo;
    std::string m_helper;
};

}  // namespace

std::unique_ptr<AuthorizationBackend> makeSudoAuthorizationBackend(const std::string& sudoPath,
                                                                   const std::string& helperPath) {
    return std::make_unique<SudoAuthorizationBackend>(sudoPath, helperPath);
}

}  // namespace platform
