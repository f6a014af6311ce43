// The host's one write loop: everything goes when there is room, a full descriptor
// stops it with what went and EAGAIN, and a vanished reader is an error, not a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

#include "platform/host/core/WriteAll.h"

namespace {

TEST(WriteAll, WritesAllStopsWhenFullAndReportsAGoneReader) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int size = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::vector<char> bytes(1 << 20, 'x');

    int error = -1;
    EXPECT_EQ(WriteAll(pair[0], "hello", 5, true, &error), 5u);
    EXPECT_EQ(error, 0);
    char got[8] = {};
    ASSERT_EQ(read(pair[1], got, sizeof got), 5);

    // More than the socket holds: what fit, then EAGAIN, without blocking.
    size_t put = WriteAll(pair[0], bytes.data(), bytes.size(), true, &error);
    EXPECT_GT(put, 0u);
    EXPECT_LT(put, bytes.size());
    EXPECT_EQ(error, EAGAIN);

    // The reader is gone: EPIPE, and the test is still alive (no SIGPIPE).
    close(pair[1]);
    EXPECT_EQ(WriteAll(pair[0], "x", 1, true, &error), 0u);
    EXPECT_EQ(error, EPIPE);
    close(pair[0]);

    // A non-blocking pipe through write(2): the same.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    put = WriteAll(pipeFds[1], bytes.data(), bytes.size(), false, &error);
    EXPECT_EQ(put, size_t(fcntl(pipeFds[1], F_GETPIPE_SZ)));
    EXPECT_EQ(error, EAGAIN);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
