/*
 * Exercises the authorization layer from its C-style calls down to real child processes. The first
 * tests install a recording backend and follow credentials from the environment items through
 * AuthorizationCopyRights to a grant, and commands from a granted handle to the backend. The spawn
 * tests start real tools to see which input, environment, descriptors and signals a child gets.
 * The sudo tests replace sudo with a shell script that logs its arguments and input, so a ticket,
 * a kept password and the long-running helper can be told apart by that record. Started children
 * have to be waited for by the test, mostly through outcome().
 */
#include "platform/Authorization.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/AuthorizationBackend.h"
#include "platform/CredentialPrompt.h"
#include "platform/FileDescriptor.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/Spawn.h"
#include "support/TestAuthorizationBackend.h"
#include "support/TestSupport.h"

namespace {

using namespace platform;
using testsupport::TestAuthorizationBackend;

// The right has a name and no value. Both objects are global because the rights set holds a plain
// pointer to the item, which must stay alive during each call.
AuthorizationItem adminRight{kAuthorizationRightAdmin, 0, nullptr, 0};
AuthorizationRights adminRights{1, &adminRight};

// The item borrows the bytes of `value`, so the string must outlive each use of it. The length
// comes from size(), which carries an embedded NUL along, and the cast is there because the
// structure's value pointer is not const.
AuthorizationItem item(const char* name, const std::string& value, uint32_t flags = 0) {
    return AuthorizationItem{name, value.size(), const_cast<char*>(value.data()), flags};
}

// Waits for the child and gives its exit status, or 1000 + the signal that ended it.
int outcome(pid_t pid) {
    int status = 0;
    // A failed or interrupted wait gives -1, which cannot be mistaken for an exit status (0 to
    // 255) or for a signal (1000 and up).
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // The wait asks for no stopped children, so one that did not exit was ended by a signal:
    // SIGKILL, for example, gives 1009.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool anyLineContains(const testsupport::LogCapture& log, const std::string& text) {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Looks up the real user id, not the effective one, since that is the user sudo authenticates. An
// id without a password-file entry gives "root".
std::string invokingUser() {
    std::string name = "root";
    if (const passwd* entry = getpwuid(getuid())) {
        name = entry->pw_name;
    }
    return name;
}

class AuthorizationTest : public ::testing::Test {
protected:
    // Shared, so that the test can set statuses and read the records while the installed services
    // use the same object. It is declared before `installed`, whose initializer needs it.
    std::shared_ptr<TestAuthorizationBackend> backend = std::make_shared<TestAuthorizationBackend>();
    ScopedServices installed{{.authorizationBackend = backend}};

    // Creates a handle and then obtains the administrator right on it, which adds one entry to
    // backend->grants. The caller frees the handle. EXPECT is used because gtest's ASSERT macros
    // do not work in a function that returns a value.
    AuthorizationRef grantedHandle() {
        AuthorizationRef handle = nullptr;
        EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &handle), 0);
        EXPECT_EQ(
            AuthorizationCopyRights(handle, &adminRights, nullptr, kAuthorizationFlagExtendRights, nullptr),
            0);
        return handle;
    }
};

// Follows one handle through its whole life: create, obtain rights with credentials, run three
// tools, free. Creating it without rights must not contact the backend; the grant happens in
// AuthorizationCopyRights.
TEST_F(AuthorizationTest, HandleCarriesCredentialsAndCommandsToTheBackend) {
    const std::string user = "J\xC3\xBCrgen";  // "Jürgen": 7 bytes
    const std::string password;                // present, and empty
    AuthorizationItem items[] = {item(kAuthorizationEnvironmentUsername, user),
                                 item(kAuthorizationEnvironmentPassword, password, 1)};
    AuthorizationEnvironment environment{2, items};
    const AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                     kAuthorizationFlagPreAuthorize;
    // Gives rm the status 4 and other tools 0, so the statuses read below show that each pid
    // belongs to its own command.
    backend->exitStatusFor = [](const TestAuthorizationBackend::Command& command) {
        return command.tool == "/bin/rm" ? 4 : 0;
    };

    AuthorizationRef handle = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &handle), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(backend->grants.empty());
    ASSERT_EQ(AuthorizationCopyRights(handle, &adminRights, &environment, flags, nullptr), 0);

    ASSERT_EQ(backend->grants.size(), 1u);
    const TestAuthorizationBackend::Grant& grant = backend->grants[0];
    EXPECT_EQ(grant.flags, flags);
    // The backend gets the items read by their lengths (an item's flags do not matter).
    ASSERT_TRUE(grant.offered.has_value());
    EXPECT_EQ(grant.offered->userName, user);
    EXPECT_EQ(grant.offered->userName.size(), 7u);
    EXPECT_EQ(grant.offered->password, password);

    // The list ends with a null pointer and leaves out the tool's own name, which travels as a
    // separate parameter.
    const char* arguments[] = {"-rf", "/Applications/Tessarin 2019", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/rm", 0, const_cast<char* const*>(arguments),
                                                 nullptr, &pid),
              0);
    // Besides checking the status, this reaps the child; otherwise it would stay behind as a
    // zombie.
    EXPECT_EQ(outcome(pid), 4);
    // A list that holds just the terminator and, further down, a null list are both accepted for a
    // tool without arguments.
    const char* none[] = {nullptr};
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/usr/sbin/pkgutil", 0,
                                                 const_cast<char* const*>(none), nullptr, &pid),
              0);
    EXPECT_EQ(outcome(pid), 0);
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/chmod", 0, nullptr, nullptr, &pid), 0);
    EXPECT_EQ(outcome(pid), 0);

    ASSERT_EQ(backend->commands.size(), 3u);
    EXPECT_EQ(backend->commands[0].tool, "/bin/rm");
    EXPECT_EQ(backend->commands[0].arguments,
              (std::vector<std::string>{"-rf", "/Applications/Tessarin 2019"}));
    EXPECT_EQ(backend->commands[1].tool, "/usr/sbin/pkgutil");
    EXPECT_TRUE(backend->commands[1].arguments.empty());
    EXPECT_EQ(backend->commands[2].tool, "/bin/chmod");
    EXPECT_EQ(AuthorizationFree(handle, kAuthorizationFlagDestroyRights), 0);
}

// The backend's own status codes must come back unchanged from granting and from starting a tool.
// One handle is used throughout, which also shows that it can be granted after an earlier
// cancellation.
TEST_F(AuthorizationTest, StatusesOfTheBackendReachTheCaller) {
    backend->grantStatus = errAuthorizationCanceled;
    AuthorizationRef handle = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &handle), 0);
    EXPECT_EQ(
        AuthorizationCopyRights(handle, &adminRights, nullptr, kAuthorizationFlagInteractionAllowed, nullptr),
        errAuthorizationCanceled);
    EXPECT_FALSE(backend->grants[0].offered.has_value());
    // A refused grant leaves nothing to run with.
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/rm", 0, nullptr, nullptr, nullptr),
              errAuthorizationDenied);

    backend->grantStatus = errAuthorizationSuccess;
    ASSERT_EQ(
        AuthorizationCopyRights(handle, &adminRights, nullptr, kAuthorizationFlagInteractionAllowed, nullptr),
        0);
    backend->executeStatus = errAuthorizationToolExecuteFailure;
    // A recognizable number: a start that fails must leave the caller's pid as it was.
    pid_t pid = 12345;
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/rm", 0, nullptr, nullptr, &pid),
              errAuthorizationToolExecuteFailure);
    EXPECT_EQ(pid, 12345);
    // Two commands were attempted but one is recorded. The first was turned away for lack of a
    // grant before the backend saw it; the second reached the backend, which then failed it.
    EXPECT_EQ(backend->commands.size(), 1u);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

