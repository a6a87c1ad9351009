// Where the report may go: a dry run with -report at each kind of target. What is no
// regular file (a link, whatever it leads to, a device, a FIFO, a socket, a folder), a
// folder that others may write (as root), and a place that the run removes are refused
// with one Error line and left exactly as they were; a report that is written is always a
// new file of the running user, mode 0644 less the umask, whatever sat at the path.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TsUninstall/UninstallCommand.h"
#include "TsUninstall/UninstallReport.h"
#include "platform/Bundle.h"
#include "support/CommandLine.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// What can be seen of a file without opening anything through it.
struct Look {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    ino_t inode = 0;
    std::string linkTarget;
    std::string content;               // of a regular file
    std::vector<std::string> entries;  // of a folder

    bool operator==(const Look&) const = default;
};

Look lookAt(const std::string& path) {
    Look look;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return look;
    }
    look = {true, info.st_mode, info.st_uid, info.st_ino, {}, {}, {}};
    std::error_code error;
    if (S_ISLNK(info.st_mode)) {
        look.linkTarget = fs::read_symlink(path, error).string();
    } else if (S_ISREG(info.st_mode)) {
        look.content = testsupport::readFile(path);
    } else if (S_ISDIR(info.st_mode)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            look.entries.push_back(entry.path().filename().string());
        }
    }
    return look;
}

// A Unix socket bound at `path` for as long as it lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : m_fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound = m_fd >= 0 && path.size() < sizeof address.sun_path &&
                bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound = false;

private:
    int m_fd;
};

struct Target {
    const char* name;
    // Lays the target out; gives the -report path and the stand-in a link leads to (if
    // any), or absent when this machine cannot make the target.
    std::function<std::optional<std::pair<std::string, std::string>>()> make;
    std::optional<std::string> refusal;  // absent: the report is written
    bool asRootOnly = false;             // the rule holds for root alone
};

class ReportTargetTest : public enginetest::JobTest {
protected:
    ReportTargetTest() { std::cout.rdbuf(m_plan.rdbuf()); }
    ~ReportTargetTest() override { std::cout.rdbuf(m_stdout); }

    // Runs `-dryrun -report path`, as the program runs it without a display.
    int dryRunReportingTo(const std::string& path) {
        testsupport::CommandLine argv({"-dryrun", "-report", path});
        argv.install();
        UninstallCommand command;
        command.parseParameters();
        return command.runWithoutDisplay();
    }

    std::ostringstream m_plan;
    std::streambuf* m_stdout = std::cout.rdbuf();
};

