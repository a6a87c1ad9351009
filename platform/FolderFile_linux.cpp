/*
 * Reads, replaces and removes single files by name, relative to a folder descriptor that the
 * caller keeps open. Each public function first rejects names that could lead out of that folder,
 * then uses the *at calls without following a link at the name. A file's owner and mode from
 * readFileIn can be handed to replaceFileIn, so that the new file belongs to the same user.
 * Failures go through one helper that fills `why` when given.
 */
#include "platform/FolderFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

bool fail(std::string* why, const std::string& what) {
    if (why != nullptr) {
        *why = what;
    }
    return false;
}

// A "/" must be refused because O_NOFOLLOW guards only the last component: with "a/b", a link at
// "a" would still be followed.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// ".name." and twelve random letters: nobody can guess it before it is made.
std::string temporaryName(const std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[12] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        return {};
    }
    std::string out = "." + name + ".";
    for (const unsigned char byte : random) {
        // sizeof counts the closing NUL, so the divisor is 62: byte 200 gives 200 % 62 = 14, the
        // letter "o".
        out.push_back(kLetters[byte % (sizeof kLetters - 1)]);
    }
    return out;
}

}  // namespace

std::optional<FolderFile> readFileIn(int folderFd, const std::string& name, size_t limit, std::string* why) {
    if (!isPlainName(name)) {
        fail(why, "not a plain name");
        return std::nullopt;
    }
    // O_NONBLOCK: a FIFO put there cannot make the open hang.
    const UniqueFd fd(openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid()) {
        fail(why, errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
        return std::nullopt;
    }
    // Checked on the open descriptor, so swapping the name afterwards cannot change which file is
    // read.
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(why, "not a regular file");
        return std::nullopt;
    }
    if (info.st_nlink != 1) {
        fail(why, "it has another hard link");
        return std::nullopt;
    }
    // Refuses early by size; readAll gets the limit as well, since the file may grow after fstat.
    if (static_cast<uint64_t>(info.st_size) > limit) {
        fail(why, "too large");
        return std::nullopt;
    }
    std::optional<std::string> bytes = readAll(fd.get(), limit);
    if (!bytes) {
        fail(why, "cannot be read");
        return std::nullopt;
    }
    return FolderFile{std::move(*bytes), info.st_uid, info.st_gid, info.st_mode & 07777};
}

bool replaceFileIn(int folderFd, const std::string& name, std::string_view bytes, uid_t uid, gid_t gid,
                   mode_t mode, std::string* why) {
    if (!isPlainName(name)) {
        return fail(why, "not a plain name");
    }
    const std::string temporary = temporaryName(name);
    if (temporary.empty()) {
        return fail(why, "no random name");
    }
    UniqueFd fd(
        openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return fail(why, std::strerror(errno));
    }
    // Cleared so that a failure that sets no errno is reported as EIO, not as some older error.
    errno = 0;
    // The owner first: a change of owner would drop set-id bits set before it.
    bool ok = writeAll(fd.get(), bytes) && fchown(fd.get(), uid, gid) == 0 &&
              fchmod(fd.get(), mode & 0777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0 &&
              fsync(fd.get()) == 0;
    const int writeError = errno != 0 ? errno : EIO;
    ok = fd.close() && ok;
    if (!ok) {
        unlinkat(folderFd, temporary.c_str(), 0);
        return fail(why, std::strerror(writeError));
    }
    // Rename replaces a link at `name` itself, not the file it leads to.
    if (renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        const int renameError = errno;
        unlinkat(folderFd, temporary.c_str(), 0);
        return fail(why, std::strerror(renameError));
    }
    // Opened anew for reading because fsync does not work on an O_PATH descriptor, which is what
    // anchorFor gives.
    if (const UniqueFd folder(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder.valid()) {
        fsync(folder.get());
    }
    return true;
}

bool removeFileIn(int folderFd, const std::string& name, std::string* why) {
    if (!isPlainName(name)) {
        return fail(why, "not a plain name");
    }
    if (unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) {
        return true;
    }
    return fail(why, std::strerror(errno));
}

}  // namespace platform