// Passing rights to AuthorizationCreate does both steps in one call. If the grant is refused, the
// handle stays null, so the caller has nothing to free.
TEST_F(AuthorizationTest, CreateWithRightsObtainsThemAtOnce) {
    AuthorizationRef handle = nullptr;
    ASSERT_EQ(AuthorizationCreate(&adminRights, nullptr, kAuthorizationFlagExtendRights, &handle), 0);
    EXPECT_EQ(backend->grants.size(), 1u);
    pid_t pid = -1;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/true", 0, nullptr, nullptr, &pid), 0);
    EXPECT_EQ(outcome(pid), 0);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);

    backend->grantStatus = errAuthorizationDenied;
    handle = nullptr;
    EXPECT_EQ(AuthorizationCreate(&adminRights, nullptr, kAuthorizationFlagExtendRights, &handle),
              errAuthorizationDenied);
    EXPECT_EQ(handle, nullptr);
}

// One set of rights to ask for and the status it should give. `nullSet` passes no set at all,
// which differs from an empty set: the first is invalid, the second is merely denied.
struct RightsCase {
    const char* label;
    std::vector<const char*> names;  // the rights asked for
    bool nullSet;
    bool askForCopy;  // a non-null authorizedRights
    OSStatus expected;
};

class AuthorizationRightsTest : public AuthorizationTest, public ::testing::WithParamInterface<RightsCase> {};

// The set is judged before the backend is involved, so a refused one leaves no grant recorded. The
// copy pointer must stay null even where a copy was asked for, as that request is denied too.
TEST_P(AuthorizationRightsTest, OnlyTheAdministratorRightAloneIsGranted) {
    const RightsCase& c = GetParam();
    std::vector<AuthorizationItem> items;
    for (const char* name : c.names) {
        items.push_back(AuthorizationItem{name, 0, nullptr, 0});
    }
    // An empty vector's data pointer need not be null, so the empty set is spelled out as count 0
    // with a null pointer.
    AuthorizationRights rights{static_cast<uint32_t>(items.size()), items.empty() ? nullptr : items.data()};
    AuthorizationRights* copy = nullptr;
    AuthorizationRef handle = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &handle), 0);

    EXPECT_EQ(AuthorizationCopyRights(handle, c.nullSet ? nullptr : &rights, nullptr,
                                      kAuthorizationFlagExtendRights, c.askForCopy ? &copy : nullptr),
              c.expected);
    EXPECT_EQ(backend->grants.size(), c.expected == 0 ? 1u : 0u);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

// The name has to match in full, which is why "system.privilege" fails, and one extra right spoils
// the whole set: no part of it is granted. A null name is an invalid set and not a denial.
INSTANTIATE_TEST_SUITE_P(
    AuthorizationSets, AuthorizationRightsTest,
    ::testing::Values(
        RightsCase{"admin", {"system.privilege.admin"}, false, false, 0},
        RightsCase{"otherRight", {"system.privilege.taskport"}, false, false, errAuthorizationDenied},
        RightsCase{"prefixOnly", {"system.privilege"}, false, false, errAuthorizationDenied},
        RightsCase{"adminAndMore",
                   {"system.privilege.admin", "system.preferences"},
                   false,
                   false,
                   errAuthorizationDenied},
        RightsCase{"noRight", {}, false, false, errAuthorizationDenied},
        RightsCase{"nullName", {nullptr}, false, false, errAuthorizationInvalidSet},
        RightsCase{"nullSet", {}, true, false, errAuthorizationInvalidSet},
        RightsCase{"copyAskedFor", {"system.privilege.admin"}, false, true, errAuthorizationDenied}),
    [](const ::testing::TestParamInfo<RightsCase>& param) { return param.param.label; });

// Three handles cover the states that count: never granted, granted, and granted then freed. The
// first is denied, and the freed one is invalid in the same way as a null one.
TEST_F(AuthorizationTest, ExecuteRefusesWhatItCannotRunSafely) {
    AuthorizationRef ungranted = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ungranted), 0);
    AuthorizationRef granted = grantedHandle();
    AuthorizationRef freed = grantedHandle();
    ASSERT_EQ(AuthorizationFree(freed, 0), 0);

    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ungranted, "/bin/rm", 0, nullptr, nullptr, nullptr),
              errAuthorizationDenied);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(nullptr, "/bin/rm", 0, nullptr, nullptr, nullptr),
              errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(freed, "/bin/rm", 0, nullptr, nullptr, nullptr),
              errAuthorizationInvalidRef);
    // The tool must be given by its absolute path; "rm" is refused even on a granted handle, so no
    // search path decides what runs with privileges.
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(granted, "rm", 0, nullptr, nullptr, nullptr),
              errAuthorizationToolExecuteFailure);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(granted, nullptr, 0, nullptr, nullptr, nullptr),
              errAuthorizationToolExecuteFailure);
    // All five calls above were refused before reaching the backend, so it recorded no command.
    EXPECT_TRUE(backend->commands.empty());

    EXPECT_EQ(AuthorizationCopyRights(freed, &adminRights, nullptr, 0, nullptr), errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationFree(freed, 0), errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationFree(nullptr, 0), errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, 0, nullptr), errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationFree(ungranted, 0), 0);
    EXPECT_EQ(AuthorizationFree(granted, 0), 0);
}

