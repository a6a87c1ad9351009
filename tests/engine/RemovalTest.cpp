// The privileged steps of an uninstall job: which listed paths go, the commands they are
// given to, the receipts, the paths that may never go, and the hand-over to the finalizer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "EngineFixture.h"
#include "RecordingAlert.h"
#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/UninstallPlan.h"
#include "platform/AuthorizationBackend.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/ProcessInfo.h"
#include "platform/ProtectedFolders.h"
#include "platform/Services.h"
#include "platform/Shell.h"

namespace {

namespace fs = std::filesystem;
using enginetest::arrayEntry;
using enginetest::plistDocument;
using enginetest::stringEntry;
using Command = testsupport::TestAuthorizationBackend::Command;
using Strings = std::vector<std::string>;

// Ids that pathList() puts into each RECEIPT_LIST, in this order, so a full run ends its removals
// with one pkgutil command per id. The id is that command's last argument, which is what m_failing
// is matched against.
constexpr const char* kReceiptApp = "com.orvane.tessarin2019.app";
constexpr const char* kReceiptSupport = "com.orvane.tessarin2019.support";

// The log lines from the first that starts with `first` up to the one equal to `last`.
Strings slice(const Strings& lines, const std::string& first, const std::string& last) {
    // The start is matched as a prefix while the end below must match a whole line. When no line
    // has the prefix, begin is already the end and the result is an empty list.
    auto begin =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(first); });
    // The search starts at `begin`, so an equal line before the slice does not end it early. A
    // missing last line gives everything up to the end of the log, which then shows in full when a
    // comparison fails.
    auto end = std::find(begin, lines.end(), last);
    return Strings(begin, end == lines.end() ? end : end + 1);
}

// Both conditions must hold for the same line. An empty `start` matches every line, so `part`
// alone decides; a test below uses that to show that a script's name appears nowhere in the log.
bool anyLineHas(const Strings& lines, const std::string& start, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(start) && line.find(part) != std::string::npos;
    });
}

// Gives up root's right to read and search every folder, for a child that must meet file
// modes as another user would: 0, or 10 / 11 when the capabilities cannot be read / set.
int dropPermissionBypass() {
    // Pid 0 means the calling thread, so the change stays inside the child that calls this.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface passes 64 capability bits as two 32-bit structures. With a single
    // structure the kernel would write past its end.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return 10;
    }
    // The two capabilities have the numbers 1 and 2, both below 32, so their bits are in data[0];
    // together the loop clears the mask 2 | 4 = 6. Either one left in place would still let root
    // list a folder whose mode forbids it.
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[0].effective &= ~(1u << capability);
    }
    // Giving up effective bits needs no privilege, so this also works for a caller that is not
    // root and had none of them.
    return syscall(SYS_capset, &header, data) == 0 ? 0 : 11;
}

// Changes ASCII letters and leaves other bytes as they are, so a UTF-8 name in a path is not
// damaged and the locale plays no part. For example "/usr/Local" becomes "/USR/LOCAL".
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

// Must differ from the answers a body gives (0 and 1 in the one use below) and fit in the eight
// bits of an exit status, or the caller could not tell "no private view" from a result.
constexpr int kNoPrivateHome = 77;

// Runs `body` in a child whose mounts are its own, with a fresh tmpfs over `home`, so that
// nothing it writes there reaches the real folder. The body's answer, kNoPrivateHome when
// the child cannot have that view, -1 when it did not end normally.
int inChildWithPrivateHome(const std::string& home, const std::function<int()>& body) {
    // A tmpfs over "/" would cover the whole system, the test's folder included, and a relative
    // path names no fixed mount point. Both are turned down before a process is started.
    if (home == "/" || !platform::path::isAbsolute(home)) {
        return kNoPrivateHome;
    }
    const pid_t child = fork();
    // The child leaves with _exit on both ways out. A return or exit() would run the parent's
    // cleanup a second time in the copy: the fixture's destructors, the test framework's end and
    // the flush of shared output buffers.
    if (child == 0) {
        // The order matters. The child first gets its own copy of the mount table, then cuts that
        // copy's ties to the original, and mounts last. Without the middle step a shared mount
        // would pass the tmpfs back to the parent's view, and the real home would be covered for
        // everybody. A step that fails stops the chain.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", home.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0) {
            _exit(kNoPrivateHome);
        }
        // The parent receives just the low eight bits, so a body must answer with a small number
        // that is not kNoPrivateHome.
        _exit(body());
    }
    int status = 0;
    // The tests are in this order because waitpid must not be called with the -1 of a failed fork,
    // which would wait for any child, and because `status` has a meaning only after a successful
    // wait.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Runs `cases` in a child that has given up root's right to look anywhere, as an
