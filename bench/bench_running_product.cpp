// The running-product check against its floor (list the process table and read each exe
// link, nothing else) and against what a script would do instead (spawn pgrep), over a
// table of about a thousand processes: a built one in a temporary folder, and /proc.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"
#include "platform/Services.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kProcesses = 1000;

// Lists the table and reads every exe link into one buffer; the least any scan must do.
void floorScan(benchmark::State& state, const std::string& root) {
    char buffer[4096];
    for (auto _ : state) {
        DIR* dir = opendir(root.c_str());
        int readable = 0;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
                continue;
            }
            char name[300];
            std::snprintf(name, sizeof name, "%s/exe", entry->d_name);
            readable += readlinkat(dirfd(dir), name, buffer, sizeof buffer) > 0;
        }
        closedir(dir);
        benchmark::DoNotOptimize(readable);
    }
}

void isRunningProduct(benchmark::State& state, const std::string& root) {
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

// A product folder, and a table of processes none of which is the product, so that every
// check walks the whole list. Gives the product's uninstaller, to be the main bundle.
std::shared_ptr<const platform::Bundle> buildFixture(const std::string& base) {
    const std::string product = base + "/Applications/Tessarin 2019";
    fs::create_directories(product + "/Tessarin 2019 Uninstaller.app/Contents/MacOS");
    const char* shapes[] = {"/usr/bin/worker-", "/usr/lib/systemd/systemd-unit-",
                            "/opt/Other Vendor/Tool.app/Contents/MacOS/tool-",
                            "/home/user/.local/bin/script-"};
    for (int pid = 1; pid <= kProcesses; ++pid) {
        const fs::path entry = fs::path(base) / "proc" / std::to_string(pid);
        fs::create_directories(entry);
        const std::string target = pid % 50 == 0 ? product + "/Tessarin 2019.app/Contents/MacOS/Helper"
                                                 : shapes[pid % 4] + std::to_string(pid);
        fs::create_symlink(target, entry / "exe");
    }
    return std::make_shared<platform::Bundle>(product + "/Tessarin 2019 Uninstaller.app");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/ts-bench-XXXXXX";
    const char* base = mkdtemp(pattern);
    if (base == nullptr) {
        return 1;
    }
    std::optional<platform::ScopedServices> quiet(
        platform::Services{.logSink = [](const std::string&) {}, .mainBundle = buildFixture(base)});
    const std::string built = std::string(base) + "/proc";

    benchmark::RegisterBenchmark("floor/built table", floorScan, built)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("isRunningProduct/built table", isRunningProduct, built)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("floor//proc", floorScan, std::string("/proc"))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("isRunningProduct//proc", isRunningProduct, std::string("/proc"))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("pgrep -x Tessarin//proc", pgrep)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    quiet.reset();
    std::error_code error;
    fs::remove_all(base, error);
    return 0;
}