// AuthorizationRunWithPrivileges starts a tool and waits for it itself. What it returns tells
// whether the tool ran; how the tool ended is in the wait status, so a tool that exits with 7
// still gives 0 here.
TEST_F(AuthorizationTest, RunWaitsForTheToolAndGivesItsWaitStatus) {
    AuthorizationRef handle = grantedHandle();
    // The test child ends as its first argument says: "7" exits with 7, and a negative number such
    // as "-9" makes it die of signal 9.
    backend->exitStatusFor = [](const TestAuthorizationBackend::Command& command) {
        return std::stoi(command.arguments[0]);
    };
    int waits = 0;
    const ScopedServices hook({.waitHook = [&waits] { ++waits; }});
    testsupport::TempDir dir;
    // The working folder is passed as an open descriptor, not as a path. O_PATH is enough to name
    // it, and the recorded command shows the path that it stands for.
    const UniqueFd folder(open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const auto& [argument, exited, code] :
         std::vector<std::tuple<const char*, bool, int>>{{"0", true, 0}, {"7", true, 7}, {"-9", false, 9}}) {
        const char* arguments[] = {argument, nullptr};
        int waitStatus = -1;
        ASSERT_EQ(AuthorizationRunWithPrivileges(handle, "/bin/rm", 0, const_cast<char* const*>(arguments),
                                                 &waitStatus, folder.get()),
                  0);
        // The raw wait status has to be taken apart first: WEXITSTATUS means something just for a
        // child that exited, WTERMSIG for one that a signal ended.
        EXPECT_EQ(WIFEXITED(waitStatus), exited) << argument;
        EXPECT_EQ(exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus), code) << argument;
    }
    ASSERT_EQ(backend->commands.size(), 3u);
    EXPECT_EQ(backend->commands[0].workingFolder, dir.path());

    int waitStatus = -1;
    AuthorizationRef ungranted = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ungranted), 0);
    EXPECT_EQ(AuthorizationRunWithPrivileges(ungranted, "/bin/rm", 0, nullptr, &waitStatus),
              errAuthorizationDenied);
    EXPECT_EQ(AuthorizationRunWithPrivileges(handle, "rm", 0, nullptr, &waitStatus),
              errAuthorizationToolExecuteFailure);
    EXPECT_EQ(AuthorizationRunWithPrivileges(handle, "/bin/rm", 0, nullptr, nullptr),
              errAuthorizationInvalidSet);
    backend->executeStatus = errAuthorizationInternal;
    EXPECT_EQ(AuthorizationRunWithPrivileges(handle, "/bin/rm", 0, nullptr, &waitStatus),
              errAuthorizationInternal);
    // Three runs from the loop plus the one that failed inside the backend. The missing grant, the
    // relative tool name and the missing place for the wait status were each turned away earlier.
    EXPECT_EQ(backend->commands.size(), 4u);
    EXPECT_EQ(AuthorizationFree(ungranted, 0), 0);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

// Checks the recording backend's own children, since other tests rely on them to exit or die as
// told. With outcome() adding 1000 for a signal, "-15" has to come back as 1015.
TEST_F(AuthorizationTest, TestChildrenExitOrDieAsTold) {
    AuthorizationRef handle = grantedHandle();
    backend->exitStatusFor = [](const TestAuthorizationBackend::Command& command) {
        // A command without arguments exits with 0; reading arguments[0] there would go past the
        // end of an empty list.
        return command.arguments.empty() ? 0 : std::stoi(command.arguments[0]);
    };
    for (const auto& [argument, expected] :
         std::vector<std::pair<const char*, int>>{{"0", 0}, {"7", 7}, {"-9", 1009}, {"-15", 1015}}) {
        const char* arguments[] = {argument, nullptr};
        pid_t pid = -1;
        ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/rm", 0,
                                                     const_cast<char* const*>(arguments), nullptr, &pid),
                  0);
        EXPECT_EQ(outcome(pid), expected) << argument;
    }

    // From here on the backend runs the real tool. The 5 must come from the shell, as the function
    // above could not turn "-c" into a number.
    backend->runTools = true;
    const char* arguments[] = {"-c", "exit 5", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/sh", 0, const_cast<char* const*>(arguments),
                                                 nullptr, &pid),
              0);
    EXPECT_EQ(outcome(pid), 5);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

// Counts the entries of /proc/self/fd. The descriptor that the listing itself opens is counted
// each time, so two counts can be compared although each is one too high.
size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

// Everything the tool writes, read through the pipe to its end, and how the tool ended.
std::pair<std::string, int> drain(FILE* pipe, pid_t pid) {
    std::string output;
    char buffer[256];
    size_t got = 0;
    // Reading by count keeps NUL bytes, which a line or C-string read would lose. A short read
    // goes on; just 0, at the end or on an error, stops the loop.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    // The pipe is read to its end and closed before the wait. Waiting first could hang: a tool
    // that fills the pipe blocks until someone reads.
    std::fclose(pipe);
    return {output, outcome(pid)};
}

TEST_F(AuthorizationTest, TheToolsOutputComesBackThroughThePipe) {
    AuthorizationRef handle = grantedHandle();
    // The length is given because the literal holds a NUL; without it the string would end after
    // "one". 3 + 1 + 9 + 1 makes 14 bytes.
    const std::string bytes("one\0two words\n", 14);
    backend->outputFor = [&](const TestAuthorizationBackend::Command& command) {
        return command.tool == "/usr/bin/realpath" ? bytes : std::string("wrong");
    };
    backend->exitStatusFor = [](const TestAuthorizationBackend::Command&) { return 3; };
    const char* arguments[] = {"-z", "--", "/a", nullptr};
    FILE* pipe = nullptr;
    pid_t pid = -1;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/usr/bin/realpath", 0,
                                                 const_cast<char* const*>(arguments), &pipe, &pid),
              0);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(drain(pipe, pid), std::make_pair(bytes, 3));
    ASSERT_EQ(backend->commands.size(), 1u);
    EXPECT_EQ(backend->commands[0].arguments, (std::vector<std::string>{"-z", "--", "/a"}));

    // A tool that does not start leaves no pipe behind, open or handed out.
    backend->executeStatus = errAuthorizationToolExecuteFailure;
    const size_t openBefore = openDescriptors();
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(handle, "/usr/bin/realpath", 0,
                                                 const_cast<char* const*>(arguments), &pipe, &pid),
              errAuthorizationToolExecuteFailure);
    // `pipe` still held the stream that drain() closed, so the failed start has to set it to null;
    // a leftover pointer would look like a usable pipe.
    EXPECT_EQ(pipe, nullptr);
    EXPECT_EQ(openDescriptors(), openBefore);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

// Uses the real root backend and real tools, with no recording in between, and is therefore
// skipped unless the effective user is root.
TEST(AuthorizationRootTest, RunsTheToolItselfAndReportsOneThatCannotStart) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the root backend needs root";
    }
    const ScopedServices installed{{.authorizationBackend = makeRootAuthorizationBackend()}};
    AuthorizationRef handle = nullptr;
    ASSERT_EQ(AuthorizationCreate(&adminRights, nullptr, kAuthorizationFlagExtendRights, &handle), 0);

    const char* arguments[] = {"-c", "exit 3", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/sh", 0, const_cast<char* const*>(arguments),
                                                 nullptr, &pid),
              0);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(outcome(pid), 3);

    // With a pipe, the tool's standard output, and nothing else of it, comes back there.
    const char* writing[] = {"-c", "printf 'out\\n'; printf err >&2; exit 4", nullptr};
    FILE* pipe = nullptr;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(handle, "/bin/sh", 0, const_cast<char* const*>(writing),
                                                 &pipe, &pid),
              0);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(drain(pipe, pid), std::make_pair(std::string("out\n"), 4));

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "not-executable", "#!/bin/sh\n");
    // Three ways in which a start fails: no such file, a file without execute permission, and a
    // folder. Each must be reported by the call itself and leave `pid` at -1, not appear later as
    // a child's exit status.
    for (const std::string& tool : {std::string("/nonexistent/tool"), dir / "not-executable", dir.path()}) {
        pid = -1;
        EXPECT_EQ(AuthorizationExecuteWithPrivileges(handle, tool.c_str(), 0, nullptr, nullptr, &pid),
                  errAuthorizationToolExecuteFailure)
            << tool;
        EXPECT_EQ(pid, -1);
    }
    // The failed starts left no child behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

