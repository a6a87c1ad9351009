// The running-product check against its floor and against what a script would do instead
// (spawn pgrep), over two tables: a built one of 300 processes in a temporary folder (a
// quarter of them another user's, whose exe link may not be read), and /proc, which
// bench_running_product.sh fills in the sandbox with 300 processes, a quarter of them
// nobody's, as a desktop's table holds.
// Run as root, the /proc scans are also made as the user nobody (effective ids only,
// given back after each run), where the exe links of everyone else's processes may not
// be read and the check falls back to cmdline and the kernel's name.
//
// The floor lists the table and reads every exe link into one buffer; where the link may
// not be read, cmdline and the kernel's name of the executable (comm): the least any scan
// must do that sees other users' processes and, as the check does, also knows a product
// process whose argv[0] names another program. A bare floor that reads the name only where
// argv[0] is not absolute is measured for reference. Repetitions are interleaved at random and the medians
// compared; any Google Benchmark flag given on the command line replaces the defaults.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InterleavedRuns.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"
#include "platform/Services.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kProcesses = 300;
constexpr uid_t kNobody = 65534;
constexpr const char* kFloorBuilt = "floor/built table";
constexpr const char* kCheckBuilt = "isRunningProduct/built table";
constexpr const char* kFloorProc = "floor//proc";
constexpr const char* kCheckProc = "isRunningProduct//proc";
constexpr const char* kFloorNobody = "floor//proc as nobody";
constexpr const char* kBareProc = "bare floor//proc";
constexpr const char* kBareNobody = "bare floor//proc as nobody";
constexpr const char* kCheckNobody = "isRunningProduct//proc as nobody";
constexpr const char* kPgrep = "pgrep -x Tessarin//proc";