// administrator who is not root runs; the child's exit status is its number of failures.
void expectPassesWithoutPermissionBypass(const std::function<int()>& cases) {
    // An ASSERT that fails in here returns from this helper alone, not from the test that called
    // it. The caller therefore still reaches its last lines, where it gives a locked folder its
    // permissions back.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A nonzero answer, 10 or 11, becomes the exit status before a case has run, so that no
        // case passes or fails with root's rights still in force.
        if (const int failed = dropPermissionBypass()) {
            _exit(failed);
        }
        // A failed EXPECT in the child would change only the child's copy of the test state. The
        // cases must count their failures themselves and print the details to stderr.
        _exit(cases());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 and 11 are taken by dropPermissionBypass(), so the number of failures must stay below 10
    // to be read correctly. The longest caller has eight cases.
    ASSERT_NE(WEXITSTATUS(status), 10) << "the child could not read its capabilities";
    ASSERT_NE(WEXITSTATUS(status), 11) << "the child could not drop its capabilities";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases that failed (the child's lines above say which)";
}

// One row for both the guard and the finalizer's shell rules. The path is kept as somebody might
// spell it, and the tests standardize it before they use it.
struct GuardCase {
    std::string path;
    // True when the path may be handed to rm, false when it must be refused before a command is
    // run.
    bool allowed;
};

// A job in a product folder of its own, whose commands are recorded. The stand-in for rm
// really deletes what it is given, but only inside the test's folder, so that each decision
// sees the removals before it; the stand-in for chmod and pkgutil change nothing.
class RemovalTest : public ::testing::Test {
protected:
    // m_folder is declared first and so exists by the time home() and tmpDir() are read here. Both
    // variables then point into the test's folder, which keeps the real home and the real
    // temporary folder out of a run.
    RemovalTest() : m_home("HOME", m_folder.home()), m_tmp("TMPDIR", tmpDir()) {
        testsupport::makeDirectories(tmpDir());
        // Set explicitly because the mode of a new folder depends on the umask of whoever runs the
        // tests.
        fs::permissions(tmpDir(), fs::perms::owner_all);
        // Both scripts start in a state that the hand-over accepts: regular files with mode 0755,
        // owned by the user who runs the test. The tests about refusals change one property at a
        // time from here.
        writeScript("tsremwatch.sh");
        writeScript("bootstrap.sh");
        // Each command that the job issues is answered by standIn(). A test that assigns a hook of
        // its own also gives up the real deletions, so its listed files stay where they are.
        m_backend->exitStatusFor = [this](const Command& command) { return standIn(command); };
        platform::AuthorizationItem right{platform::kAuthorizationRightAdmin, 0, nullptr, 0};
        platform::AuthorizationRights rights{1, &right};
        // The members, m_services among them, are initialized before this body runs, so the test
        // backend is in place when the handle is made. EXPECT is used since an ASSERT cannot
        // return from a constructor.
        EXPECT_EQ(platform::AuthorizationCreate(&rights, nullptr, 19, &m_handle),
                  platform::errAuthorizationSuccess);
    }
    // Runs before the members are destroyed, so the handle is released while the services that
    // issued it are still installed.
    ~RemovalTest() override { platform::AuthorizationFree(m_handle, platform::kAuthorizationFlagDefaults); }

    // Joins text and does not tidy the result, which lets a table row keep spellings such as
    // "s//x/./y.txt". The home folder is at("home"), and several tables depend on that name.
    std::string at(const std::string& relative) const { return m_folder.temp() + "/" + relative; }
    std::string tmpDir() const { return m_folder.temp() + "/tmp"; }
    // The Resources folder of the fixture's uninstaller, even while a test has another main bundle
    // installed. Tests with a bundle of their own must put scripts and a path list there
    // themselves.
    std::string resources() const { return m_folder.uninstallerBundle() + "/Contents/Resources"; }
    void writeScript(const std::string& name) const {
        // The name is written into the body so that the two scripts differ. Comparing a deployed
        // copy with its source can then show that the right script arrived under the right name.
        testsupport::writeFile(resources() + "/" + name, "#!/bin/sh\n# " + name + "\n");
        fs::permissions(resources() + "/" + name, fs::perms(0755));
    }

    // The run's own finalizer folder in the private temporary folder; empty when none.
    std::string finalizerFolder() const {
        std::string found;
        // With the error code a missing temporary folder gives an empty range and so an empty
        // answer, where the other constructor would throw.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(tmpDir(), error)) {
            // Directory order is not defined, so with several matches the result could be any of
            // them. Tests that run the hand-over more than once and ask for this folder either
            // empty tmpDir() between runs or expect no such folder to be left.
            if (entry.path().filename().string().starts_with("TsUninstall.")) {
                found = entry.path().string();
            }
        }
        return found;
    }

    // What the uninstaller left in the FIFO for the finalizer, as bootstrap.sh would read it.
    std::string signalText() const {
        const std::string path = finalizerFolder() + "/tsremwatch.fifo";
        struct stat info {};
        // lstat looks at the entry itself, so a link to a FIFO does not count as one, and neither
        // does a plain file with the expected name.
        if (lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            return "(no FIFO)";
        }
        // Without O_NONBLOCK this open would wait for a writer and could hang the test. With it,
        // an empty FIFO gives 0 or an error at the first read, and both end the loop below.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string text;
        char buffer[8192];
        // Reading drains the FIFO: the text is there once. That is why the program runner stores
        // the answer in m_signalLines at the moment the program is started and the tests look
        // there later.
        for (ssize_t got = 0; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(got));
        }
        if (fd >= 0) {
            close(fd);
        }
        return text;
    }

    // Failures are chosen by the last argument: the path for rm, the receipt id for pkgutil, the
    // folder for chown. The check comes first, so an rm that is told to fail deletes nothing, as a
    // real failure would leave the file. Other commands just succeed.
    int standIn(const Command& command) {
        const Strings arguments = command.absoluteArguments();
        if (m_failing.count(arguments.back()) != 0) {
            return 1;
        }
        // The form expected from the job is "-rf" and one path. An rm with other arguments is
        // still recorded but deletes nothing.
        if (command.tool == "/bin/rm" && arguments.size() == 2) {
            const fs::path target = arguments[1];
            std::error_code error;
            // The parent is resolved and not the target, so that a target which is itself a link
            // is deleted as a link. Links on the way there are followed first:
            // links/root/usr/local/x has the parent /usr/local, which is outside the test's
            // folder, and nothing happens.
            const fs::path folder = fs::weakly_canonical(target.parent_path(), error);
            // The slash at the end keeps a sibling whose name merely starts with the folder's name
            // from counting as inside. It also means that an entry directly in the test's folder,
            // such as at("x"), is recorded and reported as removed but stays on disk, because its
            // parent has no slash after it.
            if (!error && folder.string().starts_with(m_folder.temp() + "/")) {
                fs::remove_all(folder / target.filename());
            }
        }
        return 0;
    }

    // Builds the property list that a run reads. The product bundle is a parameter because the
    // self-removal tests name a bundle other than the fixture's, while both receipts are put in
    // regardless of the lists given.
    static std::string pathList(const std::string& productBundle, const Strings& files, const Strings& remove,
                                const Strings& removeIfEmpty) {
        // REMOVE_LIST holds FILES and a nested DIRECTORIES dictionary with REMOVE and
        // REMOVE_IF_EMPTY, so the two closing tags at the end of that part belong to DIRECTORIES
        // and REMOVE_LIST in turn. RECEIPT_LIST is outside both.
        return plistDocument(stringEntry("TESS_BUNDLE_DIR", productBundle) +
                             "<key>REMOVE_LIST</key><dict>\n" + arrayEntry("FILES", files) +
                             "<key>DIRECTORIES</key><dict>\n" + arrayEntry("REMOVE", remove) +
                             arrayEntry("REMOVE_IF_EMPTY", removeIfEmpty) + "</dict></dict>\n" +
                             arrayEntry("RECEIPT_LIST", {kReceiptApp, kReceiptSupport}));
    }
    // Writes the list for the fixture's own uninstaller and product bundle and takes the place of
    // the previous one, so the rows of a table can follow one another in one fixture.
    void writeList(const Strings& files, const Strings& remove, const Strings& removeIfEmpty) const {
        m_folder.writePathList(pathList(m_folder.productBundle(), files, remove, removeIfEmpty));
    }

    // A new job for each call, so nothing a job remembers can pass from one run to the next. The
    // commands, log lines and started programs that it causes are collected outside it, and tests
    // clear those themselves.
    int32_t uninstall(bool savePreferences) {
        TsUninstallImp job;
        return job.UninstallTessarinApp(savePreferences, &m_handle);
    }

    // The paths handed to rm, in the order of the commands. A path is listed even if its command
    // failed or there was nothing to delete, so tests look at the disk separately when they need
    // to know what is left.
    Strings removed() const {
        Strings paths;
        for (const Command& command : m_backend->commands) {
            if (command.tool == "/bin/rm") {
                // Index 1 is the path after "-rf". at() throws on a command without it, which
                // fails the test instead of reading past the end.
                paths.push_back(command.absoluteArguments().at(1));
            }
        }
        return paths;
    }

    // The order of the members is part of the design: the later ones use the earlier ones, and
    // destruction goes the other way. The services are removed first, then the environment is
    // restored, and the folder goes last.
    enginetest::ProductFolder m_folder;
    testsupport::ScopedEnv m_home;
    testsupport::ScopedEnv m_tmp;
    // m_services keeps just a pointer to it, so it has to be declared before m_services to outlive
    // it.
    enginetest::RecordingAlert m_alert;
    // Shared with the services, and kept here as well so that tests can replace its hooks and read
    // or clear its commands between runs.
    std::shared_ptr<testsupport::TestAuthorizationBackend> m_backend =
        std::make_shared<testsupport::TestAuthorizationBackend>();
    platform::AuthorizationRef m_handle = nullptr;
    std::set<std::string> m_failing;  // the last argument of each command that fails
    Strings m_shell;                  // each started program's words, as a command line
    Strings m_lastWords;              // the last one's
    Strings m_signalLines;            // what the FIFO beside the scripts held when each command ran
    // Given back unchanged as the program's result, so it has the layout of a wait status: exit
    // code 1 is written 1 << 8, and a bare signal number means killed.
    int m_shellStatus = 0;            // the wait status the finalizer's command line ends with
    uint32_t m_user = 0;              // the user the job runs as, and so its finalizer
    // The hooks capture the fixture and read its fields when they are called, so a test may change
    // m_user or m_shellStatus between two runs without installing the services again. No program
    // is started: the runner notes the words and the content of the FIFO and returns the status
    // chosen by the test.
    platform::ScopedServices m_services{{.alert = &m_alert,
                                         .authorizationBackend = m_backend,
                                         .programRunner =
                                             [this](const std::vector<std::string>& words) {
                                                 m_shell.push_back(testsupport::commandLine(words));
                                                 m_lastWords = words;
                                                 m_signalLines.push_back(signalText());
                                                 return m_shellStatus;
                                             },
                                         .effectiveUser = [this] { return m_user; }}};

    // Has to be a member because its rows are built from the fixture's folders, and because it
    // creates the links that some of them go through.
    std::vector<GuardCase> guardCases();
};

// Checks the order of decisions: the files come first, then the folders to delete, then the
// remove-if-empty folders, and whether one of those is empty is asked when its turn comes. Since
// standIn() really deletes, a decision depends on the removals before it, which a list worked out
// in advance would get wrong.
TEST_F(RemovalTest, DecidesEachListedPathAtItsOwnTurn) {
    struct Case {
        const char* name;
        Strings files;  // made before the run (a name ending in "/" is a folder)
        // In the order of the property list: REMOVE_LIST's FILES, then REMOVE and REMOVE_IF_EMPTY
        // of its DIRECTORIES.
        Strings listFiles, listRemove, listRemoveIfEmpty;
        bool savePreferences;
        // The rm commands in exact order, as standardized paths, so a row also fails when the
        // right paths go in the wrong sequence.
        Strings expectedRemoved;
        Strings expectedKept;
    };
    // Two rows show why the turn matters. With "p/parent" before "p/parent/child" the parent still
    // holds the child when it is looked at, so it stays and just the child goes. With
    // "q/parent/child" first, the parent is empty by its turn and goes too. In the row on personal
    // settings "homeward" is not inside the home, yet it is kept because its path starts with the
    // same text.
    const std::vector<Case> cases = {
        {"a missing path still goes to rm",
         {"a/empty/"},
         {"a/missing.txt"},
         {},
         {"a/empty"},
         false,
         {"a/missing.txt", "a/empty"},
         {}},
        {"keeping personal settings keeps every path that starts with the home's text",
         {"home/p.plist", "home/Cache/", "homeward/x.plist", "out/y.txt"},
         {"home/p.plist", "homeward/x.plist", "out/y.txt"},
         {},
         {"home/Cache"},
         true,
         {"out/y.txt"},
         {"home/p.plist", "home/Cache", "homeward/x.plist"}},
        {"without that choice the same paths go",
         {"home/p.plist", "home/Cache/", "homeward/x.plist", "out/y.txt"},
         {"home/p.plist", "homeward/x.plist", "out/y.txt"},
         {},
         {"home/Cache"},
         false,
         {"home/p.plist", "homeward/x.plist", "out/y.txt", "home/Cache"},
         {}},
        {"a file and a plain folder go without a look inside",
         {"d/file.txt", "d/full/inner.txt", "d/e/"},
         {"d/file.txt"},
         {"d/full/"},
         {"d/e/"},
         false,
         {"d/file.txt", "d/full", "d/e"},
         {}},
        {"a hidden file keeps a remove-if-empty folder",
         {"h/dir/.hidden", "h/x.txt"},
         {"h/x.txt"},
         {},
         {"h/dir"},
         false,
         {"h/x.txt"},
         {"h/dir/.hidden"}},
        {"a folder that held only listed files goes after them",
         {"o/dir/a.txt", "o/dir/b.txt"},
         {"o/dir/a.txt", "o/dir/b.txt"},
         {},
         {"o/dir"},
         false,
         {"o/dir/a.txt", "o/dir/b.txt", "o/dir"},
         {}},
        {"a parent listed before its remove-if-empty child stays",
         {"p/parent/child/", "p/f.txt"},
         {"p/f.txt"},
         {},
         {"p/parent", "p/parent/child"},
         false,
         {"p/f.txt", "p/parent/child"},
         {"p/parent"}},
        {"a parent listed after its child goes with it",
         {"q/parent/child/", "q/f.txt"},
         {"q/f.txt"},
         {},
         {"q/parent/child", "q/parent"},
         false,
         {"q/f.txt", "q/parent/child", "q/parent"},
         {}},
        {"a folder to delete that is also remove-if-empty goes only when empty",
         {"r/dir/keep.txt", "r/f.txt"},
         {"r/f.txt"},
         {"r/dir/"},
         {"r/dir"},
         false,
         {"r/f.txt"},
         {"r/dir/keep.txt"}},
        {"paths are standardized before the decision and the command",
         {"s/x/y.txt", "s/e/"},
         {"s//x/./y.txt"},
         {},
         {"s/e/./"},
         false,
         {"s/x/y.txt", "s/e"},
         {}},
    };
    // Keeps the order of the entries, which the comparison with removed() relies on, and leaves
    // the spelling alone so that the standardizing is left to the job.
    const auto absolute = [this](const Strings& relative) {
        Strings out;
        for (const std::string& path : relative) {
            out.push_back(at(path));
        }
        return out;
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (const std::string& file : row.files) {
            if (file.ends_with("/")) {
                testsupport::makeDirectories(at(file));
            } else {
                testsupport::writeFile(at(file), "x");
            }
        }
        writeList(absolute(row.listFiles), absolute(row.listRemove), absolute(row.listRemoveIfEmpty));
        // The rows share one fixture, so the commands of the row before would otherwise be counted
        // in removed().
        m_backend->commands.clear();
        // A run that keeps some of its paths is still a finished run, so the result is the same
        // for the rows with kept folders.
        EXPECT_EQ(uninstall(row.savePreferences), kUninstallDone);
        EXPECT_EQ(removed(), absolute(row.expectedRemoved));
        for (const std::string& kept : row.expectedKept) {
            EXPECT_TRUE(fs::exists(at(kept))) << kept;
        }
        for (const std::string& file : row.files) {
            // Deletes the whole top folder of the entry: "home/p.plist" has its first slash at 4,
            // so "home" goes. Several files in one folder repeat the call, which does no harm
            // because remove_all accepts a missing path.
            fs::remove_all(at(file.substr(0, file.find('/'))));
        }
        // Some rows have just deleted the home. It must exist before the next run, because a HOME
        // that names a missing folder is not taken and the job would turn to the home from the
        // password database.
        testsupport::makeDirectories(m_folder.home());
    }
}