// The child should receive its input, then the end of input, a fixed environment, and no
// descriptor that was open here by accident. The shell script reports each of these into files
// that the test reads afterwards.
TEST(AuthorizationSpawnTest, ChildGetsTheInputThenItsEndAndNothingElseOfOurs) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv secretEnv("TS_SECRET_PROBE", "leaked");
    // Opened without O_CLOEXEC, so an ordinary fork and exec would pass it on; the child must not
    // find this number among its own descriptors.
    const int stray = open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(stray, 3);
    // The first read stores the line in $1. The second must meet the end of input, else "more" is
    // appended. The environment goes to $2, followed by "fd" if the stray descriptor is open in
    // the child.
    const std::string script =
        "IFS= read -r line; printf '%s' \"$line\" > \"$1\"; "
        "if IFS= read -r more || [ -n \"$more\" ]; then echo more >> \"$1\"; fi; "
        "env > \"$2\"; "
        "if [ -e /proc/self/fd/" +
        std::to_string(stray) + " ]; then echo fd >> \"$2\"; fi";
    pid_t pid = -1;
    // The list begins with the name that the program sees for itself. The "sh" after the script
    // becomes $0, which makes the two file names $1 and $2. The input mixes quotes, a space and a
    // two-byte letter to show that it arrives untouched.
    ASSERT_EQ(spawn::start("/bin/sh", {"sh", "-c", script, "sh", dir / "line", dir / "env"},
                           std::string_view("p\xC3\xA4ss 'w\"rd\n"), pid),
              0);
    EXPECT_EQ(outcome(pid), 0);
    close(stray);
    // The shell's read takes the line feed off, so the file holds the line without it, and nothing
    // may follow.
    EXPECT_EQ(testsupport::readFile(dir / "line"), "p\xC3\xA4ss 'w\"rd");
    const std::string environment = testsupport::readFile(dir / "env");
    // The child's PATH is a fixed one, so the folders that the caller searches cannot influence
    // which programs the tool finds.
    EXPECT_NE(environment.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("TS_SECRET_PROBE"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("\nfd\n"), std::string::npos) << environment;

    // Without input the child reads the end at once.
    ASSERT_EQ(spawn::start("/bin/sh", {"sh", "-c", "cat > \"$1\"", "sh", dir / "none"}, std::nullopt, pid),
              0);
    EXPECT_EQ(process::waitFor(pid).waitStatus(), 0);
    EXPECT_EQ(testsupport::readFile(dir / "none"), "");
    // Input one byte above kMaxInput is refused before anything is started, so there is no child
    // to wait for.
    EXPECT_EQ(spawn::start("/bin/sh", {"sh"}, std::string(spawn::kMaxInput + 1, 'x'), pid),
              errAuthorizationInternal);
}

// The /dev/null descriptor kept for the children's input is looked at before each child:
// one that something else closed, its number now another file's, is never handed on.
TEST(AuthorizationSpawnTest, ChildReadsNothingEvenWhereTheKeptInputWasReplaced) {
    testsupport::TempDir dir;
    pid_t pid = -1;
    // This first start makes the spawner open the /dev/null descriptor that it keeps, so there is
    // one to replace below.
    ASSERT_EQ(spawn::start("/bin/true", {"true"}, std::nullopt, pid), 0);
    EXPECT_EQ(outcome(pid), 0);
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    ASSERT_TRUE(writeAll(writeEnd.get(), "not for the child\n"));
    writeEnd.reset();  // a child given the pipe reads these words, then its end
    // Every descriptor of ours on /dev/null now holds the pipe instead.
    std::vector<int> replaced;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        // The overload with an error code is used because an entry can vanish while the list is
        // walked; such an entry gives an empty path and is skipped.
        std::error_code error;
        if (fd > STDERR_FILENO && fd != readEnd.get() &&
            std::filesystem::read_symlink(entry.path(), error) == "/dev/null") {
            replaced.push_back(fd);
        }
    }
    // Without a kept descriptor nothing would be replaced and the test would pass without checking
    // anything.
    ASSERT_FALSE(replaced.empty());
    // The numbers are collected first and replaced after the walk, so the listing is not changed
    // while it is read. dup3 closes the old file and puts the pipe under the same number, just as
    // a careless close and reopen would.
    for (const int fd : replaced) {
        ASSERT_EQ(dup3(readEnd.get(), fd, O_CLOEXEC), fd);
    }
    ASSERT_EQ(spawn::start("/bin/sh", {"sh", "-c", "cat > \"$1\"", "sh", dir / "read"}, std::nullopt, pid),
              0);
    EXPECT_EQ(outcome(pid), 0);
    for (const int fd : replaced) {
        close(fd);
    }
    // An empty file means that the child got the real /dev/null; had the old number been handed
    // on, the file would hold "not for the child".
    EXPECT_EQ(testsupport::readFile(dir / "read"), "");
}

// A privileged step's tool writes into the file that the step before it left, emptied;
// a file that some other process may still hold is never handed on.
TEST(AuthorizationSpawnTest, AStepsCaptureTakesOnlyAFileNobodyElseHolds) {
    using Writers = spawn::OutputCapture::Writers;
    // Sends the tool's output and errors to the capture's file and waits for the tool, so the
    // lines can be read as soon as this returns.
    const auto say = [](const spawn::OutputCapture& capture, const std::string& words) {
        pid_t pid = -1;
        ASSERT_EQ(spawn::start("/bin/echo", {"echo", words}, std::nullopt, pid,
                               {.outputFd = capture.fd(), .errorFd = capture.fd()}),
                  0);
        EXPECT_EQ(outcome(pid), 0);
    };
    UniqueFd lingering;
    {
        // Made without the one-tool promise, so its file may still have a writer later and must
        // not be taken over by the next capture.
        const spawn::OutputCapture helper;  // its writer lives on
        // A duplicate shares the open file and survives the capture's end, as a helper process's
        // own descriptor would. The 3 keeps it clear of the standard streams.
        lingering.reset(fcntl(helper.fd(), F_DUPFD_CLOEXEC, 3));
    }
    {
        const spawn::OutputCapture first(Writers::OneToolWaitedFor);
        say(first, "first tool's line one\nline two");
        // The line feed that echo adds at the end closes the second line and does not produce an
        // empty third one.
        EXPECT_EQ(first.lines(), (std::vector<std::string>{"first tool's line one", "line two"}));
    }
    const spawn::OutputCapture second(Writers::OneToolWaitedFor);
    EXPECT_TRUE(second.lines().empty());
    // These words go to the first capture's file. If `second` shared that file they would appear
    // among its lines, which are expected to hold just "second".
    ASSERT_TRUE(writeAll(lingering.get(), "late words\n"));
    say(second, "second");
    EXPECT_EQ(second.lines(), std::vector<std::string>{"second"});
}

