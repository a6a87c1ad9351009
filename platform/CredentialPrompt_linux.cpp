#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CredentialPrompt.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/SecretLine.h"
#include "platform/Services.h"

namespace platform {
namespace {

// What a signal that arrives while echo is off needs to put the terminal back.
int g_ttyFd = -1;
termios g_savedTermios{};
volatile sig_atomic_t g_caughtSignal = 0;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void restoreTerminalOnSignal(int signal) {
    if (g_ttyFd >= 0) {
        (void)tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
    }
    g_caughtSignal = signal;
}

// The prompt's texts are best-effort: a terminal that takes no more still gets asked.
void writeText(int fd, std::string_view text) {
    (void)writeAll(fd, text);
}

// One line of the terminal, whole: absent at the end of input before a line feed, or
// when a signal broke the read.
std::optional<SecureString> readTerminalLine(int fd) {
    SecretLine line = readSecretLine(fd, kNoSecretLineLimit, [] { return g_caughtSignal == 0; });
    if (line.ending != SecretLine::Ending::LineFeed) {
        return std::nullopt;
    }
    return std::move(line.text);
}

// Turns echo off for its life; the terminal is restored on every way out, and a signal
// that ends the read is passed on to the previous handler once the terminal is back.
class EchoOff {
public:
    explicit EchoOff(int fd) : m_fd(fd) {
        if (tcgetattr(fd, &g_savedTermios) != 0) {
            return;
        }
        g_caughtSignal = 0;
        g_ttyFd = fd;
        struct sigaction action {};
        action.sa_handler = restoreTerminalOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the read must end
        for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
            (void)sigaction(kRestoringSignals[i], &action, &m_previous[i]);
        }
        termios quiet = g_savedTermios;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ECHONL;
        m_active = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }

    ~EchoOff() {
        if (g_ttyFd < 0) {
            return;
        }
        (void)tcsetattr(m_fd, TCSAFLUSH, &g_savedTermios);
        g_ttyFd = -1;
        for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
            (void)sigaction(kRestoringSignals[i], &m_previous[i], nullptr);
        }
        if (g_caughtSignal != 0) {
            (void)raise(g_caughtSignal);
        }
    }

    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return m_active; }

private:
    int m_fd;
    bool m_active = false;
    struct sigaction m_previous[std::size(kRestoringSignals)]{};
};

}  // namespace

std::optional<Credentials> TerminalCredentialPrompt::ask(const CredentialRequest& request) {
    const UniqueFd tty(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!tty.valid()) {
        // Where a window may be opened, the dialog asks instead of this prompt.
        log("Administrator rights could not be asked for: there is neither a terminal nor a display");
        return std::nullopt;
    }
    if (request.previousAttemptFailed) {
        writeText(tty.get(), "Sorry, try again.\n");
    }
    writeText(tty.get(), request.programName + " needs an administrator's name and password.\n");

    writeText(tty.get(), "User name [" + request.defaultUserName + "]: ");
    const std::optional<SecureString> userName = readTerminalLine(tty.get());
    if (!userName) {
        writeText(tty.get(), "\n");
        return std::nullopt;
    }
    Credentials credentials;
    credentials.userName = userName->empty() ? request.defaultUserName : std::string(userName->view());

    writeText(tty.get(), "Password: ");
    std::optional<SecureString> password;
    {
        EchoOff echoOff(tty.get());
        if (!echoOff.active()) {
            return std::nullopt;  // never read a password that would show on the screen
        }
        password = readTerminalLine(tty.get());
    }
    if (!password) {
        writeText(tty.get(), "\n");
        return std::nullopt;
    }
    credentials.password = std::move(*password);
    return credentials;
}

CredentialPrompt& credentialPrompt() {
    return *services()->credentialPrompt;
}

}  // namespace platform