// The file in the home is listed first and an ordinary folder after it, so the second lookup line
// marks the place where the log entries for the kept file must have ended.
TEST_F(RemovalTest, KeptPersonalSettingsGetOnlyTheirLookupLine) {
    testsupport::writeFile(at("home/p.plist"), "x");
    testsupport::makeDirectories(at("e"));
    writeList({at("home/p.plist")}, {}, {at("e")});
    testsupport::LogCapture log;
    uninstall(true);
    // The slice holds whatever was logged between the two lookups. An exact match with two lines
    // shows that the kept path gets neither an "Executing String" line nor a result line.
    EXPECT_EQ(slice(log.lines(), "Looking for File/Directory", "Looking for File/Directory " + at("e")),
              (Strings{"Looking for File/Directory " + at("home/p.plist"),
                       "Looking for File/Directory " + at("e")}));
}

// Whether a folder is empty cannot be asked when it cannot be listed; root lists every
// folder, so the job runs in a child that has given up the right to bypass permissions.
TEST_F(RemovalTest, AnUnlistableRemoveIfEmptyFolderIsKeptWithAnError) {
    testsupport::writeFile(at("u/locked/data.txt"), "keep me");
    testsupport::writeFile(at("u/f.txt"), "x");
    // The execute bit alone allows passing through the folder to a known name but not listing it.
    // It is set after data.txt has been written, since creating a file needs the write permission.
    fs::permissions(at("u/locked"), fs::perms::owner_exec);
    writeList({at("u/f.txt")}, {}, {at("u/locked")});

    // The rights are given up in a child so that the parent keeps them for the checks and the
    // cleanup that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // One bit for each finding, so both can be reported in one exit status. The largest value
        // is 3, which stays clear of the 10 and 11 used when the capabilities cannot be dropped.
        int code = 0;
        if (const int failed = dropPermissionBypass()) {
            _exit(failed);
        }
        testsupport::LogCapture log;
        uninstall(false);
        // The commands are recorded in the child's copy of the backend, which the parent never
        // sees, so the comparison has to be made here.
        if (removed() != Strings{at("u/f.txt")}) {
            code |= 1;
        }
        // The log is checked as well, since a folder that is silently kept would look the same as
        // one that was found to hold something.
        if (!log.contains("Error:Cannot list " + at("u/locked") + ", keeping it")) {
            code |= 2;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the unlistable folder was given to rm, or the file was not";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "no Error line named the unlistable folder";
    // 10 and 11 also have the bit for 2 set, and 11 the bit for 1, so the checks above would fail
    // as well and blame the job. This one names the real cause.
    EXPECT_LT(WEXITSTATUS(status), 10) << "the child could not drop its capabilities";
    // Given back before the last check so that a test run by an ordinary user can look at the
    // file, and so that the folder can be cleaned up.
    fs::permissions(at("u/locked"), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(at("u/locked/data.txt")));
}

// Run as root, the finalizer needs no permission changed; run by anybody else, the product
// folder is handed to that user (its ownership, never a mode for all).
TEST_F(RemovalTest, RunsEachCommandWithItsArgumentsAndLogsEachStepInOrder) {
    for (const uint32_t user : {0u, 1000u}) {
        SCOPED_TRACE("user " + std::to_string(user));
        m_user = user;
        m_backend->commands.clear();
        m_shell.clear();
        // finalizerFolder() must find the folder of the present round and no other, so what the
        // first round left is deleted and the temporary folder is made anew with its private mode.
        fs::remove_all(tmpDir());
        testsupport::makeDirectories(tmpDir());
        fs::permissions(tmpDir(), fs::perms::owner_all);
        testsupport::writeFile(at("x/a.txt"), "x");
        writeList({at("x/a.txt")}, {}, {at("x")});
        testsupport::LogCapture log;
        EXPECT_EQ(uninstall(false), kUninstallDone);

        const std::string product = m_folder.productDirectory();
        // The whole sequence in order: the listed paths, the receipts and, for a user other than
        // root, the hand-over of the product folder.
        std::vector<std::pair<std::string, Strings>> expectedCommands = {
            {"/bin/rm", {"-rf", at("x/a.txt")}},
            {"/bin/rm", {"-rf", at("x")}},
            {"/usr/sbin/pkgutil", {"--forget", kReceiptApp}},
            {"/usr/sbin/pkgutil", {"--forget", kReceiptSupport}},
        };
        if (user != 0) {
            // -R goes through the whole folder and -P keeps it from following links, so a link
            // inside the product folder does not change the owner of something outside it. The
            // user is given as a number, so the account needs no name on the machine.
            expectedCommands.push_back({"/bin/chown", {"-RP", "1000", product}});
        }
        std::vector<std::pair<std::string, Strings>> commands;
        // Reduced to the tool and its arguments, a form that compares with the expected list
        // directly and that the test framework can print when they differ.
        for (const Command& command : m_backend->commands) {
            commands.emplace_back(command.tool, command.absoluteArguments());
        }
        EXPECT_EQ(commands, expectedCommands);

        const std::string tmp = finalizerFolder() + "/";
        // finalizerFolder() is empty when nothing was deployed, and then `tmp` is just "/".
        // Stopping here avoids comparing log lines with paths under the root.
        ASSERT_NE(tmp, "/");
        EXPECT_EQ(fs::status(tmp).permissions(), fs::perms::owner_all);
        // The texts are compared exactly, with their spelling and the blank at the end of some of
        // them, so a change to a log message in the job has to be made here too. The deployment
        // logs the target first, then the source, then the result, once per script.
        Strings expectedLines = {
            "Looking for File/Directory " + at("x/a.txt"),
            "Executing String /bin/rm -rf " + at("x/a.txt") + " ",
            "Succesfully deleted " + at("x/a.txt") + " ",
            "Looking for File/Directory " + at("x"),
            "Executing String /bin/rm -rf " + at("x") + " ",
            "Succesfully deleted " + at("x") + " ",
            std::string("Executing String /usr/sbin/pkgutil --forget ") + kReceiptApp + " ",
            std::string("Succesfully clean up the receipt ") + kReceiptApp,
            std::string("Executing String /usr/sbin/pkgutil --forget ") + kReceiptSupport + " ",
            std::string("Succesfully clean up the receipt ") + kReceiptSupport,
            tmp + "tsremwatch.sh",
            resources() + "/tsremwatch.sh",
            "Copy Succesful ",
            tmp + "bootstrap.sh",
            resources() + "/bootstrap.sh",
            "Copy Succesful ",
            "Deployment Succesfull ",
        };
        // The owner changes after the scripts have been copied and before the closing line, so a
        // log with these lines in another place fails.
        if (user != 0) {
            expectedLines.push_back("Executing String /bin/chown -RP 1000 " + product);
            expectedLines.push_back("Changed permissions for " + product);
        }
        expectedLines.push_back("The Remove Tessarin Finised");
        EXPECT_EQ(slice(log.lines(), "Looking for File/Directory", "The Remove Tessarin Finised"),
                  expectedLines);
        ASSERT_EQ(m_shell.size(), 1u);
        // env -i empties the environment and the fixed PATH follows, so the finalizer finds its
        // tools in the system folders whatever the caller had set.
        EXPECT_TRUE(m_shell[0].starts_with("/usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin "))
            << m_shell[0];
        // The path is quoted in the way the recorded line was and has a blank on both sides, so it
        // must be a whole word. It names the deployed copy and not the script in the bundle, which
        // is in the folder that may be removed.
        EXPECT_NE(m_shell[0].find(" " + testsupport::commandLine({tmp + "bootstrap.sh"}) + " "),
                  std::string::npos)
            << m_shell[0];
    }
}

TEST_F(RemovalTest, AFailedCommandIsLoggedAndTheRunGoesOn) {
    testsupport::writeFile(at("f/a.txt"), "x");
    testsupport::writeFile(at("f/b.txt"), "x");
    writeList({at("f/a.txt"), at("f/b.txt")}, {}, {at("f")});
    // The first is the last argument of an rm command, the second that of a pkgutil command, so
    // one file and one receipt fail while their neighbours succeed.
    m_failing = {at("f/a.txt"), kReceiptApp};
    testsupport::LogCapture log;
    // A failed removal or receipt does not change the result code of the run. It is seen in the
    // log, and in the record when a job has one.
    EXPECT_EQ(uninstall(false), kUninstallDone);
    EXPECT_TRUE(log.contains("Error:Failed to delete " + at("f/a.txt")));
    EXPECT_TRUE(log.contains(std::string("Error:Failed to clean up the receipt ") + kReceiptApp));
    EXPECT_TRUE(log.contains(std::string("Succesfully clean up the receipt ") + kReceiptSupport));
    // a.txt stays, so the folder is kept; b.txt still had its turn.
    EXPECT_EQ(removed(), (Strings{at("f/a.txt"), at("f/b.txt")}));
    EXPECT_TRUE(fs::exists(at("f/a.txt")));
}

// The paths that may never go, each in several spellings, and a few beside them that may:
// the named ones, then every row of the table of protected folders. Links in the test's
// folder lead to the root, the home and the home's Library.
std::vector<GuardCase> RemovalTest::guardCases() {
    const std::string product = m_folder.productDirectory();
    const std::string home = m_folder.home();
    const std::string root = at("links/root");
    // Asks about the link itself and does not follow it. The links are made once per fixture,
    // since creating one under a name that is taken would throw, so a test may ask for the table
    // again.
    if (!fs::exists(fs::symlink_status(root))) {
        testsupport::makeDirectories(at("links"));
        testsupport::makeDirectories(home + "/Library");
        testsupport::makeDirectories(product + "/Support");
        fs::create_directory_symlink("/", root);
        fs::create_directory_symlink(home, at("links/home"));
        fs::create_directory_symlink(home + "/Library", at("links/library"));
        // Two ways out from inside the product folder: this link leads to /etc, and the next one
        // to the folder that holds the home. Paths through them look like the product's own but
        // must be judged by where they lead.
        fs::create_directory_symlink("/etc", product + "/Support/link");
        fs::create_directory_symlink(m_folder.temp(), product + "/up");
    }
    // These rows give refused paths in spellings that a plain text comparison would miss: other
    // letter case, doubled slashes, "." and "..", "~", /private in front, and links. For example
    // "/tmp/x/.." becomes "/tmp", and product + "/up/home" begins in the product folder but is the
    // home itself.
    std::vector<GuardCase> cases = {
        {"", false},
        {"relative/path", false},
        {"./x", false},
        {"/", false},
        {"//", false},
        {"/..", false},
        {"/Applications", false},
        {"/applications/.", false},
        {"/opt", false},
        {"/opt/tessarin", false},
        {"/srv/www", false},
        {"/snap/core", false},
        {"/run/user/0", false},
        {"/nix/store/x", false},
        {"/Volumes/Disk/x", false},
        {"/Network/Servers", false},
        {"/cores/core.1", false},
        {"/Users/Shared", false},
        {"/users/shared/Tessarin/", false},
        {"/Library", false},
        {"//Library/./", false},
        {"/library/../Library", false},
        {"/Library/Application Support", false},
        {"/library/preferences/", false},
        {"/Library/LaunchDaemons", false},
        {"/var", false},
        {"/var/db/receipts", false},
        {"/var/db/receipts/com.orvane.tessarin2019.app.plist", false},
        {"/var/tmp/x", false},
        {"/private", false},
        {"/private/var/db/receipts", false},
        {"/private/etc/hosts", false},
        {"/private/tmp", false},
        {"/PRIVATE/Tmp/", false},
        {"/tmp", false},
        {"/tmp/.", false},
        {"/tmp/x/..", false},
        {"/usr/local", false},
        {"/usr/local/", false},
        {"/usr/local/bin", false},
        {"/usr/local/share/man", false},
        {"/USR/Local/Share", false},
        {"/usr/local/lib/x", false},
        {"/usr/local/etc/x.conf", false},
        {"/usr/local/include/x.h", false},
        {"/usr/local/libexec", false},
        {"/usr/local/man/man1", false},
        {"/usr/local/sbin/x", false},
        {"/usr/local/src/x", false},
        {"/usr/local/tessarin/../bin", false},
        {"/usr/bin/x", false},
        {"/etc/passwd", false},
        {"/lib64/x", false},
        {"/System/Library", false},
        {"/Users/someone", false},
        {"/home/someone/", false},
        // Homes that no account names: their Library is a home's all the same.
        {"/Users/someone/Library", false},
        {"/users/someone/library/preferences/", false},
        {"/home/someone/Library/Caches", false},
        {"/Users/someone/x/../Library/LaunchAgents", false},
        {"~", false},
        {"~/", false},
        {"~/.", false},
        {"~/Library", false},
        {"~/library/", false},
        {"~/Library/Preferences", false},
        {"~/Library/Caches/.", false},
        {"~/Library/../Library", false},
        {upper(home), false},
        {home + "/./Library/Preferences", false},
        {m_folder.temp(), false},  // it holds the home folder
        {root + "/var/db/receipts", false},
        {root + "/private/var/x", false},
        {root + "/Users/Shared/x", false},
        {root + "/usr/local/share", false},
        {root + "/etc/passwd", false},
        {at("links/home") + "/Library", false},
        {at("links/home") + "/Library/Preferences", false},
        {at("links/library") + "/Caches", false},
        {product + "/Support/link/passwd", false},
        {product + "/up/home", false},
    };
    // Takes rows from the same table as the guard, so a rule added there is tested here without a
    // new row. The paths written out above do not depend on the table and would still notice a
    // rule that went missing.
    for (const platform::protectedfolders::Rule& rule : platform::protectedfolders::rules()) {
        using platform::protectedfolders::Kind;
        std::string base(rule.path);
        if (base.ends_with("/*")) {
            base.replace(base.size() - 1, 1, "somebody");
        }
        Strings spellings;
        // The path of such a rule is relative to a Library folder. It is tried under /Library,
        // under the test's home in two spellings, and under the homes of accounts in /Users and
        // /home that need not exist.
        if (rule.kind == Kind::Library) {
            // Open rules get no row here, as they do not refuse a path. For the remaining kinds
            // each spelling below comes to the same folder once it is standardized.
            spellings = {"/Library/" + base,
                         "/library/" + upper(base) + "/",
                         "~/Library/" + base,
                         home + "/Library/./" + base,
                         "/Users/somebody/Library/" + base,
                         "/home/somebody/library/" + upper(base)};
        } else if (rule.kind != Kind::Open) {
            spellings = {base, base + "/", "/" + base, base + "/.", base + "/x/..", upper(base)};
            // With "/" the spelling through the link would end in a slash and, once standardized,
            // name the link itself. That is an entry in the test's folder and not the root.
            if (base != "/") {
                spellings.push_back(root + base);
            }
            // Just this kind also refuses what is inside the folder. For the others the folder is
            // protected but an entry in it may be the product's: "/usr/local" is refused above and
            // "/usr/local/x" is allowed below.
            if (rule.kind == Kind::Tree) {
                spellings.push_back(base + "/inside/x");
            }
        }
        for (const std::string& path : spellings) {
            cases.push_back({path, false});
        }
    }
    // Last: a removal of the link itself may change what the paths through it reach.
    for (const std::string& path :
         {std::string("/usr/local/x"), std::string("/usr/local/tessarin"), std::string("/tmp/x"),
          std::string("/private/tmp/x"), std::string("/Applications/Tessarin 2019/x"),
          std::string("/Library/Application Support/Orvane"),
          std::string("~/Library/Preferences/com.orvane.tessarin2019.plist"),
          std::string("/Users/someone/Library/Preferences/com.orvane.tessarin2019.plist"),
          std::string("/home/someone/Library/Caches/com.orvane.tessarin2019"), product + "/Support/link"}) {
        // These show that the guard is not too wide: each lies beside or below a refused path. The
        // last is the link to /etc itself, which may go because removing a link leaves its
        // destination alone.
        cases.push_back({path, true});
    }
    return cases;
}

TEST_F(RemovalTest, NeverRemovesWhatCannotBelongToTheProduct) {
    // One job serves the whole table, so the rows also show that the answer for one path does not
    // affect the next.
    TsUninstallImp job;
    for (const GuardCase& row : guardCases()) {
        SCOPED_TRACE(row.path);
        m_backend->commands.clear();
        // A new capture for each row, so the count of exactly one line below refers to this path
        // alone.
        testsupport::LogCapture log;
        // The paths step hands each entry over standardized.
        const int32_t result = job.removePath(platform::path::standardize(row.path), &m_handle);
        if (row.allowed) {
            EXPECT_EQ(result, kUninstallDone);
            EXPECT_EQ(m_backend->commands.size(), 1u);
        } else {
            EXPECT_EQ(result, kUninstallCommandFailed);
            EXPECT_TRUE(m_backend->commands.empty());
            // Has to be an ASSERT because the message below reads the first line. It also shows
            // that a refusal is logged once and not followed by further errors.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(anyLineHas(
                log.lines(),
                "Error:", "Refused to remove or change " + platform::path::standardize(row.path) + ":"))
                << log.lines()[0];
        }
    }
    // A last look at the real system: rows led to this file directly and through links, so it
    // would be gone if a refused path had reached a real deletion.
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// The finalizer's shell rules, made from the same table, say the same as the guard for
// every path of the table above, reason for reason; and the bundle's finalizer holds
// exactly those rules.
TEST_F(RemovalTest, TheFinalizersRulesAgreeWithTheGuard) {
    std::vector<std::string> paths;
    for (const GuardCase& row : guardCases()) {
        // The guard is given standardized paths, so the shell rules get the same text; otherwise
        // differences in spelling would show up as differences between the rules.
        paths.push_back(platform::path::standardize(row.path));
    }
    // The rules file is passed as "$0" and sourced, which defines `protected`; the paths follow as
    // "$@". For each one the function's exit status chooses between "+" with the reason and "-".
    // The NUL after each answer allows a reason to hold any other character, and the sign keeps an
    // empty reason apart from no protection.
    std::string command = "sh -c " +
                          platform::shell::quote(
                              ". \"$0\" && for p in \"$@\"; do "
                              "if r=$(protected \"$p\"); then printf '+%s\\0' \"$r\"; "
                              "else printf '%s\\0' -; fi; done") +
                          " " + platform::shell::quote(TS_PROTECTED_RULES_SH);
    for (const std::string& path : paths) {
        // The line passes through the shell that popen starts, so each path is quoted to arrive as
        // one argument with its blanks and special characters unchanged.
        command += " " + platform::shell::quote(path);
    }
    FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, shell)) > 0) {
        // Appended with its length, because the output holds NUL characters and a C string would
        // end at the first of them.
        output.append(buffer, got);
    }
    // pclose waits for the shell, and 0 means that it ran to the end. A rules file that could not
    // be read fails here and not as a puzzling difference in the answers.
    ASSERT_EQ(pclose(shell), 0);
    Strings answers;
    // Cuts at each NUL and leaves the NUL out: the bytes "-", NUL, "+x", NUL become "-" and "+x".
    // As the last answer is terminated too, there is no empty piece at the end.
    for (size_t start = 0; start < output.size();) {
        const size_t end = output.find('\0', start);
        answers.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    // The loop below pairs answers and paths by position, so a differing count would read past the
    // end or compare the wrong ones.
    ASSERT_EQ(answers.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        // No value means that the path may go, and otherwise the value is the reason. Adding the
        // same "+" makes the two sides directly comparable, wording included.
        const std::optional<std::string> guard = RemovalGuard::protectionOf(paths[i]);
        EXPECT_EQ(answers[i], guard ? "+" + *guard : "-") << paths[i];
    }

    const std::string rules = testsupport::readFile(TS_PROTECTED_RULES_SH);
    const std::string finalizer = testsupport::readFile(TS_FINALIZER_SCRIPT);
    // The whole text of the rules must occur unchanged and begin at the start of a line, so a copy
    // that was edited by hand in the script is noticed.
    EXPECT_NE(finalizer.find("\n" + rules), std::string::npos);
    // The placeholder must have been replaced when the script was put together; one that is left
    // over would mean a second place without the rules.
    EXPECT_EQ(finalizer.find("@TS_PROTECTED_RULES@"), std::string::npos);
}