// Ignored signals and the signal mask survive exec, so a tool could inherit SIGPIPE ignored or
// SIGUSR1 blocked from this process. The test sets both up and lets the child report its own
// state.
TEST(AuthorizationSpawnTest, ChildStartsWithDefaultSignalsWhateverWeSetUp) {
    testsupport::TempDir dir;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previousPipe), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &previousMask), 0);

    const int output = open((dir / "status").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    pid_t pid = -1;
    // grep reads its own status through /proc/self, and the pattern picks just the SigBlk and
    // SigIgn lines, in that order.
    const OSStatus started = spawn::start("/bin/grep", {"grep", "^Sig[BI]", "/proc/self/status"},
                                          std::nullopt, pid, {.outputFd = output});
    close(output);
    (void)sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    (void)sigaction(SIGPIPE, &previousPipe, nullptr);
    // Checked after the mask and the SIGPIPE action were put back: a failed ASSERT leaves the test
    // at once, and the changed signals would then affect the tests that follow.
    ASSERT_EQ(started, 0);
    EXPECT_EQ(outcome(pid), 0);
    std::istringstream status(testsupport::readFile(dir / "status"));
    std::string blockedName;
    std::string ignoredName;
    // Both masks start with all bits set, so a report that is empty or ends early is not taken for
    // a mask of zero.
    unsigned long long blockedMask = ~0ULL;
    unsigned long long ignoredMask = ~0ULL;
    // The kernel writes the masks in hexadecimal; std::hex stays in force for the second number as
    // well.
    status >> blockedName >> std::hex >> blockedMask >> ignoredName >> ignoredMask;
    EXPECT_EQ(blockedName, "SigBlk:");
    EXPECT_EQ(blockedMask, 0U);
    EXPECT_EQ(ignoredName, "SigIgn:");
    // The C library's own two signals (32 and 33, bits 31 and 32) are its business.
    constexpr unsigned long long kLibrarySignals = 3ULL << 31;
    // Signal n is bit n - 1 of the mask, so an inherited SIGPIPE, number 13, would show here as
    // 0x1000.
    EXPECT_EQ(ignoredMask & ~kLibrarySignals, 0U);
}

// Answers with the credentials it was given, one per question, and remembers the questions.
class ScriptedPrompt final : public CredentialPrompt {
public:
    // A present entry is what the person typed; std::nullopt stands for a cancelled prompt.
    std::deque<std::optional<Credentials>> answers;
    std::vector<CredentialRequest> requests;

    std::optional<Credentials> ask(const CredentialRequest& request) override {
        // Recorded before an answer is looked for, so a question that finds no answer left is
        // counted too.
        requests.push_back(request);
        // With the script used up, each further question counts as cancelled, which ends a
        // backend's asking.
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<Credentials> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

Credentials credentials(const std::string& user, const std::string& password) {
    return Credentials{user, SecureString(password)};
}

// A stand-in for sudo in a folder of the test's own: it records its arguments and the
// line it reads on standard input, accepts the password in `password`, says a ticket
// exists when `ticket` does, and runs the command after "--".
class AuthorizationSudoTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string sudo = dir / "sudo";
    ScriptedPrompt prompt;
    // Holds a plain pointer to `prompt`, which is declared earlier and so outlives it: members are
    // destroyed in reverse order.
    ScopedServices installed{{.credentialPrompt = &prompt}};
    testsupport::LogCapture log;

    void SetUp() override {
        testsupport::writeFile(dir / "password", "s\xC3\xA9same 1\n");
        // Each call becomes one line of bracketed arguments in `calls`. "-n -v" exits by whether
        // `ticket` exists. "-S" reads one line, stores it in `stdin` and exits with 1 unless it
        // equals the password file. Arguments up to "--" are then dropped and the rest replaces
        // the script through exec, so the tool's exit status is also sudo's.
        testsupport::writeFile(sudo,
                               "#!/bin/sh\n"
                               "d='" +
                                   dir.path() +
                                   "'\n"
                                   "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$d/calls\"\n"
                                   "echo >> \"$d/calls\"\n"
                                   "case \" $* \" in *' -n -v '*) [ -e \"$d/ticket\" ]; exit $?;; esac\n"
                                   "case \" $* \" in *' -S '*)\n"
                                   "  IFS= read -r line; printf '%s\\n' \"$line\" >> \"$d/stdin\"\n"
                                   "  [ \"$line\" = \"$(cat \"$d/password\")\" ] || exit 1;; esac\n"
                                   "while [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\n"
                                   "[ $# -gt 0 ] || exit 0\n"
                                   "shift; exec \"$@\"\n");
        ASSERT_EQ(chmod(sudo.c_str(), 0700), 0);
    }

    std::string calls() const { return readIfThere(dir / "calls"); }
    std::string stdinLines() const { return readIfThere(dir / "stdin"); }
    // A missing file reads as empty, which is how a test sees that sudo was never run.
    static std::string readIfThere(const std::string& path) {
        return access(path.c_str(), F_OK) == 0 ? testsupport::readFile(path) : std::string();
    }
    // Runs a tool that copies whatever reaches its standard input to `caught`.
    int runCatTool(AuthorizationBackend& backend, AuthorizationSession& session) {
        // Gives -1 if the tool did not start, else its outcome. An empty `caught` then shows that
        // no password line went past sudo to the tool.
        pid_t pid = -1;
        if (backend.execute(session, "/bin/sh", {"-c", "cat > \"$1\"", "sh", dir / "caught"}, pid) != 0) {
            return -1;
        }
        return outcome(pid);
    }
};

TEST_F(AuthorizationSudoTest, AnotherUsersNameIsRefusedWithoutRunningSudo) {
    for (const std::string& path : {sudo, std::string("/usr/bin/sudo")}) {
        auto backend = makeSudoAuthorizationBackend(path);
        const std::string other = invokingUser() + "x";
        const std::string password = "s\xC3\xA9same 1";
        AuthorizationSession session;
        EXPECT_EQ(backend->grant(session, credentials(other, password), kAuthorizationFlagInteractionAllowed),
                  errAuthorizationDenied);
        EXPECT_FALSE(session.granted);
    }
    EXPECT_EQ(calls(), "");
    EXPECT_TRUE(prompt.requests.empty());
    EXPECT_TRUE(anyLineContains(log, "sudo can only authenticate the invoking user")) << log.lines().size();
    // The log may explain the refusal but not show the password; the search uses its plain ASCII
    // part.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("same 1"), std::string::npos) << line;
    }
}