TEST_F(ReportTargetTest, TheReportIsANewFileOfItsOwnOrNothing) {
    const bool root = geteuid() == 0;
    const std::string t = m_folder.temp();
    const std::string reports = t + "/reports";
    const std::string passwd = t + "/etc/passwd";  // stands in for the machine's
    const std::string device = t + "/dev/null";    // made where the test may
    const auto inReports =
        [&](const std::string& name) -> std::optional<std::pair<std::string, std::string>> {
        return std::pair{reports + "/" + name, std::string()};
    };
    const auto folderOfMode = [&](mode_t mode) {
        const std::string folder = t + "/shared";
        testsupport::makeDirectories(folder);
        chmod(folder.c_str(), mode);
        return std::pair{folder + "/report.json", std::string()};
    };
    const std::string product = m_folder.productDirectory();
    std::optional<BoundSocket> socket;
    const Target targets[] = {
        {"nothing there yet", [&] { return inReports("new.json"); }, std::nullopt},
        {"a report of an earlier run",
         [&] {
             testsupport::writeFile(reports + "/old.json", "{}\n");
             return inReports("old.json");
         },
         std::nullopt},
        {"a planted file of mode 06777, another user's",
         [&] {
             const std::string planted = reports + "/planted.json";
             testsupport::writeFile(planted, "planted");
             if (root && chown(planted.c_str(), 65534, 65534) != 0) {
                 return std::optional<std::pair<std::string, std::string>>();
             }
             chmod(planted.c_str(), 06777);
             return inReports("planted.json");
         },
         std::nullopt},
        {"a link to the password file",
         [&] {
             testsupport::writeFile(passwd, "root:x:0:0:root:/root:/bin/bash\n");
             fs::create_symlink(passwd, reports + "/passwd.json");
             return std::optional(std::pair{reports + "/passwd.json", passwd});
         },
         "it is a symbolic link"},
        {"a link that leads nowhere yet",
         [&] {
             fs::create_symlink(t + "/elsewhere.json", reports + "/dangling.json");
             return std::optional(std::pair{reports + "/dangling.json", t + "/elsewhere.json"});
         },
         "it is a symbolic link"},
        {"a null device",
         [&] {
             testsupport::makeDirectories(t + "/dev");
             if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 return std::optional<std::pair<std::string, std::string>>();
             }
             return std::optional(std::pair{device, std::string()});
         },
         "it is a device"},
        {"a link to a null device",
         [&] {
             testsupport::makeDirectories(t + "/dev");
             if (!fs::exists(fs::symlink_status(device)) &&
                 mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 return std::optional<std::pair<std::string, std::string>>();
             }
             fs::create_symlink(device, reports + "/stdout");
             return std::optional(std::pair{reports + "/stdout", device});
         },
         "it is a symbolic link"},
        {"a FIFO",
         [&] {
             mkfifo((reports + "/fifo.json").c_str(), 0600);
             return inReports("fifo.json");
         },
         "it is a FIFO"},
        {"a socket",
         [&]() -> std::optional<std::pair<std::string, std::string>> {
             socket.emplace(reports + "/socket.json");
             if (!socket->bound) {
                 return std::nullopt;
             }
             return inReports("socket.json");
         },
         "it is a socket"},
        {"a folder",
         [&] {
             testsupport::makeDirectories(reports + "/folder.json");
             return inReports("folder.json");
         },
         "it is a folder"},
        {"a folder, written with a slash",
         [&] {
             return std::optional(std::pair{reports + "/", std::string()});
         },
         "it is a folder"},
        {"a folder that is not there", [&] { return inReports("missing/report.json"); },
         "its folder cannot be opened: No such file or directory"},
        {"a folder that others may write", [&] { return std::optional(folderOfMode(0777)); },
         "users other than root may write its folder", true},
        {"a sticky folder as /tmp is", [&] { return std::optional(folderOfMode(01777)); },
         "users other than root may write its folder", true},
        {"a folder its group may write", [&] { return std::optional(folderOfMode(0775)); },
         "users other than root may write its folder", true},
        {"inside the product folder",
         [&] {
             return std::optional(std::pair{product + "/report.json", std::string()});
         },
         "it lies in " + product + ", which this uninstallation removes"},
        {"inside the uninstaller's bundle",
         [&] {
             return std::optional(
                 std::pair{m_folder.uninstallerBundle() + "/Contents/report.json", std::string()});
         },
         "it lies in " + product + ", which this uninstallation removes"},
        {"inside a listed folder, reached through a link",
         [&] {
             testsupport::makeDirectories(t + "/Library/Caches/x");
             fs::create_directory_symlink(t + "/Library/Caches/x", t + "/logs");
             return std::optional(std::pair{t + "/logs/report.json", std::string()});
         },
         "it lies in " + t + "/Library/Caches/x, which this uninstallation removes"},
        {"a listed file itself, in other letter case",
         [&] {
             testsupport::makeDirectories(t + "/Library/Preferences");
             return std::optional(std::pair{t + "/Library/Preferences/A.PLIST", std::string()});
         },
         "it lies in " + t + "/Library/Preferences/a.plist, which this uninstallation removes"},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        std::error_code error;
        fs::remove_all(reports, error);
        fs::remove_all(t + "/shared", error);
        fs::remove_all(t + "/logs", error);
        testsupport::makeDirectories(reports);
        chmod(reports.c_str(), 0755);
        if (target.asRootOnly && !root) {
            std::cout.rdbuf(m_stdout);
            std::cout << "[ SKIPPED  ] " << target.name << ": a rule for root's runs\n";
            std::cout.rdbuf(m_plan.rdbuf());
            continue;
        }
        const std::optional<std::pair<std::string, std::string>> made = target.make();
        if (!made) {
            std::cout.rdbuf(m_stdout);
            std::cout << "[ SKIPPED  ] " << target.name << ": this machine cannot make it\n";
            std::cout.rdbuf(m_plan.rdbuf());
            continue;
        }
        const auto& [path, standIn] = *made;
        const Look before = lookAt(path);
        const Look standInBefore = lookAt(standIn);
        testsupport::LogCapture log;

        EXPECT_EQ(dryRunReportingTo(path), 0);

        std::vector<std::string> errors;
        for (const std::string& line : log.lines()) {
            if (line.starts_with("Error:")) {
                errors.push_back(line);
            }
        }
        const Look after = lookAt(path);
        EXPECT_TRUE(standIn.empty() || lookAt(standIn) == standInBefore) << "what the link leads to changed";
        if (target.refusal) {
            EXPECT_EQ(errors, std::vector<std::string>{"Error:Cannot write the report " + path + ": " +
                                                       *target.refusal});
            EXPECT_TRUE(after == before) << "the target changed";
            continue;
        }
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_TRUE(after.exists);
        EXPECT_TRUE(S_ISREG(after.mode));
        EXPECT_NE(after.inode, before.inode) << "written into the file that was there";
        EXPECT_EQ(after.mode & 07777, 0644u & ~static_cast<unsigned>(umask(umask(0))));
        EXPECT_EQ(after.owner, geteuid());
        EXPECT_TRUE(after.content.starts_with("{\n  \"schema\": ")) << after.content;
        // No temporary file is left beside it.
        EXPECT_EQ(lookAt(reports).entries.size(), path.starts_with(reports + "/") ? 1u : 0u);
    }
}