// While it lives the process acts as nobody towards the file system and /proc; root gets
// its own ids back at the end, since only the effective ones change.
class AsNobody {
public:
    explicit AsNobody(bool wanted) : m_active(wanted) {
        if (m_active && (setegid(kNobody) != 0 || seteuid(kNobody) != 0)) {
            std::perror("seteuid(nobody)");
            std::exit(1);
        }
    }
    ~AsNobody() {
        if (m_active && (seteuid(0) != 0 || setegid(0) != 0)) {
            std::perror("seteuid(0)");
            std::exit(1);
        }
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    bool m_active;
};

struct ScanCount {
    int processes = 0;
    int unreadable = 0;  // exe link refused: the fallback's work
};

ssize_t readEntry(int rootFd, const char* pid, const char* leaf, char (&buffer)[4096]) {
    char name[300];
    std::snprintf(name, sizeof name, "%s/%s", pid, leaf);
    const int fd = openat(rootFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const ssize_t length = read(fd, buffer, sizeof buffer);
    close(fd);
    return length;
}

// Whether a scan reads the kernel's name of every process whose exe link is refused, as
// the check must, or only where argv[0] is not absolute.
enum class Names { Refused, NotAbsolute };

ScanCount floorScanOnce(const std::string& root, char (&buffer)[4096], Names names = Names::Refused) {
    ScanCount count;
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) {
        return count;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        ++count.processes;
        char name[300];
        std::snprintf(name, sizeof name, "%s/exe", entry->d_name);
        if (readlinkat(dirfd(dir), name, buffer, sizeof buffer) >= 0 || errno == ENOENT) {
            continue;
        }
        ++count.unreadable;
        const bool absolute = readEntry(dirfd(dir), entry->d_name, "cmdline", buffer) > 0 && buffer[0] == '/';
        if (names == Names::Refused || !absolute) {
            benchmark::DoNotOptimize(readEntry(dirfd(dir), entry->d_name, "comm", buffer));
        }
    }
    closedir(dir);
    return count;
}

void floorScan(benchmark::State& state, const std::string& root, bool asNobody, Names names) {
    const AsNobody identity(asNobody);
    char buffer[4096];
    for (auto _ : state) {
        benchmark::DoNotOptimize(floorScanOnce(root, buffer, names));
    }
}

void isRunningProduct(benchmark::State& state, const std::string& root, bool asNobody) {
    const AsNobody identity(asNobody);
    const platform::ScopedServices table({.procRoot = root});
    for (auto _ : state) {
        benchmark::DoNotOptimize(TsUninstallUtility::isRunningProduct("Tessarin"));
    }
}

void pgrep(benchmark::State& state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "/usr/bin/pgrep";
    char exact[] = "-x";
    char word[] = "Tessarin";
    char* argv[] = {program, exact, word, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start pgrep");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A product folder, and a table of processes none of which is the product, so that every
// check walks the whole list. Every fourth process is another user's as a scan by someone
// else sees it (an exe that cannot be read as a link, as /proc refuses it): mostly with an
// absolute argv[0], some relative to their working folder, some known by their name alone.
// Gives the product's uninstaller, to be the main bundle.
std::shared_ptr<const platform::Bundle> buildFixture(const std::string& base) {
    const std::string product = base + "/Applications/Tessarin 2019";
    fs::create_directories(product + "/Tessarin 2019 Uninstaller.app/Contents/MacOS");
    fs::create_directories(base + "/work");
    writeFile(base + "/work/helper", "");
    const char* shapes[] = {"/usr/bin/worker-", "/usr/lib/systemd/systemd-unit-",
                            "/opt/Other Vendor/Tool.app/Contents/MacOS/tool-",
                            "/home/user/.local/bin/script-"};
    for (int pid = 1; pid <= kProcesses; ++pid) {
        const fs::path entry = fs::path(base) / "proc" / std::to_string(pid);
        fs::create_directories(entry);
        const std::string target = pid % 50 == 0 ? product + "/Tessarin 2019.app/Contents/MacOS/Helper"
                                                 : shapes[pid % 4] + std::to_string(pid);
        if (pid % 4 != 3) {
            fs::create_symlink(target, entry / "exe");
            continue;
        }
        std::string argv0 = target;
        std::string commandName = target.substr(target.rfind('/') + 1).substr(0, 15);
        if (pid % 20 == 7) {
            argv0 = "./helper";
            fs::create_symlink(base + "/work", entry / "cwd");
        } else if (pid % 20 == 11) {
            argv0 = commandName;
        }
        writeFile(entry / "exe", "");
        writeFile(entry / "cmdline", argv0 + '\0' + "--serve" + '\0');
        writeFile(entry / "stat", std::to_string(pid) + " (" + commandName + ") S 1 1 1 0 -1\n");
        writeFile(entry / "comm", commandName + '\n');
    }
    return std::make_shared<platform::Bundle>(product + "/Tessarin 2019 Uninstaller.app");
}

}  // namespace

int main(int argc, char** argv) {
    if (!benchsupport::initializeInterleaved(argc, argv)) {
        return 2;
    }

    char pattern[] = "/tmp/ts-bench-XXXXXX";
    const char* base = mkdtemp(pattern);
    if (base == nullptr) {
        return 1;
    }
    std::optional<platform::ScopedServices> quiet(
        platform::Services{.logSink = [](const std::string&) {}, .mainBundle = buildFixture(base)});
    const std::string built = std::string(base) + "/proc";
    const bool root = geteuid() == 0;

    const auto add = [](const char* name, auto&&... args) {
        benchmark::RegisterBenchmark(name, args...)->Unit(benchmark::kMicrosecond);
    };
    add(kFloorBuilt, floorScan, built, false, Names::Refused);
    add(kCheckBuilt, isRunningProduct, built, false);
    add(kFloorProc, floorScan, std::string("/proc"), false, Names::Refused);
    add(kBareProc, floorScan, std::string("/proc"), false, Names::NotAbsolute);
    add(kCheckProc, isRunningProduct, std::string("/proc"), false);
    if (root) {
        add(kFloorNobody, floorScan, std::string("/proc"), true, Names::Refused);
        add(kBareNobody, floorScan, std::string("/proc"), true, Names::NotAbsolute);
        add(kCheckNobody, isRunningProduct, std::string("/proc"), true);
    }
    add(kPgrep, pgrep);
    benchsupport::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    char buffer[4096];
    const ScanCount builtCount = floorScanOnce(built, buffer);
    std::printf("\nratios of the medians (real time):\n");
    reporter.printRatio("built table: isRunningProduct / floor", kCheckBuilt, kFloorBuilt);
    reporter.printRatio(root ? "/proc as root: isRunningProduct / floor" : "/proc: isRunningProduct / floor",
                        kCheckProc, kFloorProc, "<= 1.20");
    if (root) {
        reporter.printRatio("/proc as nobody: isRunningProduct / floor", kCheckNobody, kFloorNobody,
                            "<= 1.20");
    }
    reporter.printRatio(
        root ? "(reference) /proc as root: check / bare floor" : "(reference) /proc: check / bare floor",
        kCheckProc, kBareProc);
    if (root) {
        reporter.printRatio("(reference) /proc as nobody: check / bare floor", kCheckNobody, kBareNobody);
    }
    reporter.printRatio("/proc: pgrep / isRunningProduct", kPgrep, kCheckProc);
    std::printf("built table: %d processes, %d of them another user's (cmdline/name fallback)\n",
                builtCount.processes, builtCount.unreadable);
    const ScanCount own = floorScanOnce("/proc", buffer);
    std::printf("/proc as uid %u: %d processes, %d exe links refused (cmdline/name fallback)\n",
                static_cast<unsigned>(geteuid()), own.processes, own.unreadable);
    if (root) {
        const AsNobody identity(true);
        const ScanCount nobody = floorScanOnce("/proc", buffer);
        std::printf("/proc as nobody: %d processes, %d exe links refused (cmdline/name fallback)\n",
                    nobody.processes, nobody.unreadable);
    } else {
        std::printf("run as root for the scans as nobody\n");
    }

    quiet.reset();
    std::error_code error;
    fs::remove_all(base, error);
    return 0;
}