TEST_F(AuthorizationSudoTest, WithATicketToolsRunOnIt) {
    testsupport::writeFile(dir / "ticket", "");
    auto backend = makeSudoAuthorizationBackend(sudo);
    const std::string password = "s\xC3\xA9same 1";
    AuthorizationSession session;
    ASSERT_EQ(backend->grant(session, credentials(invokingUser(), password), kAuthorizationFlagDefaults), 0);
    EXPECT_TRUE(session.granted);
    EXPECT_TRUE(session.hasTicket);
    // With a ticket there is no need to hold the password for later tools, so the session does not
    // keep it.
    EXPECT_FALSE(session.credentials.has_value());

    EXPECT_EQ(runCatTool(*backend, session), 0);
    // The first call checks the password with -k, which makes sudo ignore an existing ticket, so
    // an old one cannot vouch for a wrong password. The second repeats it without -k so that a
    // ticket can be stored, the third asks whether one exists, and the tool then runs with -n,
    // which forbids a password question.
    EXPECT_EQ(calls(),
              "[-k][-S][-p][][-v]\n"
              "[-S][-p][][-v]\n"
              "[-n][-v]\n"
              "[-n][--][/bin/sh][-c][cat > \"$1\"][sh][" +
                  dir / "caught" + "]\n");
    // One line for each of the two "-S" calls; the tool's call carries no password.
    EXPECT_EQ(stdinLines(), password + "\n" + password + "\n");
    EXPECT_EQ(testsupport::readFile(dir / "caught"), "");

    // sudo hands the descriptor for standard output on to the tool.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t pid = -1;
    ASSERT_EQ(
        backend->execute(session, "/bin/sh", {"-c", "printf 'through sudo'"}, pid, {.outputFd = ends[1]}), 0);
    // Our copy of the write end has to go, or the read in drain() would never meet the end of the
    // pipe.
    close(ends[1]);
    EXPECT_EQ(drain(fdopen(ends[0], "r"), pid), std::make_pair(std::string("through sudo"), 0));

    backend->destroyRights(session);
    // The line feeds on both sides make this match a call with -k alone, as the earlier "[-k][-S]"
    // line also begins that way.
    EXPECT_NE(calls().find("\n[-k]\n"), std::string::npos);
}

// No `ticket` file exists, so the third call of the grant fails and the session keeps the
// password. Each tool then needs it again on sudo's standard input.
TEST_F(AuthorizationSudoTest, WithoutATicketEachToolGetsThePasswordThroughSudoAlone) {
    auto backend = makeSudoAuthorizationBackend(sudo);
    const std::string password = "s\xC3\xA9same 1";
    prompt.answers.push_back(credentials(invokingUser(), password));
    AuthorizationSession session;
    ASSERT_EQ(backend->grant(session, std::nullopt, kAuthorizationFlagInteractionAllowed), 0);
    EXPECT_FALSE(session.hasTicket);
    ASSERT_TRUE(session.credentials.has_value());
    EXPECT_EQ(session.credentials->password.view(), password);

    EXPECT_EQ(runCatTool(*backend, session), 0);
    EXPECT_EQ(runCatTool(*backend, session), 0);
    const std::string toolCall =
        "[-k][-S][-p][][--][/bin/sh][-c][cat > \"$1\"][sh][" + dir / "caught" + "]\n";
    EXPECT_EQ(calls(), "[-k][-S][-p][][-v]\n[-S][-p][][-v]\n[-n][-v]\n" + toolCall + toolCall);
    // Four lines: two from checking the password during the grant and one for each of the two
    // tools.
    EXPECT_EQ(stdinLines(), password + "\n" + password + "\n" + password + "\n" + password + "\n");
    EXPECT_EQ(testsupport::readFile(dir / "caught"), "");  // sudo took the line; the tool got the end
    // The password may travel through standard input but not among the arguments, which other
    // users can see in the process list.
    EXPECT_EQ(calls().find("same"), std::string::npos);
}

// The processes whose command line names `path`.
size_t processesNaming(const std::string& path) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Process folders in /proc have names made of digits alone; the other entries are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code error;
        std::ifstream in(entry.path() / "cmdline");
        // The arguments are separated by NUL bytes, so the file is read whole. A process that
        // ended meanwhile, or a zombie, gives an empty line and is not counted.
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        count += line.find(path) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The calls of the stand-in sudo that started the helper, and the helper's copy they named.
std::vector<std::string> helperCalls(const std::string& calls) {
    std::vector<std::string> out;
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);) {
        const std::string suffix = std::string("/") + TS_HELPER_NAME + "]";
        if (line.starts_with("[-n][--][") && line.ends_with(suffix)) {
            // The prefix "[-n][--][" is 9 characters and the closing bracket 1, so size - 10
            // leaves the path: "[-n][--][/t/h]" has 14 characters and gives the 4 of "/t/h".
            out.push_back(line.substr(9, line.size() - 10));
        }
    }
    return out;
}

// On a ticket, the tools in the helper's table share one helper process, so sudo is started once
// for all of them. Other tools go through sudo as before. The helper's life is tied to the
// session, not to a single command.
TEST_F(AuthorizationSudoTest, OnATicketTheTableToolsRunThroughOneHelperThatEndsWithTheHandle) {
    auto backend = makeSudoAuthorizationBackend(sudo, TS_PRIVILEGED_HELPER);
    AuthorizationSession session;
    // The session is filled in by hand instead of through grant(), so the record of sudo calls
    // begins with the helper's start.
    session.granted = true;
    session.hasTicket = true;
    testsupport::TempDir work;
    testsupport::writeFile(work / "a b", "x");
    const UniqueFd folder(open(work.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

    const spawn::OutputCapture output;
    int waitStatus = -1;
    // The name is relative and holds a space, so the right answer needs both the working folder's
    // descriptor and intact argument boundaries to reach the helper.
    ASSERT_EQ(backend->run(session, "/usr/bin/realpath", {"-z", "--", "a b"}, waitStatus,
                           {.outputFd = output.fd(), .workingFolderFd = folder.get()}),
              0);
    EXPECT_EQ(waitStatus, 0);
    EXPECT_EQ(output.bytes(4096), std::optional<std::string>(work / "a b" + std::string(1, '\0')));
    // The run succeeds although the tool says no: test exits with 1 for a missing file, and that
    // shows in the wait status alone.
    ASSERT_EQ(backend->run(session, "/usr/bin/test", {"-e", work / "missing"}, waitStatus, {}), 0);
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 1) << waitStatus;
    ASSERT_EQ(
        backend->run(session, "/bin/rm", {"-f", "--", "a b"}, waitStatus, {.workingFolderFd = folder.get()}),
        0);
    EXPECT_EQ(waitStatus, 0);
    EXPECT_NE(access((work / "a b").c_str(), F_OK), 0);
    // A tool outside the helper's table starts sudo itself.
    ASSERT_EQ(backend->run(session, "/bin/sh", {"-c", "exit 3"}, waitStatus, {}), 0);
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 3) << waitStatus;

    const std::vector<std::string> started = helperCalls(calls());
    ASSERT_EQ(started.size(), 1u) << calls();
    // The whole record: one helper start and one shell. The realpath, test and rm runs added no
    // calls of their own.
    EXPECT_EQ(calls(), "[-n][--][" + started[0] + "]\n[-n][--][/bin/sh][-c][exit 3]\n");
    // sudo is given a copy of the helper, and that copy and its folder are already deleted while
    // the process still runs from it.
    EXPECT_NE(access(started[0].c_str(), F_OK), 0) << "the copy that sudo ran is gone";
    EXPECT_NE(access(std::filesystem::path(started[0]).parent_path().c_str(), F_OK), 0);
    EXPECT_EQ(processesNaming(started[0]), 1u) << "the helper runs while the handle holds it";
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    // Replacing the session drops its hold on the helper. The count is taken at once, so the
    // helper must have ended by the time the assignment returns.
    session = AuthorizationSession{};
    EXPECT_EQ(processesNaming(started[0]), 0u) << "the helper ended with the handle";
}

