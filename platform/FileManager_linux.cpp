/*
 * Implements the platform's file operations on Linux system calls, returning false, an absent
 * value or an empty string instead of throwing errors of its own. Both atomic writers fill a
 * temporary file in the target's folder, set its mode, sync and close it, and only then rename it
 * into place; the one for new files also works relative to a folder descriptor that
 * openNewFileTarget leaves open. Checks on files that are read are made on the opened descriptor,
 * so what was checked is what is read. The folder functions accept a candidate from the
 * environment only after looking at it, and otherwise fall back to a fixed source.
 */
#include "platform/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "platform/ProtectedFolders.h"

namespace platform {
namespace {

// The strings of the returned entry (pw_name, pw_dir) point into `buffer`, so the caller must keep
// that vector alive and unchanged while it uses the entry.
std::optional<struct passwd> passwordEntry(uid_t uid, std::vector<char>& buffer) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    buffer.assign(16384, '\0');
    // A user without an entry gives a return of 0 and a null `found`, so both are tested. An entry
    // too big for the buffer counts as absent too; there is no retry with a larger one.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

// Reading by others is allowed, only writing is not: mode 0755 passes, 0775 and 1777 do not.
bool isPrivateFolderOf(const std::string& path, uid_t uid) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Read rather than set and restored, which would race with other threads making files.
mode_t currentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            // The blank in the format matches the tab after the colon, and %o reads the digits as
            // octal. Other lines convert nothing, so the loop goes on to the next one.
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return static_cast<mode_t>(mask);
        }
    }
    // Without the line from /proc, the mask can only be learned by setting another; the second
    // call puts it back at once.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Why a file of this mode is no place for a new file's contents: writing through it would
// change what it stands for (the file a link leads to, a device, a reader at a FIFO), and
// renaming over it would replace it.
std::optional<std::string> refusalOfKind(mode_t mode) {
    if (S_ISREG(mode)) {
        return std::nullopt;
    }
    if (S_ISLNK(mode)) {
        return "it is a symbolic link";
    }
    if (S_ISDIR(mode)) {
        return "it is a folder";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device";
    }
    if (S_ISFIFO(mode)) {
        return "it is a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket";
    }
    return "it is no regular file";
}

// The folder of a new file, opened once, and the file's name in it.
struct NewFileTarget {
    UniqueFd folder;
    std::string name;
};

// Opens the folder of `path` and looks at what its last name is there, without following
// it; the refusal, or absent when the file may be written.
std::optional<std::string> openNewFileTarget(const std::string& path, bool onlyOwnerWritesFolder,
                                             NewFileTarget& target) {
    // A trailing slash can only name a folder, so it is refused before the path is split.
    if (path.empty() || path.back() == '/') {
        return "it is a folder";
    }
    std::string name = path::lastComponent(path);
    if (name == "." || name == "..") {
        return "it is a folder";
    }
    const std::string folder = path::deletingLastComponent(path);
    // A bare name such as "notes.txt" has no folder part and is looked up in the current folder.
    // Links on the way to the folder are followed here; only the last name is held to be no link.
    target.folder.reset(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.folder.valid()) {
        return std::string("its folder cannot be opened: ") + std::strerror(errno);
    }
    struct stat info {};
    if (fstat(target.folder.get(), &info) != 0) {
        return std::strerror(errno);
    }
    // Another user who may write the folder could have put the file there, or could put
    // one there while it is written.
    const uid_t user = geteuid();
    if (onlyOwnerWritesFolder &&
        ((info.st_uid != user && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        return user == 0 ? "users other than root may write its folder" : "other users may write its folder";
    }
    // ENOENT is the good case of a free name. Any other failure means that the name could not be
    // judged, so it refuses as well.
    if (fstatat(target.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::optional<std::string> refusal = refusalOfKind(info.st_mode)) {
            return refusal;
        }
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    // The name is filled in only on success, whereas the folder may already be open after a
    // refusal; `target` closes it when it goes.
    target.name = std::move(name);
    return std::nullopt;
}

// Six letters or digits nobody can guess, for a temporary name.
std::string randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    // A failed or short read gives an empty suffix, never a partly random one.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return std::string();
    }
    std::string suffix;
    for (const unsigned char byte : bytes) {
        // The array's size counts its closing null, hence the minus one: 62 letters and digits. A
        // byte of 255 gives 255 % 62 = 7, the letter "h".
        suffix.push_back(kLetters[byte % (sizeof kLetters - 1)]);
    }
    return suffix;
}

}  // namespace

bool FileManager::fileExists(const std::string& path) {
    bool isDirectory = false;
    return fileExists(path, isDirectory);
}

// Follows links, and leaves `isDirectory` as the caller set it when the answer is false.
bool FileManager::fileExists(const std::string& path, bool& isDirectory) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return false;
    }
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