// What the run may not see: a target that turns into a link or a FIFO after the check
// before the run is still refused when the report is written at the end.
TEST_F(ReportTargetTest, TheRulesHoldAgainWhenTheReportIsWritten) {
    const std::string t = m_folder.temp();
    testsupport::writeFile(t + "/passwd", "root:x:0:0\n");
    fs::create_symlink(t + "/passwd", t + "/link.json");
    mkfifo((t + "/fifo.json").c_str(), 0600);
    for (const auto& [name, reason] :
         {std::pair{"link.json", "it is a symbolic link"}, {"fifo.json", "it is a FIFO"}}) {
        SCOPED_TRACE(name);
        const std::string path = t + "/" + name;
        const Look before = lookAt(path);
        testsupport::LogCapture log;
        EXPECT_FALSE(writeUninstallReport(path, "{}\n"));
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"Error:Cannot write the report " + path + ": " + reason});
        EXPECT_TRUE(lookAt(path) == before);
    }
    EXPECT_EQ(testsupport::readFile(t + "/passwd"), "root:x:0:0\n");
}

// A copy of the uninstaller run from another folder removes the listed paths but leaves
// its own folder and the product folder alone: a report may go beside the copy or into
// the product folder, not into the product bundle.
TEST_F(ReportTargetTest, BesideACopyOfTheUninstallerTheReportMayGo) {
    const std::string downloads = m_folder.temp() + "/Downloads";
    const std::string copy = downloads + "/Tessarin 2019 Uninstaller.app";
    testsupport::makeDirectories(downloads);
    fs::copy(m_folder.uninstallerBundle(), copy, fs::copy_options::recursive);
    const platform::ScopedServices copied({.mainBundle = std::make_shared<platform::Bundle>(copy)});
    const std::string product = m_folder.productDirectory();
    EXPECT_EQ(reportPathRefusal(downloads + "/report.json"), std::nullopt);
    EXPECT_EQ(reportPathRefusal(product + "/report.json"), std::nullopt);
    EXPECT_EQ(reportPathRefusal(m_folder.productBundle() + "/report.json"),
              "it lies in " + m_folder.productBundle() + ", which this uninstallation removes");
}

}  // namespace