// The home as HOME may spell it: each spelling of the same folder is that folder, and with
// -savepreferences the listed path under it stays while the one beside it goes. A HOME of
// "/", a relative one, a missing folder or a system folder is not taken: the password
// database's home is used, and nothing of the test's folder counts as personal. The job
// edits the preferences in the home it uses, so those runs happen in a child whose view of
// that home is a fresh tmpfs of its own.
TEST_F(RemovalTest, TheHomeIsHomeStandardizedOrElseTheDatabasesHome) {
    const std::string home = m_folder.home();
    // The folder around the home, from which some spellings are built. They write the last
    // component as "home", so they fit only as long as the fixture uses that name.
    const std::string folder = platform::path::deletingLastComponent(home);
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // Copied into a string at once, because getpwuid returns storage that a later lookup in the
    // password database may overwrite.
    const std::string database = platform::path::standardize(entry->pw_dir);
    struct Case {
        std::string home;
        // Whether HOME is used. If it is, the expected home is the test's in its standard form,
        // and otherwise the one from the database.
        bool taken;
    };
    // The folder "y" in one of the spellings is never made. The row still has to be taken, which
    // shows that ".." is worked out on the text and not by walking through the disk.
    const std::vector<Case> cases = {
        {"/" + home, true}, {home + "/.", true},   {folder + "/./home", true}, {folder + "/y/../home", true},
        {home + "/", true}, {"/", false},          {"relative/home", false},   {home + "/missing", false},
        {"/etc", false},    {"/usr/local", false},
    };
    const Strings listed = {at("home/p.plist"), at("out/y.txt")};
    // Remembers that a row could not be run, so the remaining rows are still checked before the
    // test reports itself as skipped.
    bool isolated = true;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.home);
        testsupport::ScopedEnv homeEnv("HOME", row.home);
        EXPECT_EQ(platform::FileManager::homeDirectory(), row.taken ? home : database);
        for (const std::string& path : listed) {
            // Written for each row, because the run of the row before has deleted at least one of
            // them.
            testsupport::writeFile(path, "x");
        }
        writeList(listed, {}, {at("gone")});  // a missing path still goes to rm
        m_backend->commands.clear();
        if (row.taken) {
            EXPECT_EQ(uninstall(true), kUninstallDone);
            // The personal file is missing from this list and must still exist, while the one
            // beside the home and the missing path are handed to rm.
            EXPECT_EQ(removed(), (Strings{at("out/y.txt"), at("gone")}));
            EXPECT_TRUE(fs::exists(at("home/p.plist")));
            continue;
        }
        // Here the personal settings are kept in the database's home, and neither listed path is
        // inside it, so both go although the choice is set. The recorded commands exist only in
        // the child's memory, so the comparison is made there and comes back as 0 or 1.
        const int outcome = inChildWithPrivateHome(database, [&] {
            return uninstall(true) == kUninstallDone && removed() == Strings{listed[0], listed[1], at("gone")}
                       ? 0
                       : 1;
        });
        if (outcome == kNoPrivateHome) {
            isolated = false;
            continue;
        }
        EXPECT_EQ(outcome, 0) << "the job did not remove both listed paths";
    }
    if (!isolated) {
        // Comes after the loop, so a machine without the right to mount still checks the rows
        // whose HOME is taken and the answer of homeDirectory() for the others.
        GTEST_SKIP() << "no private mount of " << database
                     << " (needs root): the database's home was not run";
    }
}