std::optional<EntryInfo> FileManager::entryAt(const std::string& path, NoEntry* why) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (why != nullptr) {
            *why = errno == ENOENT ? NoEntry::Missing : errno == EACCES ? NoEntry::Denied : NoEntry::Unknown;
        }
        return std::nullopt;
    }
    // The mask 07777 drops the file type but keeps the set-id and sticky bits along with the nine
    // permission bits.
    return EntryInfo{S_ISDIR(info.st_mode),
                     S_ISREG(info.st_mode),
                     info.st_uid,
                     info.st_gid,
                     static_cast<mode_t>(info.st_mode & 07777),
                     info.st_dev};
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), &closedir);
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before the loop.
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
    // symlink_status looks at the link itself, so a dangling link can still be removed. A missing
    // path is reported as a failure, although remove_all would take it as nothing to do.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return false;
    }
    // A failure midway leaves the tree partly removed; nothing is put back.
    std::filesystem::remove_all(path, error);
    return !error;
}

bool FileManager::copyItem(const std::string& source, const std::string& target, std::string* reason) {
    const auto fail = [&](const std::string& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    // O_NONBLOCK keeps the open from waiting for a writer when a FIFO is at the path; the check
    // after it then turns the FIFO away.
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!in.valid()) {
        return fail(source + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(source + " is not a regular file");
    }
    if ((info.st_uid != 0 && info.st_uid != geteuid()) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return fail(source + " may be changed by another user");
    }
    // The permission bits, never the set-id ones.
    const mode_t mode = info.st_mode & 0777;
    // O_EXCL makes an existing target fail here, before anything is written. It also means that
    // the unlink after a failed copy removes only a file this call created.
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!out.valid()) {
        return fail(target + ": " + std::strerror(errno));
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(out.get(), std::string_view(buffer, static_cast<size_t>(got)))) {
            ok = false;
            break;
        }
    }
    // The creation mode was filtered by the umask; the copy keeps the source's bits.
    ok = fchmod(out.get(), mode) == 0 && ok;
    // close() stands first so that it runs even when the copy has already failed; its own error
    // counts as a failed copy.
    ok = out.close() && ok;
    if (!ok) {
        ::unlink(target.c_str());
    }
    return ok;
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path) {
    // Links are followed here, unlike in copyItem.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // The size is only a hint: readAll goes on past it when the file has grown and stops early
    // when it has shrunk. A size of 0, as files in /proc report, sends it straight to its buffered
    // loop.
    return readAll(fd.get(), SIZE_MAX, static_cast<size_t>(info.st_size));
}

bool FileManager::writeFileAtomically(const std::string& path, std::string_view bytes, std::string* reason,
                                      unsigned newFileMode) {
    const auto fail = [reason](int error) {
        if (reason != nullptr) {
            *reason = std::strerror(error);
        }
        return false;
    };
    if (path.empty() || path.back() == '/') {
        return fail(EISDIR);
    }
    const std::string folder = path::deletingLastComponent(path);
    const std::string base = folder.empty() ? "." : folder;
    // For "/etc/app.conf" the template is "/etc/.app.conf.XXXXXX". Being in the same folder keeps
    // the rename within one file system, where it is atomic.
    std::string temporary = path::appendingComponent(base, "." + path::lastComponent(path) + ".XXXXXX");
    // mkostemp writes the chosen letters over the X's in `temporary`, which from here on is the
    // real name, and creates the file with mode 0600.
    UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return fail(errno);
    }
    // The mode is settled before the rename, while the old file is still there to be asked. A new
    // file with 0644 and a umask of 077 gets 0600.
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0
                            ? (existing.st_mode & 07777)
                            : (static_cast<mode_t>(newFileMode) & ~currentUmask());
    // writeAll can fail without setting errno, when a write moves no bytes. Clearing it first lets
    // that case be told apart and reported as EIO.
    errno = 0;
    bool ok = writeAll(fd.get(), bytes) && fchmod(fd.get(), mode) == 0 && fsync(fd.get()) == 0;
    const int writeError = errno != 0 ? errno : EIO;
    // The error was saved above because close() and unlink() may overwrite errno.
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(writeError);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return fail(renameError);
    }
    // Make the rename itself survive a crash; the file is in place either way.
    if (const UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid()) {
        fsync(dir.get());
    }
    return true;
}

std::optional<std::string> FileManager::refusalToWriteNewFile(const std::string& path,
                                                              bool onlyOwnerWritesFolder) {
    NewFileTarget target;
    // Opens and looks but creates nothing, and the folder is closed on return. The answer holds
    // for this moment only, so writeNewFileAtomically asks again itself.
    return openNewFileTarget(path, onlyOwnerWritesFolder, target);
}

