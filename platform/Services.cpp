#include "platform/Services.h"

#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/Alert.h"
#include "platform/AuthorizationBackend.h"
#include "platform/Bundle.h"
#include "platform/CredentialPrompt.h"
#include "platform/Log.h"
#include "platform/Shell.h"

namespace platform {
namespace {

Services makeReal() {
    static TerminalAlert terminalAlert;
    static TerminalCredentialPrompt terminalPrompt;
    Services real;
    real.alert = &terminalAlert;
    real.credentialPrompt = &terminalPrompt;
    real.authorizationBackend = geteuid() == 0
                                    ? std::shared_ptr<AuthorizationBackend>(makeRootAuthorizationBackend())
                                    : std::shared_ptr<AuthorizationBackend>(makeSudoAuthorizationBackend());
    real.shellRunner = shell::systemRunner;
    real.programRunner = shell::programRunner;
    real.programStarter = shell::programStarter;
    real.boundedShellRunner = shell::boundedSystemRunner;
    real.logSink = writeToSystemLog;
    real.procRoot = "/proc";
    real.effectiveUser = [] { return static_cast<uint32_t>(geteuid()); };
    real.mainBundle = Bundle::ofRunningExecutable();
    real.terminate = [] {};
    return real;
}

// `replacement` takes the place of `into` when it is set (a non-null pointer or function,
// a non-empty string); for Services, member by member.
template <class T>
void replaceWhereSet(T& into, const T& replacement) {
    if (replacement) {
        into = replacement;
    }
}

void replaceWhereSet(std::string& into, const std::string& replacement) {
    if (!replacement.empty()) {
        into = replacement;
    }
}

void replaceWhereSet(Services& into, const Services& replacements) {
    replaceWhereSet(into.alert, replacements.alert);
    replaceWhereSet(into.credentialPrompt, replacements.credentialPrompt);
    replaceWhereSet(into.authorizationBackend, replacements.authorizationBackend);
    replaceWhereSet(into.shellRunner, replacements.shellRunner);
    replaceWhereSet(into.programRunner, replacements.programRunner);
    if (replacements.programRunner && !replacements.programStarter) {
        into.programStarter = [runner = replacements.programRunner](const std::vector<std::string>& words) {
            const int status = runner(words);
            return std::function<int()>([status] { return status; });
        };
    }
    replaceWhereSet(into.programStarter, replacements.programStarter);
    replaceWhereSet(into.boundedShellRunner, replacements.boundedShellRunner);
    replaceWhereSet(into.waitHook, replacements.waitHook);
    replaceWhereSet(into.logSink, replacements.logSink);
    replaceWhereSet(into.procRoot, replacements.procRoot);
    replaceWhereSet(into.effectiveUser, replacements.effectiveUser);
    replaceWhereSet(into.mainBundle, replacements.mainBundle);
    replaceWhereSet(into.terminate, replacements.terminate);
}

// Made once and never destroyed, so that a log line written while statics are torn down
// still finds its sink.
struct Installed {
    std::mutex mutex;
    uint64_t lastId = 0;
    std::vector<std::pair<uint64_t, Services>> replacements;  // in the order installed
    std::shared_ptr<const Services> inForce = std::make_shared<const Services>(realServices());

    // Called with the mutex held. Installers may go in any order; each one's replacements
    // stay in force until it goes itself.
    void recompute() {
        auto next = std::make_shared<Services>(realServices());
        for (const auto& [id, replacement] : replacements) {
            replaceWhereSet(*next, replacement);
        }
        inForce = std::move(next);
    }
};

Installed& installed() {
    static Installed* state = new Installed;
    return *state;
}

}  // namespace

const Services& realServices() {
    static const Services* real = new Services(makeReal());
    return *real;
}

std::shared_ptr<const Services> services() {
    Installed& state = installed();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.inForce;
}

ScopedServices::ScopedServices(Services replacements) {
    Installed& state = installed();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Ids grow and are not reused, so the destructor finds its own entry whatever its place in the
    // list by then.
    m_id = ++state.lastId;
    state.replacements.emplace_back(m_id, std::move(replacements));
    state.recompute();
}

ScopedServices::~ScopedServices() {
    // What goes is destroyed outside the lock: a double's destructor may log.
    std::vector<std::pair<uint64_t, Services>> gone;
    // Declared ahead of the inner block and so destroyed after the mutex is released; a destructor
    // that called services() under it would lock the same non-recursive mutex twice.
    std::shared_ptr<const Services> previous;
    {
        Installed& state = installed();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto it = state.replacements.begin(); it != state.replacements.end(); ++it) {
            if (it->first == m_id) {
                gone.push_back(std::move(*it));
                state.replacements.erase(it);
                break;
            }
        }
        // inForce is null from here until recompute sets it; no reader sees that, as services()
        // takes the same mutex.
        previous = std::move(state.inForce);
        state.recompute();
    }
}

}  // namespace platform