// A listed path in a folder that the user may not look into, as for an administrator who
// is not root: its folder is resolved once with the administrator's rights, and the
// answer passes the same test; a folder that cannot be resolved even so is refused with an
// Error line. The job runs in a child that has given up root's right to look anywhere.
TEST_F(RemovalTest, AFolderOnlyRootMayOpenIsResolvedWithTheAdministratorsRights) {
    const std::string inner = at("locked/inner");
    const std::string listed = inner + "/listed.txt";
    testsupport::writeFile(listed, "x");
    testsupport::writeFile(at("open/x.txt"), "x");
    // Done after both files have been written. With no permission at all nothing below the folder
    // can be looked up, so the user's own attempt to resolve the path must fail.
    fs::permissions(at("locked"), fs::perms::none);
    // The tool is asked about the folder and not the listed entry, so an entry that is a link
    // would not be followed. -m accepts missing parts, -z ends the answer with a NUL so that a
    // line feed in a name does no harm, and "--" keeps a path from being read as an option.
    const Command resolve{"/usr/bin/realpath", {"-m", "-z", "--", inner}, {}};
    const Command remove{"/bin/rm", {"-rf", listed}, {}};
    const std::string resolving =
        "Resolving " + inner + " with administrator rights: the user may not look into it";
    const std::string refused = "Error:Refused to remove or change " + listed + ": ";
    const std::string unresolved = "Error:Cannot resolve " + inner + " with administrator rights";
    struct Case {
        std::string name;
        std::string answer;
        int exitStatus;
        std::vector<Command> commands;
        Strings lines;
    };
    // One answer is accepted: status 0 and a single absolute path ended by a NUL. It then goes
    // through the guard like any other path, so "/etc" plus the entry's name gives /etc/listed.txt
    // and is refused. The other rows break one condition each. The NUL is appended as a character,
    // because a literal turned into a string would stop before it.
    const std::vector<Case> cases = {
        {"the real folder",
         inner + '\0',
         0,
         {resolve, remove},
         {resolving, "Executing String /bin/rm -rf " + listed + " ", "Succesfully deleted " + listed + " "}},
        {"a folder that leads into /etc",
         std::string("/etc") + '\0',
         0,
         {resolve},
         {resolving, refused + "it leads to /etc/listed.txt, inside a system folder"}},
        {"the tool fails",
         inner + '\0',
         1,
         {resolve},
         {resolving, unresolved, refused + "its folder cannot be resolved"}},
        {"a relative answer",
         std::string("inner") + '\0',
         0,
         {resolve},
         {resolving, unresolved, refused + "its folder cannot be resolved"}},
        {"two answers for one",
         inner + '\0' + "/x" + '\0',
         0,
         {resolve},
         {resolving, unresolved, refused + "its folder cannot be resolved"}},
        {"an answer cut short",
         inner,
         0,
         {resolve},
         {resolving, unresolved, refused + "its folder cannot be resolved"}},
    };

    expectPassesWithoutPermissionBypass([&] {
        int failures = 0;
        // Plays the part of the EXPECT macros, which would not be heard from inside the child: it
        // compares, prints the log lines on a mismatch and adds to the count that becomes the exit
        // status.
        const auto check = [&](const std::string& name, const std::vector<Command>& commands,
                               const Strings& lines, const testsupport::LogCapture& log) {
            // The sizes are compared first, and `same` also guards the loop, so a shorter list is
            // never read past its end. The comparison covers the tool and its arguments.
            bool same = m_backend->commands.size() == commands.size();
            for (size_t i = 0; same && i < commands.size(); ++i) {
                same = m_backend->commands[i].tool == commands[i].tool &&
                       m_backend->commands[i].absoluteArguments() == commands[i].arguments;
            }
            if (!same || log.lines() != lines) {
                std::fprintf(stderr, "case \"%s\": other commands or log lines; the lines:\n", name.c_str());
                for (const std::string& line : log.lines()) {
                    std::fprintf(stderr, "  %s\n", line.c_str());
                }
                ++failures;
            }
        };
        // One job for all the cases, and each of them expects the realpath command again, so an
        // answer must not be kept from one removal to the next.
        TsUninstallImp job;
        for (size_t i = 0; i < cases.size(); ++i) {
            m_backend->commands.clear();
            m_backend->outputFor = [&](const Command& command) {
                return command.tool == "/usr/bin/realpath" ? cases[i].answer : std::string();
            };
            // Takes the place of standIn(), so rm reports success without deleting. The listed
            // file is still there for the following cases, and the same command can be expected
            // again.
            m_backend->exitStatusFor = [&](const Command& command) {
                return command.tool == "/usr/bin/realpath" ? cases[i].exitStatus : 0;
            };
            testsupport::LogCapture log;
            (void)job.removePath(listed, &m_handle);
            check(cases[i].name, cases[i].commands, cases[i].lines, log);
        }
        {
            // Without the administrator's rights nothing is asked, and the path is refused.
            m_backend->commands.clear();
            testsupport::LogCapture log;
            (void)job.removePath(listed, nullptr);
            check("no authorization", {}, {refused + "its folder cannot be resolved"}, log);
        }
        {
            // A folder the user may open needs no privileged call before the removal.
            m_backend->commands.clear();
            testsupport::LogCapture log;
            const std::string open = at("open/x.txt");
            (void)job.removePath(open, &m_handle);
            check("an open folder", {{"/bin/rm", {"-rf", open}, {}}},
                  {"Executing String /bin/rm -rf " + open + " ", "Succesfully deleted " + open + " "}, log);
        }
        return failures;
    });
    // Given back by the parent, whatever the child reported, so that the test's folder can be
    // cleaned up by a user who is not root as well.
    fs::permissions(at("locked"), fs::perms::owner_all);
}