bool FileManager::writeNewFileAtomically(const std::string& path, std::string_view bytes, std::string* reason,
                                         bool onlyOwnerWritesFolder, unsigned newFileMode) {
    const auto fail = [reason](std::string why) {
        if (reason != nullptr) {
            *reason = std::move(why);
        }
        return false;
    };
    NewFileTarget target;
    if (std::optional<std::string> refusal = openNewFileTarget(path, onlyOwnerWritesFolder, target)) {
        return fail(std::move(*refusal));
    }
    // Borrowed from `target`, which has to outlive each use of this number below.
    const int folder = target.folder.get();
    // A fresh file, so that nothing of what was at the path (its owner, its mode, set-id
    // bits, other names linked to it) carries over.
    std::string temporary;
    UniqueFd fd;
    // Only a name already taken is worth another try with new letters; other errors would come
    // back each time.
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        // The cut at 200 bytes leaves room for the additions under the usual limit of 255 for a
        // name: 1 + 200 + 1 + 6 = 208.
        temporary = "." + target.name.substr(0, 200) + "." + randomSuffix();
        fd.reset(
            openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!fd.valid()) {
        // errno is still that of the last openat: reset() calls close() only when a descriptor is
        // held, and none was.
        return fail(std::strerror(errno));
    }
    // The mask 0777 strips set-id and sticky bits from the request. For example, 0755 with a umask
    // of 027 gives 0750.
    const mode_t mode = static_cast<mode_t>(newFileMode) & 0777 & ~currentUmask();
    errno = 0;
    bool ok = writeAll(fd.get(), bytes) && fchmod(fd.get(), mode) == 0 && fsync(fd.get()) == 0;
    const int writeError = errno != 0 ? errno : EIO;
    ok = fd.close() && ok;
    const auto discard = [&] { unlinkat(folder, temporary.c_str(), 0); };
    if (!ok) {
        discard();
        return fail(std::strerror(writeError));
    }
    // Looked at again right before the rename, which replaces whatever is there then: a
    // name that was free is taken only while it still is.
    struct stat info {};
    bool exists = false;
    if (fstatat(folder, target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::optional<std::string> refusal = refusalOfKind(info.st_mode)) {
            discard();
            return fail(std::move(*refusal));
        }
        exists = true;
    }
    // With an existing regular file the rename replaces it; with a free name RENAME_NOREPLACE
    // makes the kernel fail with EEXIST if something has appeared since the look.
    int renamed =
        renameat2(folder, temporary.c_str(), folder, target.name.c_str(), exists ? 0 : RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL && !exists) {
        renamed = renameat(folder, temporary.c_str(), folder, target.name.c_str());  // no such flag here
    }
    if (renamed != 0) {
        // Saved before discard(), whose unlinkat may change errno.
        const int renameError = errno;
        discard();
        return fail(renameError == EEXIST ? "something else was put there meanwhile"
                                          : std::strerror(renameError));
    }
    // Make the rename itself survive a crash; the file is in place either way.
    fsync(folder);
    return true;
}

std::string FileManager::homeDirectory() {
    // The home decides which listed paths are personal settings, so a HOME that would make
    // the whole machine (or a system folder) personal does not count.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        // Standardized before the tests, so that a spelling such as "/usr/.." is compared as "/"
        // and not let through.
        const std::string standardized = path::standardize(home);
        struct stat info {};
        if (standardized != "/" && ::stat(standardized.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            !protectedfolders::systemProtectionOf(standardized)) {
            return standardized;
        }
    }
    // Declared out here because pw_dir points into it until the return below has copied the text.
    std::vector<char> buffer;
    const auto entry = passwordEntry(geteuid(), buffer);
    if (!entry || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
        return std::string();
    }
    return path::standardize(entry->pw_dir);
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
    // An existing folder is the normal case from the second run on; whether it is the user's own
    // is decided by the look that follows.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return "";
    }
    // Stricter than the test for $TMPDIR: group and others may have no access at all, so 0755
    // passes there but not here.
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
        (info.st_mode & 077) != 0) {
        return "";  // somebody else's folder, or a link: nothing of ours goes there
    }
    return dir + "/";
}

std::string FileManager::makePrivateFolder(const std::string& prefix) {
    std::string base = temporaryDirectory();
    if (base.empty()) {
        // The fallback relies on /tmp being root's and sticky, so both are checked before anything
        // is made in it.
        struct stat info {};
        if (lstat("/tmp", &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
            (info.st_mode & S_ISVTX) == 0) {
            return "";
        }
        base = "/tmp/";
    }
    std::string name = base + prefix + "XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes the final letters into `name`; a taken
    // name makes it try others.
    if (mkdtemp(name.data()) == nullptr) {
        return "";
    }
    if (!isPrivateFolderOf(name, geteuid())) {
        return "";
    }
    return name;
}

std::string FileManager::userName() {
    std::vector<char> buffer;
    // Asks for the real user id, while the home and temporary folders go by the effective one; the
    // two differ in a set-id program. Without an entry the name is empty.
    const auto entry = passwordEntry(getuid(), buffer);
    return entry && entry->pw_name != nullptr ? std::string(entry->pw_name) : std::string();
}

}  // namespace platform