// Whatever keeps the helper from being used, the tools must still run, with sudo started for each.
// The reason is logged once for the session and not again for each command.
TEST_F(AuthorizationSudoTest, AHelperThatCannotBeTrustedOrUsedIsNeverStarted) {
    const std::string helper = dir / "helper";
    std::filesystem::copy_file(TS_PRIVILEGED_HELPER, helper);
    std::filesystem::create_symlink(helper, dir / "link");
    testsupport::writeFile(dir / "not-a-helper", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod((dir / "not-a-helper").c_str(), 0755), 0);
    struct Case {
        const char* label;
        std::string path;
        bool ticket;
        const char* why;
        size_t sudoRunsIt;  // times that sudo was asked to run the copy
    };
    const Case cases[] = {
        {"its group may write it", helper, true, "may be changed by another user", 0},
        {"a link", dir / "link", true, "Too many levels of symbolic links", 0},
        {"missing", dir / "missing", true, "No such file or directory", 0},
        {"no ticket", TS_PRIVILEGED_HELPER, false, "sudo keeps no ticket", 0},
        {"no helper answers", dir / "not-a-helper", true, "the helper did not start", 1},
    };
    // Group write permission lets someone besides the owner change the file, which is the ground
    // for refusing the first case. The link is refused for being a link, with the system's ELOOP
    // text.
    ASSERT_EQ(chmod(helper.c_str(), 0775), 0);
    for (const Case& bad : cases) {
        auto backend = makeSudoAuthorizationBackend(sudo, bad.path);
        testsupport::LogCapture said;
        AuthorizationSession session;
        session.granted = true;
        session.hasTicket = bad.ticket;
        // Credentials are present in each case, so the one without a ticket can still run its
        // tools by password.
        session.credentials = credentials(invokingUser(), "s\xC3\xA9same 1");
        int waitStatus = -1;
        // The cases share one folder, so the record is cleared; helper starts from an earlier case
        // would otherwise be counted again.
        std::filesystem::remove(dir / "calls");
        // The second run shows that the failure is remembered: the log still holds one line, and
        // the file that never answers as a helper was started once, not twice.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(backend->run(session, "/usr/bin/test", {"-d", dir.path()}, waitStatus, {}), 0)
                << bad.label;
            EXPECT_EQ(waitStatus, 0) << bad.label;
        }
        ASSERT_EQ(said.lines().size(), 1u) << bad.label;
        EXPECT_EQ(said.lines()[0].rfind("Privileged commands start sudo one by one: ", 0), 0u)
            << said.lines()[0];
        EXPECT_NE(said.lines()[0].find(bad.why), std::string::npos) << said.lines()[0];
        const std::vector<std::string> started = helperCalls(calls());
        EXPECT_EQ(started.size(), bad.sudoRunsIt) << bad.label << calls();
        // A copy that was started but gave no answer has to be cleaned up as well, together with
        // its folder.
        for (const std::string& copy : started) {
            EXPECT_NE(access(std::filesystem::path(copy).parent_path().c_str(), F_OK), 0)
                << "its copy is gone";
        }
        // Each tool started sudo of its own.
        EXPECT_NE(calls().find("[/usr/bin/test][-d][" + dir.path() + "]\n"), std::string::npos) << calls();
    }
}

// The answers a person gives in turn and the result they should lead to. An empty user name in an
// answer stands for the invoking user, whose name is not known when the table is written.
struct PromptCase {
    const char* label;
    std::vector<std::optional<std::pair<std::string, std::string>>> answers;  // absent: cancel
    AuthorizationFlags flags;
    OSStatus expected;
    // How many times the prompt must be shown, which can be fewer than the answers prepared.
    size_t questions;
};

class AuthorizationSudoPromptTest : public AuthorizationSudoTest,
                                    public ::testing::WithParamInterface<PromptCase> {};

TEST_P(AuthorizationSudoPromptTest, AsksUpToThreeTimes) {
    const PromptCase& c = GetParam();
    for (const auto& answer : c.answers) {
        if (answer) {
            prompt.answers.push_back(
                credentials(answer->first.empty() ? invokingUser() : answer->first, answer->second));
        } else {
            prompt.answers.push_back(std::nullopt);
        }
    }
    auto backend = makeSudoAuthorizationBackend(sudo);
    AuthorizationSession session;
    // Who asks and the words come from the program, through the handle.
    session.credentialRequest = [] {
        CredentialRequest request;
        request.programName = "Tessarin 2019 Uninstaller";
        request.texts.failure = "Try again.";
        return request;
    };
    // No credentials are offered, so the backend has to ask for itself if the flags let it.
    EXPECT_EQ(backend->grant(session, std::nullopt, c.flags), c.expected);
    EXPECT_EQ(session.granted, c.expected == 0);
    ASSERT_EQ(prompt.requests.size(), c.questions);
    for (size_t i = 0; i < prompt.requests.size(); ++i) {
        EXPECT_EQ(prompt.requests[i].programName, "Tessarin 2019 Uninstaller");
        EXPECT_EQ(prompt.requests[i].texts.failure, "Try again.");
        // The request from the program leaves this name empty; the backend fills it in before it
        // asks.
        EXPECT_EQ(prompt.requests[i].defaultUserName, invokingUser());
        // False for the first question and true for each later one, so the prompt can show its
        // failure text.
        EXPECT_EQ(prompt.requests[i].previousAttemptFailed, i > 0) << i;
    }
    // Every line that sudo read is a password exactly as the person gave it.
    std::vector<std::string> given;
    for (const auto& answer : c.answers) {
        if (answer) {
            given.push_back(answer->second);
        }
    }
    // A cut password would show up here: for "sésame 1\nrest" sudo would have read "sésame 1",
    // which is not among the answers given in that case.
    std::istringstream lines(stdinLines());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(std::find(given.begin(), given.end(), line), given.end()) << line;
    }
}

const std::string kRight = "s\xC3\xA9same 1";
const AuthorizationFlags kAsk = kAuthorizationFlagInteractionAllowed;

// An answer for another user uses up an attempt even with the right password, as "rightOnThird"
// shows. "wrongThrice" holds a right fourth answer that must not be asked for, and cancelling ends
// the questions at once with a status of its own.
INSTANTIATE_TEST_SUITE_P(
    AuthorizationAnswers, AuthorizationSudoPromptTest,
    ::testing::Values(
        PromptCase{"firstRight", {std::pair{std::string(), kRight}}, kAsk, 0, 1},
        PromptCase{"rightOnThird",
                   {std::pair{std::string(), std::string("wrong")}, std::pair{std::string("nobody"), kRight},
                    std::pair{std::string(), kRight}},
                   kAsk,
                   0,
                   3},
        PromptCase{"wrongThrice",
                   {std::pair{std::string(), std::string("a")}, std::pair{std::string(), std::string("")},
                    std::pair{std::string(), std::string("c")}, std::pair{std::string(), kRight}},
                   kAsk,
                   errAuthorizationDenied,
                   3},
        PromptCase{"canceled", {std::nullopt}, kAsk, errAuthorizationCanceled, 1},
        PromptCase{"canceledAfterWrong",
                   {std::pair{std::string(), std::string("a")}, std::nullopt},
                   kAsk,
                   errAuthorizationCanceled,
                   2},
        // sudo would read only "sésame 1", the right password, and grant.
        PromptCase{"lineFeedIsAWrongPassword",
                   {std::pair{std::string(), kRight + "\nrest"}, std::nullopt},
                   kAsk,
                   errAuthorizationCanceled,
                   2},
        PromptCase{"noInteraction",
                   {std::pair{std::string(), kRight}},
                   kAuthorizationFlagExtendRights,
                   errAuthorizationInteractionNotAllowed,
                   0}),
    [](const ::testing::TestParamInfo<PromptCase>& param) { return param.param.label; });

