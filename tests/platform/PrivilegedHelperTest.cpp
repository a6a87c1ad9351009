/*
 * Checks the privileged helper's message format and its serving loop. Requests that break a rule
 * are built byte by byte and given straight to decodeRequest, while well-formed ones make the
 * round trip through encodeRequest and decodeRequest. The channel tests then fork a child that
 * runs servePrivilegedRequests on one end of a socket pair and talk to it from the other end,
 * strictly one request and one reply at a time. The descriptors sent along stay owned by the test,
 * so they must outlive the call that uses them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/PrivilegedHelper.h"
#include "platform/PrivilegedHelperProtocol.h"
#include "platform/Spawn.h"
#include "support/TestSupport.h"

namespace {

using namespace platform;
using namespace platform::privilegedhelper;

// A request written byte by byte, as a hostile sender could write it.
std::string rawRequest(uint32_t count, uint32_t mask, const std::vector<std::string>& strings,
                       std::string magic = "TSQ1") {
    // The layout is the magic, the count and the mask in the machine's own byte order, then each
    // string with a NUL after it. The first string is the tool and is not counted: {"/bin/rm",
    // "-rf"} goes with a count of 1 and takes 4 + 4 + 4 + 8 + 4 = 24 bytes. Nothing is checked
    // here, so a case can give a count or mask that does not fit its strings.
    std::string out = std::move(magic);
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
    out.append(reinterpret_cast<const char*>(&mask), sizeof mask);
    for (const std::string& text : strings) {
        out.append(text).push_back('\0');
    }
    return out;
}

// One message with any number of descriptors beside it, more than a sender of ours would.
bool sendRaw(int channel, std::string_view bytes, const std::vector<int>& fds) {
    // The cast is needed because iovec has no const form; sendmsg only reads the bytes.
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    // CMSG_SPACE includes the padding after the data and sizes the buffer, while CMSG_LEN below
    // leaves it out. With five descriptors on 64-bit Linux that is 40 against 36 bytes.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (!fds.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    // MSG_NOSIGNAL turns a closed far end into a false result; otherwise SIGPIPE would end the
    // whole test program.
    return sendmsg(channel, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Descriptors of each kind that a request could carry.
struct Descriptors {
    // Declared first because the folder below is opened from its path.
    testsupport::TempDir dir;
    UniqueFd folder{open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    UniqueFd output{memfd_create("output", MFD_CLOEXEC)};
    UniqueFd readOnly{open("/dev/null", O_RDONLY | O_CLOEXEC)};
    UniqueFd pathOnly{open("/dev/null", O_PATH | O_CLOEXEC)};
    UniqueFd file;
    Descriptors() {
        testsupport::writeFile(dir / "file", "x");
        // Opened here and not in a member initializer, since the file has to be written first.
        file.reset(open((dir / "file").c_str(), O_RDWR | O_CLOEXEC));
    }
};

// Names a kind of descriptor, because the table of cases is built apart from the running test that
// opens the real ones.
enum class Fd { Folder, Output, ReadOnly, PathOnly, File };

struct HostileCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique.
    const char* label;
    std::string bytes;
    std::vector<Fd> fds;
    const char* why;  // a part of the reason given
};

class PrivilegedHelperRequestTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PrivilegedHelperRequestTest, IsRefusedWithItsReason) {
    const HostileCase& hostile = GetParam();
    // Lives to the end of the test; the vector below only borrows its numbers, in the order the
    // case lists them.
    Descriptors descriptors;
    std::vector<int> fds;
    for (const Fd fd : hostile.fds) {
        switch (fd) {
            case Fd::Folder:
                fds.push_back(descriptors.folder.get());
                break;
            case Fd::Output:
                fds.push_back(descriptors.output.get());
                break;
            case Fd::ReadOnly:
                fds.push_back(descriptors.readOnly.get());
                break;
            case Fd::PathOnly:
                fds.push_back(descriptors.pathOnly.get());
                break;
            case Fd::File:
                fds.push_back(descriptors.file.get());
                break;
        }
    }
    std::string why;
    EXPECT_FALSE(decodeRequest(hostile.bytes, fds, &why).has_value());
    EXPECT_NE(why.find(hostile.why), std::string::npos) << why;
}

std::vector<std::string> manyWords(size_t count) {
    std::vector<std::string> words{"/bin/rm"};
    // One more than asked for, because the tool is not counted: manyWords(2) gives "/bin/rm", "x",
    // "x".
    words.resize(count + 1, "x");
    return words;
}

// The mask has one bit for each place a descriptor can take: 1 for the working folder, 2 for
// output, 4 for error. Cases aim at a single rule: "too_many_words" has a count that agrees with
// its words, so only the limit can refuse it. "unknown_descriptor_place" sends one descriptor for
// one set bit, so comparing the numbers alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Hostile, PrivilegedHelperRequestTest,
    ::testing::Values(
        HostileCase{"unknown_tool", rawRequest(1, 0, {"/bin/sh", "-c"}), {}, "not a tool of the table"},
        HostileCase{
            "tool_path_with_dots", rawRequest(1, 0, {"/bin/../bin/rm", "x"}), {}, "not a tool of the table"},
        HostileCase{"relative_tool", rawRequest(1, 0, {"rm", "x"}), {}, "not a tool of the table"},
        HostileCase{
            "tool_with_a_trailing_slash", rawRequest(0, 0, {"/bin/rm/"}), {}, "not a tool of the table"},
        HostileCase{"too_many_words",
                    rawRequest(kMaxArguments + 1, 0, manyWords(kMaxArguments + 1)),
                    {},
                    "too many words"},
        HostileCase{
            "fewer_words_than_counted", rawRequest(3, 0, {"/bin/rm", "-rf"}), {}, "do not match their count"},
        HostileCase{
            "more_words_than_counted", rawRequest(0, 0, {"/bin/rm", "-rf"}), {}, "do not match their count"},
        HostileCase{
            "last_word_not_ended", rawRequest(1, 0, {"/bin/rm"}) + "x", {}, "do not match their count"},
        HostileCase{
            "too_long", rawRequest(1, 0, {"/bin/rm", std::string(kMaxRequestBytes, 'x')}), {}, "too long"},
        HostileCase{"no_request", "TSR1", {}, "not a request"},
        HostileCase{"another_magic", rawRequest(0, 0, {"/bin/rm"}, "XXXX"), {}, "not a request"},
        HostileCase{"descriptor_not_announced",
                    rawRequest(0, 0, {"/bin/rm"}),
                    {Fd::Output},
                    "descriptors do not match"},
        HostileCase{
            "announced_descriptor_missing", rawRequest(0, 2, {"/bin/rm"}), {}, "descriptors do not match"},
        HostileCase{"unknown_descriptor_place",
                    rawRequest(0, 8, {"/bin/rm"}),
                    {Fd::Output},
                    "descriptors do not match"},
        HostileCase{"working_folder_is_a_file", rawRequest(0, 1, {"/bin/rm"}), {Fd::File}, "not a folder"},
        HostileCase{
            "working_folder_is_an_output", rawRequest(0, 1, {"/bin/rm"}), {Fd::Output}, "not a folder"},
        HostileCase{
            "output_is_a_folder", rawRequest(0, 2, {"/bin/rm"}), {Fd::Folder}, "not open for writing"},
        HostileCase{
            "output_is_read_only", rawRequest(0, 2, {"/bin/rm"}), {Fd::ReadOnly}, "not open for writing"},
        HostileCase{"error_is_a_path_only_descriptor",
                    rawRequest(0, 4, {"/bin/rm"}),
                    {Fd::PathOnly},
                    "not open for writing"}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.label); });

TEST(PrivilegedHelperRequest, WhatTheSenderEncodesIsWhatTheHelperDecodes) {
    Descriptors descriptors;
    // Output is left out while error is given, so the error descriptor travels second in the list,
    // and the mask must bring it back to its own place. The empty last argument is encoded as a
    // lone NUL and must not get lost.
    const Request sent{"/usr/bin/realpath",
                       {"-m", "-z", "--", "a b", ""},
                       descriptors.folder.get(),
                       -1,
                       descriptors.output.get()};
    std::string why;
    const std::optional<Message> message = encodeRequest(sent, &why);
    ASSERT_TRUE(message) << why;
    EXPECT_EQ(message->fds, (std::vector<int>{descriptors.folder.get(), descriptors.output.get()}));
    const std::optional<Request> got = decodeRequest(message->bytes, message->fds, &why);
    ASSERT_TRUE(got) << why;
    EXPECT_EQ(got->tool, sent.tool);
    EXPECT_EQ(got->arguments, sent.arguments);
    EXPECT_EQ(got->workingFolderFd, descriptors.folder.get());
    EXPECT_EQ(got->outputFd, -1);
    EXPECT_EQ(got->errorFd, descriptors.output.get());

    // The sender keeps to the same bounds: such a request is never sent.
    EXPECT_FALSE(encodeRequest({"/bin/sh", {}}, &why));
    EXPECT_FALSE(encodeRequest({"/bin/rm", std::vector<std::string>(kMaxArguments + 1, "x")}, &why));
    EXPECT_FALSE(encodeRequest({"/bin/rm", {std::string(kMaxRequestBytes, 'x')}}, &why));
    // A NUL inside an argument would end the word early, and the receiver would see "a" and "b" as
    // two words.
    EXPECT_FALSE(encodeRequest({"/bin/rm", {std::string("a\0b", 3)}}, &why));
}

TEST(PrivilegedHelperReply, CarriesTheStatusesAndTheMessagesWithinItsRoom) {
    // 0x0100 is a raw wait status, meaning exit code 1 (0x0100 >> 8), and must arrive undecoded.
    const Reply sent{errAuthorizationToolExecuteFailure, 0x0100, {"Cannot run /bin/rm: gone", "second"}};
    const std::optional<Reply> got = decodeReply(encodeReply(sent));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, sent.status);
    EXPECT_EQ(got->waitStatus, sent.waitStatus);
    EXPECT_EQ(got->messages, sent.messages);

    // The first message alone is as large as the whole reply may be, so it cannot fit beside the
    // header. The short one after it is dropped as well, and what remains is still a valid reply.
    const std::string reply = encodeReply({0, 0, {std::string(kMaxReplyBytes, 'x'), "kept out too"}});
    EXPECT_LE(reply.size(), kMaxReplyBytes);
    ASSERT_TRUE(decodeReply(reply));
    EXPECT_TRUE(decodeReply(reply)->messages.empty());
    // The magic without the statuses is too short, and a byte too many after a valid reply is
    // refused as well.
    EXPECT_FALSE(decodeReply("TSR1"));
    EXPECT_FALSE(decodeReply(reply + "x"));
}

// The helper's loop in a child of the test, on one end of a channel; the test holds the other.
class PrivilegedHelperChannelTest : public ::testing::Test {
protected:
    UniqueFd channel;
    // Stays -1 if SetUp fails before the fork; TearDown runs even then and must not wait for a
    // child that never was.
    pid_t helper = -1;

    void SetUp() override {
        int ends[2];
        // SOCK_SEQPACKET keeps message borders, so one receive yields exactly one message and no
        // length prefix is needed.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        helper = fork();
        ASSERT_GE(helper, 0);
        if (helper == 0) {
            // If the child kept this end, the channel would stay open through its own copy. It
            // would never see the end, and TearDown would wait forever.
            close(ends[0]);
            // _exit keeps the child from running the test program's exit handlers and from
            // flushing its copied output buffers a second time.
            _exit(servePrivilegedRequests(ends[1]));
        }
        close(ends[1]);
        channel.reset(ends[0]);
        // The greeting has to be taken off the channel here, or the first ask would read it as its
        // reply.
        const std::optional<Received> greeting = receiveMessage(channel.get(), kMaxReplyBytes);
        ASSERT_TRUE(greeting);
        EXPECT_EQ(greeting->bytes, kGreeting);
    }
    void TearDown() override {
        // Closing the test's end is what tells the helper to finish, so it must come before
        // waitpid.
        channel.reset();
        if (helper > 0) {
            int status = -1;
            EXPECT_EQ(waitpid(helper, &status, 0), helper);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper ends with its channel";
        }
    }

    Reply ask(std::string_view bytes, const std::vector<int>& fds = {}) {
        // EXPECT and not ASSERT, because GoogleTest's fatal checks need a function that returns
        // void. On failure the caller gets a default Reply.
        EXPECT_TRUE(sendRaw(channel.get(), bytes, fds));
        const std::optional<Received> received = receiveMessage(channel.get(), kMaxReplyBytes);
        EXPECT_TRUE(received);
        return received ? decodeReply(received->bytes).value_or(Reply{}) : Reply{};
    }
};

TEST_F(PrivilegedHelperChannelTest, RunsTheToolInTheGivenFolderAndAnswersItsWaitStatus) {
    testsupport::TempDir dir;
    testsupport::makeDirectories(dir / "inner");
    testsupport::writeFile(dir / "inner/doomed", "x");
    const UniqueFd folder(open((dir / "inner").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const spawn::OutputCapture output;

    std::string why;
    // The same capture serves as output and error, filling two places with one descriptor. The
    // relative "doomed" can only resolve to the expected path if the tool runs in the folder
    // handed over.
    std::optional<Message> message = encodeRequest(
        {"/usr/bin/realpath", {"-z", "--", "doomed"}, folder.get(), output.fd(), output.fd()}, &why);
    ASSERT_TRUE(message) << why;
    Reply reply = ask(message->bytes, message->fds);
    EXPECT_EQ(reply.status, errAuthorizationSuccess);
    EXPECT_EQ(reply.waitStatus, 0);
    // The NUL at the end comes from realpath's -z, which ends names with it instead of a line
    // feed.
    EXPECT_EQ(output.bytes(4096), std::optional<std::string>(dir / "inner/doomed" + std::string(1, '\0')));

    message = encodeRequest({"/bin/rm", {"-f", "--", "doomed"}, folder.get()}, &why);
    ASSERT_TRUE(message) << why;
    reply = ask(message->bytes, message->fds);
    EXPECT_EQ(reply.status, errAuthorizationSuccess);
    EXPECT_EQ(reply.waitStatus, 0);
    EXPECT_NE(access((dir / "inner/doomed").c_str(), F_OK), 0) << "removed from the folder handed over";

    // The file is gone by now, so test exits with 1. The status still says success, because it
    // tells only whether the tool ran; the tool's own result is in waitStatus.
    message = encodeRequest({"/usr/bin/test", {"-e", "doomed"}, folder.get()}, &why);
    ASSERT_TRUE(message) << why;
    reply = ask(message->bytes, message->fds);
    EXPECT_EQ(reply.status, errAuthorizationSuccess);
    EXPECT_TRUE(WIFEXITED(reply.waitStatus) && WEXITSTATUS(reply.waitStatus) == 1) << reply.waitStatus;
}

TEST_F(PrivilegedHelperChannelTest, RefusesHostileRequestsAndServesOn) {
    Descriptors descriptors;
    const int folder = descriptors.folder.get();
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<int> fds;
    };
    // The last two rows carry more descriptors than their masks announce: two for one place, and
    // five for three. All rows share one channel, so a refusal without a reply, or with two, would
    // upset the rows after it.
    const Case cases[] = {
        {"unknown tool", rawRequest(0, 0, {"/bin/sh"}), {}},
        {"tool path with ..", rawRequest(0, 1, {"/usr/bin/../bin/sh"}), {folder}},
        {"too many words", rawRequest(kMaxArguments + 1, 0, manyWords(kMaxArguments + 1)), {}},
        {"more bytes than a message holds",
         rawRequest(1, 0, {"/bin/rm", std::string(kMaxRequestBytes, 'x')}),
         {}},
        {"output not writable", rawRequest(0, 2, {"/bin/rm"}), {descriptors.readOnly.get()}},
        {"descriptors beyond their places", rawRequest(0, 1, {"/bin/rm"}), {folder, folder}},
        {"more descriptors than any request",
         rawRequest(0, 7, {"/bin/rm"}),
         {folder, folder, folder, folder, folder}},
    };
    for (const Case& hostile : cases) {
        const Reply reply = ask(hostile.bytes, hostile.fds);
        EXPECT_EQ(reply.status, errAuthorizationToolExecuteFailure) << hostile.label;
        ASSERT_EQ(reply.messages.size(), 1u) << hostile.label;
        // rfind with position 0 tests only the start of the text, so this is a prefix check.
        EXPECT_EQ(reply.messages[0].rfind("The privileged helper refused a request: ", 0), 0u)
            << hostile.label;
    }
    // Still serving.
    const Reply reply = ask(rawRequest(1, 1, {"/usr/bin/test", "-e"}), {folder});
    EXPECT_EQ(reply.status, errAuthorizationSuccess);
    // With a single argument, test only asks whether it is a non-empty string. "-e" is, so the
    // exit code is 0 without looking up a file.
    EXPECT_TRUE(WIFEXITED(reply.waitStatus) && WEXITSTATUS(reply.waitStatus) == 0) << reply.waitStatus;
}

TEST_F(PrivilegedHelperChannelTest, ATableToolThatCannotRunIsSaidAsTheRootBackendSaysIt) {
    // The case needs a tool that the table allows but the machine lacks. Where it is installed it
    // would simply run.
    if (access("/usr/sbin/pkgutil", F_OK) == 0) {
        GTEST_SKIP() << "this machine has a receipt tool outside the sandbox";
    }
    const Reply reply = ask(rawRequest(1, 0, {"/usr/sbin/pkgutil", "--pkgs"}));
    EXPECT_EQ(reply.status, errAuthorizationToolExecuteFailure);
    // The text lacks the refusal prefix: the request itself was accepted, and the failure came
    // from starting the tool.
    EXPECT_EQ(reply.messages,
              std::vector<std::string>{"Cannot run /usr/sbin/pkgutil: No such file or directory"});
}

}  // namespace