// Each run copies the scripts into a folder of its own with a new random name, never into a
// name that somebody could have prepared; copies left by earlier runs are not used.
TEST_F(RemovalTest, EachRunDeploysIntoAFreshPrivateFolder) {
    // Files with the names of the two scripts wait in the temporary folder itself. A deployment
    // that used fixed names there would either run them or write over them.
    testsupport::writeFile(tmpDir() + "/tsremwatch.sh", "stale");
    testsupport::writeFile(tmpDir() + "/bootstrap.sh", "stale");
    Strings folders;
    for (int run = 0; run < 2; ++run) {
        testsupport::LogCapture log;
        TsUninstallImp job;
        // Calls the hand-over directly, without the steps for paths and receipts, so the one thing
        // that may be started is the finalizer.
        EXPECT_EQ(job.RemoveUnInstaller(&m_handle), kUninstallDone);
        ASSERT_EQ(m_shell.size(), static_cast<size_t>(run + 1));
        // The blank in front makes sure that a word of the command line starts here. Inside the
        // loop this variable hides the fixture's at().
        const size_t at = m_shell.back().find(" " + tmpDir() + "/TsUninstall.");
        ASSERT_NE(at, std::string::npos) << m_shell.back();
        // The folder name has a fixed length: "/TsUninstall." is 13 characters and the random part
        // 6, together the 19 added to the length of the temporary folder's path. The + 1 steps
        // over the blank that was part of the search text.
        const std::string folder = m_shell.back().substr(at + 1, tmpDir().size() + 19);
        folders.push_back(folder);
        struct stat info {};
        // lstat again, so that a link to a folder would not pass as a folder.
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask keeps the set-id and sticky bits as well as the nine permission bits, so the
        // mode must be exactly 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        for (const char* name : {"tsremwatch.sh", "bootstrap.sh"}) {
            SCOPED_TRACE(name);
            const std::string target = folder + "/" + name;
            // Compared with the script in the bundle, so a copy of the file that says "stale"
            // would be found here.
            EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(resources() + "/" + name));
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
            EXPECT_EQ(slice(log.lines(), target, "Copy Succesful "),
                      (Strings{target, resources() + "/" + name, "Copy Succesful "}));
        }
    }
    EXPECT_NE(folders[0], folders[1]);
    // The waiting file is not just left unused but also left unchanged.
    EXPECT_EQ(testsupport::readFile(tmpDir() + "/bootstrap.sh"), "stale");
}

// A script that is missing, or that somebody other than its owner could have changed, is
// never copied or run: the hand-over fails with 4, nothing is started and nothing of the
// run's folder stays.
TEST_F(RemovalTest, AScriptThatCannotBeTrustedStartsNothing) {
    const std::string watcher = resources() + "/tsremwatch.sh";
    const std::string elsewhere = at("elsewhere.sh");
    // A script that would be accepted if it were in the right place, so the refusal of the row
    // below is due to the link and not to the owner or mode of what it leads to.
    testsupport::writeFile(elsewhere, "#!/bin/sh\n");
    fs::permissions(elsewhere, fs::perms(0755));
    struct Case {
        const char* name;
        std::function<void()> tamper;
        std::string error;  // besides "Error:Copy Failed"; empty: none
    };
    // Each row spoils one property of the first script. The text on symbolic links is the system's
    // message for ELOOP, the error of an open that refuses to follow a link. Mode 0775 adds the
    // write bit for the group to 0755, and 0757 the one for others.
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove(watcher); }, ""},
        {"a link to a script elsewhere",
         [&] {
             fs::remove(watcher);
             fs::create_symlink(elsewhere, watcher);
         },
         "Error:Cannot copy the finalizer script: " + watcher + ": Too many levels of symbolic links"},
        {"writable by its group", [&] { fs::permissions(watcher, fs::perms(0775)); },
         "Error:Cannot copy the finalizer script: " + watcher + " may be changed by another user"},
        {"writable by all", [&] { fs::permissions(watcher, fs::perms(0757)); },
         "Error:Cannot copy the finalizer script: " + watcher + " may be changed by another user"},
        {"another user's", [&] { ASSERT_EQ(lchown(watcher.c_str(), 65534, 65534), 0); },
         "Error:Cannot copy the finalizer script: " + watcher + " may be changed by another user"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "another user's" && geteuid() != 0) {
            continue;  // only root can give a file away
        }
        // Removing the file first also undoes a foreign owner, and if the row before left a link,
        // it is the link that goes. Writing without this step would follow the link and change the
        // script elsewhere.
        fs::remove(watcher);
        writeScript("tsremwatch.sh");
        row.tamper();
        m_shell.clear();
        testsupport::LogCapture log;
        TsUninstallImp job;
        EXPECT_EQ(job.RemoveUnInstaller(&m_handle), kUninstallCommandFailed);
        EXPECT_TRUE(log.contains("Error:Copy Failed"));
        if (!row.error.empty()) {
            EXPECT_TRUE(log.contains(row.error)) << testing::PrintToString(log.lines());
        }
        // The scripts are copied in a fixed order, the spoiled one first, so the second is not
        // even mentioned once the first has failed. The empty start makes the search cover every
        // line.
        EXPECT_FALSE(anyLineHas(log.lines(), "", "bootstrap.sh"));
        EXPECT_FALSE(log.contains("Deployment Succesfull "));
        EXPECT_TRUE(
            log.contains("Error:The product folder stays: the finalizer scripts could not be copied into a "
                         "private folder"));
        EXPECT_TRUE(m_shell.empty());
        EXPECT_EQ(finalizerFolder(), "");
    }
}

// The finalizer's start is checked: a script that fails, is killed or does not return in
// time (timeout's 124) is a failed hand-over, and a folder handed to the user goes back.
TEST_F(RemovalTest, AFinalizerThatDoesNotStartFailsTheHandOver) {
    // A user other than root, so the product folder is handed over before the start and there is
    // an owner to go back to when it fails.
    m_user = 1000;
    const std::string product = m_folder.productDirectory();
    struct stat before {};
    ASSERT_EQ(lstat(product.c_str(), &before), 0);
    // Written in the "uid:gid" form that chown takes. It is read before the first run, because it
    // is the state that has to return.
    const std::string owner = std::to_string(before.st_uid) + ":" + std::to_string(before.st_gid);
    struct Case {
        const char* name;
        int waitStatus;
        std::string why;
    };
    // The values are raw wait statuses. An exit code is in the second byte, so 1 << 8 is 256 and
    // reads as status 1, and 124 << 8 is 31744 and reads as status 124. A plain signal number in
    // the low bits means that the process was killed.
    for (const Case& row :
         {Case{"it exits with 1", 1 << 8, "the finalizer did not start (status 1)"},
          Case{"it does not return in time", 124 << 8, "the finalizer did not start (status 124)"},
          Case{"it is killed", SIGKILL, "the finalizer did not start (it was killed)"}}) {
        SCOPED_TRACE(row.name);
        m_shellStatus = row.waitStatus;
        m_backend->commands.clear();
        // Declared before the job, which is given a pointer to it, so it is still there when the
        // job is destroyed.
        UninstallRecord record;
        testsupport::LogCapture log;
        TsUninstallImp job;
        job.setRecord(&record);
        EXPECT_EQ(job.RemoveUnInstaller(&m_handle), kUninstallCommandFailed);
        EXPECT_TRUE(log.contains("Error:The product folder stays: " + row.why))
            << testing::PrintToString(log.lines());
        // One command gives the folder to the user and one takes it back. The first names just a
        // user, while the second restores the group too.
        ASSERT_EQ(m_backend->commands.size(), 2u);
        EXPECT_EQ(m_backend->commands[0].absoluteArguments(), (Strings{"-RP", "1000", product}));
        EXPECT_EQ(m_backend->commands[1].absoluteArguments(), (Strings{"-RP", owner, product}));
        ASSERT_EQ(record.items.size(), 1u);
        // Compared with a filled optional, so an item whose outcome was never recorded would fail
        // as well.
        EXPECT_EQ(record.items[0].succeeded, std::optional<bool>(false));
        EXPECT_EQ(record.items[0].decision.reason, row.why);
        EXPECT_EQ(finalizerFolder(), "");
    }
}

