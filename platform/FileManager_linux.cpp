#include "platform/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/Path.h"

namespace platform {
namespace {

std::optional<struct passwd> passwordEntry(uid_t uid, std::vector<char>& buffer) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    buffer.assign(16384, '\0');
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

bool isPrivateFolderOf(const std::string& path, uid_t uid) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool FileManager::fileExists(const std::string& path) {
    bool isDirectory = false;
    return fileExists(path, isDirectory);
}

bool FileManager::fileExists(const std::string& path, bool& isDirectory) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return false;
    }
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), &closedir);
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (errno != 0) {
        return std::nullopt;
    }
    return names;
}

bool FileManager::removeItem(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return false;
    }
    std::filesystem::remove_all(path, error);
    return !error;
}

bool FileManager::copyItem(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(out, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    // The creation mode was filtered by the umask; the copy keeps the source's bits.
    ok = fchmod(out, info.st_mode & 07777) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlink(target.c_str());
    }
    return ok;
}

bool FileManager::writeFileAtomically(const std::string& path, std::string_view bytes, std::string* reason) {
    const auto fail = [reason](const std::string& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    const std::string folder = path::deletingLastComponent(path);
    std::string temporary =
        path::appendingComponent(folder.empty() ? "." : folder, "." + path::lastComponent(path) + ".XXXXXX");
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    const int writeError = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(std::strerror(writeError != 0 ? writeError : EIO));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return fail(std::strerror(renameError));
    }
    return true;
}

std::string FileManager::homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer;
    const auto entry = passwordEntry(geteuid(), buffer);
    return entry && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

std::string FileManager::temporaryDirectory() {
    const uid_t uid = geteuid();
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/' && isPrivateFolderOf(fromEnvironment, uid)) {
        std::string dir(fromEnvironment);
        if (dir.back() != '/') {
            dir.push_back('/');
        }
        return dir;
    }
    const std::string dir = "/tmp/TsUninstall-" + std::to_string(uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return "";
    }
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
        (info.st_mode & 077) != 0) {
        return "";  // somebody else's folder, or a link: nothing of ours goes there
    }
    return dir + "/";
}

std::string FileManager::userName() {
    std::vector<char> buffer;
    const auto entry = passwordEntry(getuid(), buffer);
    return entry && entry->pw_name != nullptr ? std::string(entry->pw_name) : std::string();
}

}  // namespace platform
