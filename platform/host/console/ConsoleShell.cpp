// The command interpreter of Alt-D with the sysop on an attached console: it runs on a
// pty whose bytes are relayed both ways over the console socket until it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/console/ConsoleSocketState.h"
#include "platform/host/core/ExecWatch.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"

using namespace console;

int ConsoleShellRelay(int master, pid_t child) {
    ConsoleSocketDraw(true);   // "Type EXIT ..." is on the console before the shell takes it
    C.InShell = true;
    C.ShellMaster = master;
    SetShellSize();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    if (Peer* p = AttachedPeer()) {
        Queue(*p, ShellStart, nullptr, 0);
        Flush(*p);
    }
    int status = 0;
    bool exited = false, masterOpen = true, hungUp = false;
    uint64_t hungUpAt = 0;
    ExecWatchStart();   // the caller's hang-up or time told on the console meanwhile
    while (!exited) {
        Peer* p = AttachedPeer();
        // Nobody to type (the console went away) or a stop: hang up, as a terminal would.
        if (!hungUp && (!p || HostStopPending())) {
            kill(-child, SIGHUP);
            kill(child, SIGHUP);
            hungUp = true;
            hungUpAt = HostRealMs();
        }
        if (hungUp && HostRealMs() - hungUpAt > 3000) kill(-child, SIGKILL);
        pollfd fds[2 + MaxPeers + 8];
        int count = 0;
        bool room = !p || Room(*p, MaxPayload);
        // Shell input held for a full pty: wake when it takes more.
        short masterEvents = static_cast<short>((room ? POLLIN : 0) | (ShellInputHeld() ? POLLOUT : 0));
        bool masterPolled = masterOpen && masterEvents;
        if (masterPolled) fds[count++] = {master, masterEvents, 0};
        int peerIndex[MaxPeers];
        int peers = 0;
        for (int i = 0; i < MaxPeers; ++i)
            if (Peers[i].Used) {
                peerIndex[peers++] = i;
                fds[count++] = {Peers[i].Fd,
                                static_cast<short>((Holding(Peers[i]) ? 0 : POLLIN) | (Peers[i].OutLen ? POLLOUT : 0)), 0};
            }
        if (C.ListenFd >= 0) fds[count++] = {C.ListenFd, POLLIN, 0};
        int watchedAt = count;
        unsigned watched = ExecWatchFds(fds + count, 8);
        count += static_cast<int>(watched);
        int timeout = masterOpen ? 1000 : 100;
        if (int until = ExecWatchTimeoutMs(); until >= 0 && until < timeout) timeout = until;
        int ready = poll(fds, static_cast<nfds_t>(count), timeout);
        if (const char* line = ExecWatchLook(fds + watchedAt, ready > 0 ? watched : 0)) {
            char text[320];
            unsigned length = ExecWatchText(line, text, sizeof text);
            if (p && Queue(*p, ShellOutput, text, length)) Flush(*p);
        }
        int k = 0;
        if (masterPolled) {
            if (room && ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                static uint8_t buffer[MaxPayload];
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) {
                    if (p) {
                        Queue(*p, ShellOutput, buffer, static_cast<unsigned>(n));
                        Flush(*p);
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    masterOpen = false;   // every holder of the pty's other side has gone
                }
            }
            ++k;
        }
        for (int i = 0; i < peers; ++i, ++k)
            OnPeer(&Peers[peerIndex[i]], ready > 0 ? fds[k].revents : 0);
        if (C.ListenFd >= 0) OnListen(nullptr, ready > 0 ? fds[k].revents : 0);
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno == ECHILD)) exited = true;
    }
    // What the shell wrote last.
    if (Peer* p = AttachedPeer()) {
        static uint8_t buffer[MaxPayload];
        ssize_t n;
        while (Room(*p, MaxPayload) && (n = read(master, buffer, sizeof buffer)) > 0)
            Queue(*p, ShellOutput, buffer, static_cast<unsigned>(n));
    }
    C.InShell = false;
    C.ShellMaster = -1;
    C.ShadowValid = false;
    if (Peer* p = AttachedPeer()) {
        Queue(*p, ShellEnd, nullptr, 0);
        Flush(*p);
    }
    return status;
}