// Shows that the hand-over of the folder is a condition for the start: whether chown fails or the
// guard forbids it, no script is left behind and no program runs.
TEST_F(RemovalTest, AFailedOrRefusedPermissionChangeDeploysAndStartsNothing) {
    m_user = 1000;  // the finalizer needs the folder handed over
    struct Case {
        const char* name;
        std::string bundle;  // main bundle; empty: the fixture's
        bool chmodFails;
        bool chmodRun;
    };
    // The product folder is the one that holds the main bundle, so a bundle directly in "/" makes
    // it the root, and one in at("home") makes it the home. The guard refuses both before a
    // command is issued, which is why those rows expect none.
    for (const Case& row :
         {Case{"chown fails", "", true, true},
          Case{"the product folder is the root", "/Tessarin 2019 Uninstaller.app", false, false},
          Case{"the product folder is a home", at("home/Uninstaller.app"), false, false}}) {
        SCOPED_TRACE(row.name);
        // An optional so that rows without a bundle keep the fixture's. It ends with the row,
        // which puts the former main bundle back.
        std::optional<platform::ScopedServices> bundle;
        if (!row.bundle.empty()) {
            bundle.emplace(platform::Services{.mainBundle = std::make_shared<platform::Bundle>(row.bundle)});
        }
        // Read after the bundle has been replaced, so it is the folder of the row's own
        // uninstaller.
        const std::string product =
            platform::path::deletingLastComponent(platform::Bundle::mainBundle().bundlePath());
        // The folder is the last argument of the chown command, which is what standIn() looks for.
        m_failing = row.chmodFails ? std::set<std::string>{product} : std::set<std::string>{};
        m_backend->commands.clear();
        testsupport::LogCapture log;
        TsUninstallImp job;
        EXPECT_EQ(job.RemoveUnInstaller(&m_handle), kUninstallCommandFailed);
        EXPECT_EQ(m_backend->commands.size(), row.chmodRun ? 1u : 0u);
        EXPECT_TRUE(log.contains("Error:Failed to change permissions for " + product));
        EXPECT_TRUE(fs::is_empty(tmpDir()));
        EXPECT_TRUE(m_shell.empty());
    }
}

// Self-removal acts on the folder that holds the product bundle, and on no other: an
// uninstaller copied elsewhere still removes the listed paths but makes nothing writable
// and starts no finalizer. The folders are compared by where they really lead.
TEST_F(RemovalTest, SelfRemovalActsOnlyWhereTheProductBundleIs) {
    m_user = 1000;  // the hand-over to the user shows where self-removal acts
    const std::string product = m_folder.productDirectory();
    // The job reports resolved paths in its messages and in the FIFO, so the expected texts have
    // to be built from the resolved path too.
    const std::string realProduct = fs::canonical(product);
    const std::string realProductBundle = realProduct + "/Tessarin 2019.app";
    const std::string uninstallerName = "/Tessarin 2019 Uninstaller.app";
    fs::create_directory_symlink(product, at("Link"));
    testsupport::writeFile(at("home/Downloads/tools/private.txt"), "mine");
    // Keeps at("Library"), which each row lists as remove-if-empty, from ever being empty. The one
    // path expected at rm is therefore the row's own file.
    testsupport::writeFile(at("Library/keep.txt"), "keeps the folder");
    // The FIFO carries the product bundle's path as a line that ends with a line feed, so a path
    // with a line feed inside could not be read back as one.
    const std::string lineFeedFolder = at("Apps\nX");
    testsupport::makeDirectories(lineFeedFolder + "/Tessarin 2019.app");
    const auto notTheProductFolder = [&](const std::string& folder) {
        // Some of these folders do not exist until the loop writes the row's bundle, and
        // canonical() would throw for them while the table is being built. weakly_canonical()
        // resolves the part that exists and keeps the rest.
        return "Error:The uninstaller's folder " + std::string(fs::weakly_canonical(folder)) +
               " is not the product bundle's folder " + realProduct +
               "; nothing is made writable and no finalizer starts";
    };
    struct Case {
        const char* name;
        std::string uninstaller;    // the main bundle
        std::string productBundle;  // its path list's TESS_BUNDLE_DIR
        std::string error;          // the refusal; empty: self-removal goes ahead
    };
    // The refused rows are near misses: a folder below the product's, the one above, and a sibling
    // called the same plus " copy", which a comparison by leading text would accept. The last two
    // rows name the right folder through a link, once for the uninstaller and once for the bundle
    // in its list, and must go ahead.
    const std::vector<Case> cases = {
        {"a folder of the user's beside private files", at("home/Downloads/tools") + uninstallerName,
         m_folder.productBundle(), notTheProductFolder(at("home/Downloads/tools"))},
        {"a folder inside the product folder", product + "/Tools" + uninstallerName, m_folder.productBundle(),
         notTheProductFolder(product + "/Tools")},
        {"a sibling whose name starts with the product folder's", product + " copy" + uninstallerName,
         m_folder.productBundle(), notTheProductFolder(product + " copy")},
        {"the folder above the product folder", at("Applications") + uninstallerName,
         m_folder.productBundle(), notTheProductFolder(at("Applications"))},
        {"the product bundle's path holds a line feed", lineFeedFolder + uninstallerName,
         lineFeedFolder + "/Tessarin 2019.app",
         "Error:The product bundle's path " + std::string(fs::canonical(m_folder.temp())) +
             "/Apps\\nX/Tessarin 2019.app holds a line feed; nothing is made writable and no finalizer "
             "starts"},
        {"the product folder reached through a link", at("Link") + uninstallerName, m_folder.productBundle(),
         ""},
        {"the product bundle named through a link", m_folder.uninstallerBundle(),
         at("Link/Tessarin 2019.app"), ""},
    };
    int listed = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new name for each row, listed1.txt and so on, so that a command or a file left from
        // another row cannot be taken for this one's.
        const std::string file = at("Library/listed" + std::to_string(++listed) + ".txt");
        testsupport::writeFile(file, "x");
        testsupport::writeFile(row.uninstaller + "/Contents/Resources/PathList.plist",
                               pathList(row.productBundle, {file}, {}, {at("Library")}));
        for (const char* name : {"tsremwatch.sh", "bootstrap.sh"}) {
            // The scripts are put beside each list so that a refusal cannot come from a missing
            // script. Where the row's uninstaller is the fixture's own, directly or through the
            // link, they are there already and copy_file would throw.
            if (!fs::exists(row.uninstaller + "/Contents/Resources/" + name)) {
                fs::copy_file(resources() + "/" + name, row.uninstaller + "/Contents/Resources/" + name);
            }
        }
        // Replaces the main bundle for the length of the row. The fixture's backend and program
        // runner stay in use, as the checks below read what they recorded.
        const platform::ScopedServices bundle(
            {.mainBundle = std::make_shared<platform::Bundle>(row.uninstaller)});
        fs::remove_all(tmpDir());
        testsupport::makeDirectories(tmpDir());
        fs::permissions(tmpDir(), fs::perms::owner_all);
        m_backend->commands.clear();
        m_shell.clear();
        m_signalLines.clear();
        testsupport::LogCapture log;

        const int32_t result = uninstall(false);

        EXPECT_EQ(removed(), (Strings{file})) << "the listed paths go in every case";
        EXPECT_FALSE(fs::exists(file));
        // chown is the command that would act on the uninstaller's folder, so its absence is what
        // shows that a private folder was left alone.
        const bool chmodRun =
            std::any_of(m_backend->commands.begin(), m_backend->commands.end(),
                        [](const Command& command) { return command.tool == "/bin/chown"; });
        if (row.error.empty()) {
            EXPECT_EQ(result, kUninstallDone);
            EXPECT_TRUE(chmodRun);
            ASSERT_EQ(m_shell.size(), 1u);
            // At the moment the finalizer started, the FIFO already held the real path of the
            // product bundle with its line feed. This is the resolved path even in the rows that
            // go through a link.
            EXPECT_EQ(m_signalLines, (Strings{realProductBundle + "\n"}));
        } else {
            EXPECT_EQ(result, kUninstallCommandFailed);
            EXPECT_FALSE(chmodRun);
            EXPECT_TRUE(m_shell.empty());
            EXPECT_TRUE(log.contains(row.error)) << testing::PrintToString(log.lines());
            EXPECT_TRUE(fs::is_empty(tmpDir())) << "nothing deployed";
        }
    }
    // The file beside the misplaced uninstaller is still there and unchanged after all the runs.
    EXPECT_EQ(testsupport::readFile(at("home/Downloads/tools/private.txt")), "mine");
}

