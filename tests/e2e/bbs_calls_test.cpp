// Calls as real Linux BBSes hand them to the door: an inherited TCP socket, arguments
// the BBS appends to the command line, a caller who typed ahead on a cooked pty, and
// a log that reaches the sysop but never the caller.
#include "tests/e2e/link_door.h"

#include <netinet/tcp.h>
#include <pty.h>
#include <termios.h>

using namespace std::string_literals;

namespace {

using namespace link_e2e;

// A connected pair of TCP sockets on loopback: [0] the caller's end, [1] the door's.
bool TcpPair(int (&pair)[2]) {
    uint16_t port = 0;
    int listener = Listener(port);
    int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    pair[0] = caller;
    pair[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    return pair[1] >= 0;
}

int NoDelay(int fd) {
    int value = -1;
    socklen_t length = sizeof value;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) return -1;
    return value;
}

// An inherited TCP socket (fd:N, as Synchronet's and MagickaBBS's socket doors get it)
// sends without waiting for the caller's delayed ACK.
TEST(BbsCalls, InheritedTcpSocketHasNoDelay) {
    Door door;
    int pair[2];
    ASSERT_TRUE(TcpPair(pair));
    ASSERT_EQ(NoDelay(pair[1]), 0) << "a fresh socket waits for ACKs";
    door.Spawn("fd:" + std::to_string(pair[1]), pair[1]);
    door.caller = pair[0];
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_NE(NoDelay(pair[1]), 0) << "the door set TCP_NODELAY on the socket it was given";
    close(pair[1]);
    door.Converse();
}

}  // namespace