// The items as a caller would pass them and the credentials to be read from them. `refused` marks
// a password that is read correctly but then turned away by AuthorizationCopyRights.
struct EnvironmentCase {
    const char* label;
    std::vector<AuthorizationItem> items;
    bool nullEnvironment;
    std::optional<std::pair<std::string, std::string>> expected;
    bool refused = false;  // the password cannot be used as given: no backend may see it
};

class AuthorizationCredentialsTest : public AuthorizationTest,
                                     public ::testing::WithParamInterface<EnvironmentCase> {};

// Reads the items directly first and then sends the same ones through a handle, so that both ways
// must agree on what the credentials are.
TEST_P(AuthorizationCredentialsTest, ReadsBothItemsByTheirLengths) {
    // A copy, because the environment needs a non-const pointer to the items while GetParam()
    // gives a const reference.
    EnvironmentCase c = GetParam();
    AuthorizationEnvironment environment{static_cast<uint32_t>(c.items.size()),
                                         c.items.empty() ? nullptr : c.items.data()};
    const AuthorizationEnvironment* offered = c.nullEnvironment ? nullptr : &environment;
    const std::optional<Credentials> found = credentialsFromEnvironment(offered);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->userName, c.expected->first);
        EXPECT_EQ(found->password.view(), c.expected->second);
        // The byte after the last one must be NUL, so the password can also be passed on as a C
        // string; size() does not count it.
        EXPECT_EQ(found->password.data()[found->password.size()], '\0');
    }

    testsupport::LogCapture log;
    AuthorizationRef handle = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &handle), 0);
    const OSStatus status =
        AuthorizationCopyRights(handle, &adminRights, offered, kAuthorizationFlagExtendRights, nullptr);
    // A line break would end the password early for a reader that takes one line, which would then
    // check just the part before it. The refusal therefore comes before the backend is asked, and
    // its log line does not quote the value.
    if (c.refused) {
        EXPECT_EQ(status, errAuthorizationDenied);
        EXPECT_TRUE(backend->grants.empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"The password holds a line break or a NUL "
                                                        "character; administrator rights refused"});
        // Not even the part before the break shows.
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
        }
    } else {
        EXPECT_EQ(status, 0);
        ASSERT_EQ(backend->grants.size(), 1u);
        // The backend gets what was read here, and nothing else.
        ASSERT_EQ(backend->grants[0].offered.has_value(), found.has_value());
        if (found) {
            EXPECT_EQ(backend->grants[0].offered->userName, found->userName);
            EXPECT_EQ(backend->grants[0].offered->password, found->password.view());
        }
    }
    EXPECT_EQ(AuthorizationFree(handle, 0), 0);
}

char kUser[] = "ann";
char kJuergen[] = "J\xC3\xBCrgen";
// 15 bytes, longer than some rows declare: a length of 6 must give "geheim" and 2 must give "ge",
// which shows that the length decides and not the terminator.
char kPassword[] = "geheim-und-mehr";
char kEmpty[] = "";
char kLineFeed[] = "geheim\nmehr";
char kCarriageReturn[] = "geheim\rmehr";
char kNul[] = "geheim\0mehr";  // 11 bytes: the NUL is inside the value

// The order of the items does not matter and unknown names are passed over. A password of length 0
// counts as present even with a null value, while one item without the other gives no credentials.
INSTANTIATE_TEST_SUITE_P(
    AuthorizationItems, AuthorizationCredentialsTest,
    ::testing::Values(
        EnvironmentCase{
            "both", {{"username", 3, kUser, 0}, {"password", 6, kPassword, 0}}, false, {{"ann", "geheim"}}},
        EnvironmentCase{"utf8Name",
                        {{"password", 15, kPassword, 0}, {"username", 7, kJuergen, 0}},
                        false,
                        {{"J\xC3\xBCrgen", "geheim-und-mehr"}}},
        EnvironmentCase{
            "emptyPassword", {{"username", 3, kUser, 0}, {"password", 0, kEmpty, 0}}, false, {{"ann", ""}}},
        EnvironmentCase{"emptyPasswordNullValue",
                        {{"username", 3, kUser, 0}, {"password", 0, nullptr, 0}},
                        false,
                        {{"ann", ""}}},
        EnvironmentCase{"otherItemsIgnored",
                        {{"prompt", 3, kUser, 0}, {"username", 3, kUser, 0}, {"password", 2, kPassword, 0}},
                        false,
                        {{"ann", "ge"}}},
        EnvironmentCase{"userNameAlone", {{"username", 3, kUser, 0}}, false, std::nullopt},
        EnvironmentCase{"passwordAlone", {{"password", 6, kPassword, 0}}, false, std::nullopt},
        EnvironmentCase{"noItems", {}, false, std::nullopt},
        EnvironmentCase{"noEnvironment", {}, true, std::nullopt},
        EnvironmentCase{"lineFeedRefused",
                        {{"username", 3, kUser, 0}, {"password", 11, kLineFeed, 0}},
                        false,
                        {{"ann", "geheim\nmehr"}},
                        true},
        EnvironmentCase{"carriageReturnRefused",
                        {{"username", 3, kUser, 0}, {"password", 11, kCarriageReturn, 0}},
                        false,
                        {{"ann", "geheim\rmehr"}},
                        true},
        EnvironmentCase{"nulRefused",
                        {{"username", 3, kUser, 0}, {"password", 11, kNul, 0}},
                        false,
                        {{"ann", std::string("geheim\0mehr", 11)}},
                        true}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& param) { return param.param.label; });

}  // namespace

TEST(TerminalCredentialPromptTest, WithoutATerminalSaysOnceThatNoOneCouldBeAsked) {
    // A session of its own has no controlling terminal, as a start from a launcher.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lines are collected in the child's own memory, which the parent cannot see, so the
        // child judges them itself.
        std::vector<std::string> lines;
        const ScopedServices installed{
            {.logSink = [&lines](const std::string& line) { lines.push_back(line); }}};
        // setsid fails for a process-group leader, which a freshly forked child is not. Status 2
        // keeps such a failure apart from a wrong answer, which gives 1.
        if (setsid() < 0) {
            _exit(2);
        }
        const std::optional<Credentials> answer = TerminalCredentialPrompt().ask(CredentialRequest{});
        const bool saidSo = lines.size() == 1 &&
                            lines[0].find("Administrator rights could not be asked for") != std::string::npos;
        // The verdict travels as the exit status because a gtest failure recorded in the child
        // would be lost with it. _exit skips the exit handlers and buffered output that the child
        // copied from the parent.
        _exit(!answer && saidSo ? 0 : 1);
    }
    EXPECT_EQ(outcome(child), 0);
}