// The command line goes through a real shell to a stand-in that writes down its arguments:
// every word must arrive whole and unchanged, whatever the names hold, in an environment
// that keeps nothing of the caller's but the language.
TEST_F(RemovalTest, TheFinalizerGetsEachNameAsOneUnchangedArgument) {
    // Holds both kinds of quotes, a variable, two forms of command substitution, a backslash,
    // blanks and letters outside ASCII. If a shell expanded or split the text at some point, the
    // argument that arrives would differ.
    const std::string odd = "It's \"odd\" $HOME `true` $(true) \\ Ünïcødé ✓";
    const std::string tmp = at("t " + odd);
    const std::string product = at("Apps/" + odd);
    const std::string bundle = product + "/Un " + odd + ".app";
    testsupport::makeDirectories(tmp);
    fs::permissions(tmp, fs::perms::owner_all);
    // Put over the fixture's TMPDIR until the test ends, so the deployed script's own path has the
    // odd name as well.
    testsupport::ScopedEnv tmpEnv("TMPDIR", tmp);
    for (const char* name : {"tsremwatch.sh", "bootstrap.sh"}) {
        testsupport::writeFile(bundle + "/Contents/Resources/" + name, "#!/bin/sh\n");
        fs::permissions(bundle + "/Contents/Resources/" + name, fs::perms(0755));
    }
    testsupport::makeDirectories(product + "/Tessarin 2019.app");
    testsupport::writeFile(
        bundle + "/Contents/Resources/PathList.plist",
        pathList(product + "/Tessarin 2019.app", {product + "/gone.txt"}, {}, {product + "/gone"}));
    // An optional, so that it can be ended before the test does, as soon as the job has read its
    // paths from it.
    std::optional<platform::ScopedServices> oddBundle(
        platform::Services{.mainBundle = std::make_shared<platform::Bundle>(bundle)});
    // The language in force while the command line is made. It is changed before the line is run,
    // so the check below can tell which of the two the finalizer gets.
    const testsupport::ScopedEnv language("LANG", "de_DE.UTF-8");
    TsUninstallImp job;
    EXPECT_EQ(job.RemoveUnInstaller(&m_handle), kUninstallDone);
    oddBundle.reset();
    ASSERT_EQ(m_shell.size(), 1u);

    // The deployed copy becomes the stand-in: "$0" and each argument, NUL-terminated, and
    // its environment.
    std::string folder;
    // The run's own folder is the one entry here, since the temporary folder was made for this
    // test and the hand-over was called once.
    for (const auto& entry : fs::directory_iterator(tmp)) {
        folder = entry.path().string();
    }
    const std::string script = folder + "/bootstrap.sh";
    const std::string record = at("args.bin");
    const std::string environment = at("env.txt");
    fs::remove(script);
    // Writes "$0" and the arguments with a NUL after each, because a blank or line feed as
    // separator could also be part of a name. env is called by its full path, so the result does
    // not depend on PATH.
    testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > " +
                                       platform::shell::quote(record) + "\n/usr/bin/env > " +
                                       platform::shell::quote(environment) + "\n");
    fs::permissions(script, fs::perms(0700));
    {
        const testsupport::ScopedEnv path("PATH", at("fakebin") + ":/usr/bin:/bin");
        const testsupport::ScopedEnv ifs("IFS", "/");
        const testsupport::ScopedEnv env("ENV", at("evil.sh"));
        const testsupport::ScopedEnv bashEnv("BASH_ENV", at("evil.sh"));
        const testsupport::ScopedEnv preload("LD_LIBRARY_PATH", at("lib"));
        const testsupport::ScopedEnv otherLanguage("LANG", "fr_FR.UTF-8");
        // The real runner this time, called with the words that the fixture's hook had noted, so
        // the quoting and the environment are tested on a true process.
        ASSERT_EQ(platform::shell::programRunner(m_lastWords), 0) << m_shell[0];
    }
    Strings variables;
    std::istringstream listed(testsupport::readFile(environment));
    for (std::string line; std::getline(listed, line);) {
        if (!line.starts_with("PWD=") && !line.starts_with("SHLVL=") && !line.starts_with("_=")) {
            variables.push_back(line);  // what the shell itself sets is not the caller's
        }
    }
    // Exactly these two, in this order. LANG has the value from the time the command line was
    // made, not the French one that was set when it was run.
    EXPECT_EQ(variables, (Strings{"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=de_DE.UTF-8"}));

    const std::string bytes = testsupport::readFile(record);
    Strings words;
    // Split as in the test of the shell rules: each word ends at its NUL, so a word with blanks or
    // line feeds stays whole.
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\0', start);
        words.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // The script sees its own deployed path, then three arguments: the id of the uninstaller's
    // process, the product folder and the uninstaller's bundle.
    EXPECT_EQ(words,
              (Strings{script, std::to_string(platform::ProcessInfo::processIdentifier()), product, bundle}));
}

}  // namespace

// What the tools say reaches the log as lines of its own, never our streams; a receipt the
// receipt tool does not know is gone already, which does not keep a run from being done.
TEST_F(RemovalTest, WhatAToolSaysIsLoggedAndAnUnknownReceiptCountsAsGone) {
    // The two receipts get different answers, and the second has two lines, the last with an
    // escape character in it. Log lines must therefore be split at line feeds and escaped.
    m_backend->outputFor = [](const Command& command) {
        if (command.tool != "/usr/sbin/pkgutil") {
            return std::string();
        }
        return command.arguments.back() == kReceiptApp
                   ? std::string("pkgutil: No receipt for '") + kReceiptApp +
                         "' found at '/var/db/receipts'.\n"
                   : std::string("Forgot package '") + kReceiptSupport + "' on '/'.\nsecond\x1b[2Kline\n";
    };
    m_backend->exitStatusFor = [](const Command& command) {
        return command.tool == "/usr/sbin/pkgutil" && command.arguments.back() == kReceiptApp ? 1 : 0;
    };
    writeList({at("x/a.txt")}, {}, {at("x")});
    UninstallRecord record;
    testsupport::LogCapture log;
    TsUninstallImp job;
    job.setRecord(&record);
    EXPECT_EQ(job.UninstallTessarinApp(false, &m_handle), kUninstallDone);
    // The test fills in the result code itself before the record is judged, since exitStatusFor()
    // is given nothing but the record.
    record.resultCode = kUninstallDone;
    // The first "pkgutil: " is put in front by the log to name the tool, and the second is part of
    // the tool's own message.
    EXPECT_TRUE(log.contains(std::string("pkgutil: pkgutil: No receipt for '") + kReceiptApp +
                             "' found at '/var/db/receipts'."));
    EXPECT_TRUE(log.contains(std::string("pkgutil: Forgot package '") + kReceiptSupport + "' on '/'."));
    EXPECT_TRUE(log.contains("pkgutil: second\\x1b[2Kline")) << "escaped as every logged value";
    const auto receipt = std::find_if(record.items.begin(), record.items.end(),
                                      [](const PlanItem& item) { return item.item == kReceiptApp; });
    ASSERT_NE(receipt, record.items.end());
    // The command ended with 1, yet the item counts as done: the text of the answer says that
    // there is no such receipt, and that is the state the run wanted.
    EXPECT_EQ(receipt->decision.reason, "not registered");
    EXPECT_EQ(receipt->succeeded, std::optional<bool>(true));
    EXPECT_EQ(receipt->stillThere, std::optional<bool>(false));
    EXPECT_EQ(exitStatusFor(record), kExitSucceeded);

    // Any other failure of the receipt tool is a receipt that stayed.
    m_backend->outputFor = [](const Command&) { return std::string("pkgutil: cannot read the receipt\n"); };
    // The same exit code with a different message, now for both receipts. What separates this from
    // the case above is the text, not the status.
    m_backend->exitStatusFor = [](const Command& command) {
        return command.tool == "/usr/sbin/pkgutil" ? 1 : 0;
    };
    // A new record and a new job, so the items of the first run cannot take part in the second
    // judgement.
    UninstallRecord failed;
    TsUninstallImp again;
    again.setRecord(&failed);
    EXPECT_EQ(again.UninstallTessarinApp(false, &m_handle), kUninstallDone);
    failed.resultCode = kUninstallDone;
    // The call itself still returns kUninstallDone, because the run went through all its steps.
    // That receipts stayed is visible in the status made from the record.
    EXPECT_EQ(exitStatusFor(failed), kExitItemsStayed);
}

// A listed file that failed to go from a folder the user may not look into is still
// there: the run looks for it with its rights rather than taking "cannot see" for "gone".
TEST_F(RemovalTest, WhatStaysInAFolderOnlyRootMayOpenIsLookedForWithTheRunsRights) {
    const std::string listed = at("locked/inner/listed.txt");
    testsupport::writeFile(listed, "x");
    // Written before the folder is locked. at("Library") was not made, and as a missing path it
    // goes to rm too; the item looked at below is found by its name, so the extra one does not
    // disturb.
    writeList({listed}, {}, {at("Library")});
    fs::permissions(at("locked"), fs::perms::none);
    expectPassesWithoutPermissionBypass([&] {
        int failures = 0;
        // The same failed removal twice, with opposite answers from the privileged look, so a
        // fixed "still there" or "gone" would fail in one of the rounds.
        for (const bool thereWithRights : {true, false}) {
            m_backend->commands.clear();
            // realpath has to answer with the real folder, ended by a NUL, or the path would be
            // refused and no removal would be tried.
            m_backend->outputFor = [&](const Command& command) {
                return command.tool == "/usr/bin/realpath" ? at("locked/inner") + '\0' : std::string();
            };
            m_backend->exitStatusFor = [&](const Command& command) {
                if (command.tool == "/bin/rm") {
                    return 1;  // the removal fails
                }
                // The exit status is the answer of the test tool: 0 when the entry exists, 1 when
                // it does not. Other tools, pkgutil for one, succeed.
                return command.tool == "/usr/bin/test" ? (thereWithRights ? 0 : 1) : 0;
            };
            UninstallRecord record;
            TsUninstallImp job;
            job.setRecord(&record);
            (void)job.UninstallTessarinApp(false, &m_handle);
            const auto item = std::find_if(record.items.begin(), record.items.end(),
                                           [&](const PlanItem& entry) { return entry.item == listed; });
            // Both halves of the question are needed. -e follows links and so says no for a link
            // that leads nowhere, while -L says yes for it, and such a link is still an entry that
            // stayed.
            const bool asked =
                std::any_of(m_backend->commands.begin(), m_backend->commands.end(), [&](const Command& c) {
                    return c.tool == "/usr/bin/test" &&
                           c.arguments == Strings{"-e", listed, "-o", "-L", listed};
                });
            // The missing item is checked first, so the iterator is not used when it points past
            // the end. An outcome that was left open differs from both true and false and counts
            // as a failure.
            if (item == record.items.end() || item->stillThere != std::optional<bool>(thereWithRights) ||
                !asked) {
                std::fprintf(stderr, "there with rights %d: stillThere wrong or not asked\n",
                             thereWithRights);
                ++failures;
            }
        }
        return failures;
    });
    fs::permissions(at("locked"), fs::perms::owner_all);
}
