#pragma once
// A connected pair of Unix stream sockets, closed at the end of the test.
#include <sys/socket.h>
#include <unistd.h>

struct SocketPair {
    int Ends[2] = {-1, -1};
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM, 0, Ends); }
    ~SocketPair() {
        close(Ends[0]);
        close(Ends[1]);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
};
