#include "platform/PrivilegedHelperProtocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::privilegedhelper {
namespace {

// A request: the magic, the number of words, which descriptors follow (in this order),
// then the tool and each word, each ended by a NUL. A reply: the magic, the status, the
// wait status, the number of messages, then each message ended by a NUL.
constexpr std::string_view kRequestMagic = "TSQ1";
constexpr std::string_view kReplyMagic = "TSR1";
constexpr uint32_t kHasWorkingFolder = 1;
constexpr uint32_t kHasOutput = 2;
constexpr uint32_t kHasError = 4;
constexpr size_t kHeaderBytes = 12;
// Most descriptors a request carries; room for one more shows a sender that sent too many.
constexpr size_t kMaxFds = 3;

void putWord(std::string& out, uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

uint32_t wordAt(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

bool fail(std::string* why, const std::string& reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

// The NUL-ended strings that fill `bytes` from `at` to its end; absent unless exactly
// `count` of them fill it.
std::optional<std::vector<std::string>> stringsFrom(std::string_view bytes, size_t at, size_t count) {
    std::vector<std::string> out;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos || out.size() == count) {
            return std::nullopt;
        }
        out.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (out.size() != count) {
        return std::nullopt;
    }
    return out;
}

bool isFolder(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool isOutput(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    struct stat info {};
    return flags >= 0 && (flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &info) == 0 &&
           !S_ISDIR(info.st_mode);
}

bool isTool(std::string_view path) {
    return std::find(kTools.begin(), kTools.end(), path) != kTools.end();
}

std::optional<Message> encodeRequest(const Request& request, std::string* why) {
    if (!isTool(request.tool)) {
        fail(why, request.tool + " is not a tool of the helper");
        return std::nullopt;
    }
    if (request.arguments.size() > kMaxArguments) {
        fail(why, "too many words for the helper");
        return std::nullopt;
    }
    Message message;
    message.bytes.append(kRequestMagic);
    putWord(message.bytes, static_cast<uint32_t>(request.arguments.size()));
    uint32_t mask = 0;
    for (const auto& [fd, bit] :
         {std::pair{request.workingFolderFd, kHasWorkingFolder}, std::pair{request.outputFd, kHasOutput},
          std::pair{request.errorFd, kHasError}}) {
        if (fd >= 0) {
            mask |= bit;
            message.fds.push_back(fd);
        }
    }
    putWord(message.bytes, mask);
    for (const std::string& word : request.arguments) {
        if (word.find('\0') != std::string::npos) {
            fail(why, "a word holds a NUL");
            return std::nullopt;
        }
    }
    message.bytes.append(request.tool).push_back('\0');
    for (const std::string& word : request.arguments) {
        message.bytes.append(word).push_back('\0');
        if (message.bytes.size() > kMaxRequestBytes) {
            fail(why, "the words are too long for the helper");
            return std::nullopt;
        }
    }
    return message;
}

std::optional<Request> decodeRequest(std::string_view bytes, const std::vector<int>& fds, std::string* why) {
    if (bytes.size() < kHeaderBytes || bytes.substr(0, kRequestMagic.size()) != kRequestMagic) {
        fail(why, "not a request");
        return std::nullopt;
    }
    if (bytes.size() > kMaxRequestBytes) {
        fail(why, "the request is too long");
        return std::nullopt;
    }
    const uint32_t count = wordAt(bytes, 4);
    const uint32_t mask = wordAt(bytes, 8);
    if (count > kMaxArguments) {
        fail(why, "too many words");
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> strings = stringsFrom(bytes, kHeaderBytes, size_t{count} + 1);
    if (!strings) {
        fail(why, "the words do not match their count");
        return std::nullopt;
    }
    Request request;
    request.tool = std::move(strings->front());
    if (!isTool(request.tool)) {
        fail(why, "not a tool of the table: " + request.tool);
        return std::nullopt;
    }
    request.arguments.assign(std::make_move_iterator(strings->begin() + 1),
                             std::make_move_iterator(strings->end()));
    if ((mask & ~(kHasWorkingFolder | kHasOutput | kHasError)) != 0 ||
        fds.size() != static_cast<size_t>(__builtin_popcount(mask))) {
        fail(why, "the descriptors do not match the request");
        return std::nullopt;
    }
    size_t next = 0;
    if ((mask & kHasWorkingFolder) != 0) {
        request.workingFolderFd = fds[next++];
        if (!isFolder(request.workingFolderFd)) {
            fail(why, "the working folder is not a folder");
            return std::nullopt;
        }
    }
    for (const auto& [bit, place] :
         {std::pair{kHasOutput, &request.outputFd}, std::pair{kHasError, &request.errorFd}}) {
        if ((mask & bit) != 0) {
            *place = fds[next++];
            if (!isOutput(*place)) {
                fail(why, "an output is not open for writing");
                return std::nullopt;
            }
        }
    }
    return request;
}

std::string encodeReply(const Reply& reply) {
    std::string out(kReplyMagic);
    putWord(out, static_cast<uint32_t>(reply.status));
    putWord(out, static_cast<uint32_t>(reply.waitStatus));
    std::vector<std::string> kept;
    size_t room = kMaxReplyBytes - kHeaderBytes - 4;
    for (const std::string& message : reply.messages) {
        std::string line = message.substr(0, message.find('\0'));
        if (line.size() + 1 > room) {
            break;
        }
        room -= line.size() + 1;
        kept.push_back(std::move(line));
    }
    putWord(out, static_cast<uint32_t>(kept.size()));
    for (const std::string& line : kept) {
        out.append(line).push_back('\0');
    }
    return out;
}

std::optional<Reply> decodeReply(std::string_view bytes) {
    constexpr size_t kReplyHeaderBytes = kHeaderBytes + 4;
    if (bytes.size() < kReplyHeaderBytes || bytes.substr(0, kReplyMagic.size()) != kReplyMagic) {
        return std::nullopt;
    }
    Reply reply;
    reply.status = static_cast<OSStatus>(wordAt(bytes, 4));
    reply.waitStatus = static_cast<int>(wordAt(bytes, 8));
    std::optional<std::vector<std::string>> messages =
        stringsFrom(bytes, kReplyHeaderBytes, wordAt(bytes, 12));
    if (!messages) {
        return std::nullopt;
    }
    reply.messages = std::move(*messages);
    return reply;
}

bool sendMessage(int socket, std::string_view bytes, const std::vector<int>& fds) {
    if (fds.size() > kMaxFds) {
        return false;
    }
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (!fds.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent = -1;
    do {
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<Received> receiveMessage(int socket, size_t maxBytes) {
    Received received;
    received.bytes.resize(maxBytes + 1);
    iovec part{received.bytes.data(), received.bytes.size()};
    // Room for one descriptor more than any request carries, so that too many show.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMaxFds + 1))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return std::nullopt;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            received.truncated = true;
            continue;
        }
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            received.fds.emplace_back(fd);
        }
    }
    received.truncated = received.truncated || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
                         static_cast<size_t>(got) > maxBytes;
    received.bytes.resize(static_cast<size_t>(got) > maxBytes ? maxBytes : static_cast<size_t>(got));
    return received;
}

}  // namespace platform::privilegedhelper
