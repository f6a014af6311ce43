#pragma once
// A headless KALMO (--console=none) with its caller on a socket pair, and the sysop's
// console attached to it with KALMO --attach in tmux. Every door of a test lives in
// the test's own runtime folder (XDG_RUNTIME_DIR), so parallel tests never see each
// other's doors.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shell_util.h"
#include "tests/support/Child.h"
#include "tests/support/RunnableByOthers.h"
#include "tests/support/ScratchFolder.h"

namespace attach_e2e {

using e2e::Quote;
using e2e::Shell;

inline const std::string Kalmo = std::string(KALMO_BINARY_DIR) + "/KALMO";

// Polls the condition every 50 ms for at most 60 s.
inline bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The test's own folder: its runtime folder (run/) and one folder per door.
struct Place {
    ScratchFolder scratch{"kalmo-attach"};
    std::string dir = scratch.Path;
    Place() { mkdir((dir + "/run").c_str(), 0700); }
    std::string Runtime() const { return dir + "/run"; }
    std::string Env() const { return "XDG_RUNTIME_DIR=" + Quote(Runtime()) + " "; }
    std::string Socket(int node) const { return Runtime() + "/kalmora/node" + std::to_string(node) + ".sock"; }
};

struct Door {
    // The next doors run as this user (0: as the test); their folder is open to read.
    static inline uid_t runAs = 0;
    // The next doors are each a process group of their own (one the test stops: a group
    // of the test's that turns orphaned with a stopped member is sent SIGHUP by the kernel).
    static inline bool ownGroup = false;
    const Place& place;
    std::string dir;
    pid_t pid = -1;
    int caller = -1;
    std::string received;

    // linkOptions: after the link's descriptor (",pace": at the line rate).
    // comspec: the command interpreter of Alt-D.
    Door(const Place& p, int node, const std::vector<std::string>& extra = {}, const std::string& linkOptions = "",
         const std::string& comspec = "/bin/sh")
        : place(p) {
        dir = place.dir + "/door" + std::to_string(node) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this) % 100000);
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/KALMO1.CFG") << "GAP\r\nD:\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat") << "1\r\n";
        std::ofstream(dir + "/1.ans", std::ios::binary) << "\x1B[1;33mTODAY'S-SCREEN\r\n";
        std::ofstream sys(dir + "/DOOR.SYS");
        for (int i = 1; i <= 38; ++i) {
            std::string line = i == 1 ? "COM1:" : i == 2 ? "38400" : i == 4 ? std::to_string(node)
                             : i == 10 ? "Ann Caller" : i == 15 ? "20" : i == 19 ? "60" : i == 20 ? "GR" : "x";
            sys << line << "\r\n";
        }
        sys.close();
        if (runAs) {   // the door's own folder is its user's
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
                if (lchown(entry.path().c_str(), runAs, runAs) != 0) std::perror("lchown");
            if (lchown(dir.c_str(), runAs, runAs) != 0) std::perror("lchown");
        }
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        std::vector<std::string> args = {runAs ? RunnableByOthers(Kalmo) : Kalmo, "--console=none", "--drive=D=" + dir, "--com1=fd:" + std::to_string(pair[1]) + linkOptions};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("KALMO1.CFG");
        pid = fork();
        if (pid == 0) {
            ChildStartsIn(dir, dir + "/log");
            if (ownGroup) setpgid(0, 0);
            if (runAs && (fchown(2, runAs, runAs) != 0 || setgroups(0, nullptr) != 0 || setgid(runAs) != 0 ||
                          setuid(runAs) != 0))
                _exit(126);
            fcntl(pair[1], F_SETFD, 0);
            setenv("XDG_RUNTIME_DIR", place.Runtime().c_str(), 1);
            setenv("COMSPEC", comspec.c_str(), 1);
            setenv("PS1", "shell$ ", 1);
            ExecArgs(args);
        }
        close(pair[1]);
        caller = pair[0];
        fcntl(caller, F_SETFL, O_NONBLOCK);
    }
    ~Door() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (caller >= 0) close(caller);
    }

    void Drain() {
        char buffer[65536];
        ssize_t n;
        while ((n = read(caller, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    }
    bool WaitCaller(const std::string& text, size_t from = 0) {
        return Eventually([&] {
            Drain();
            return received.find(text, from) != std::string::npos;
        });
    }
    void Send(const std::string& bytes) {
        if (write(caller, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::perror("caller write");
    }
    // The exit code once the door has ended within 60 s; -1 while it still runs.
    int Exit() {
        int code = -1;
        Eventually([&] {
            Drain();
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            return false;
        });
        return code;
    }
    bool Running() {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
    }
    std::string Log() const {
        std::ifstream in(dir + "/log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// KALMO --attach ARGS in an 80x25 tmux pane; when it ends its exit code and the
// terminal's modes (stty -a) are kept in files.
struct Console {
    const Place& place;
    std::string server, name;
    Console(const Place& p, const std::string& args, const std::string& label = "a") : place(p) {
        name = label;
        server = "kalmo-attach-" + std::to_string(getpid()) + "-" + place.dir.substr(place.dir.size() - 6) + label;
        std::string command = "cd " + Quote(place.dir) + " && " + place.Env() + Quote(Kalmo) + " --attach " + args +
                              "; echo rc=$? > " + Quote(File("rc")) + "; stty -a > " + Quote(File("stty")) +
                              "; sleep 600";
        Shell("tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s c " + Quote(command));
    }
    ~Console() { e2e::KillTmuxServer(server); }
    std::string File(const std::string& what) const { return place.dir + "/" + name + "." + what; }
    std::string Screen() const { return Shell("tmux -L " + server + " capture-pane -p -t c"); }
    bool WaitScreen(const std::string& text) const {
        return Eventually([&] { return Screen().find(text) != std::string::npos; });
    }
    void Keys(const std::string& keys) const { Shell("tmux -L " + server + " send-keys -t c " + keys); }
    void Type(const std::string& text) const { Keys("-l " + Quote(text)); }
    std::string Read(const std::string& what) const {
        std::ifstream in(File(what));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // "rc=N" once KALMO --attach has ended.
    std::string WaitEnd() const {
        Eventually([&] { return !Read("stty").empty(); });
        std::string rc = Read("rc");
        while (!rc.empty() && rc.back() == '\n') rc.pop_back();
        return rc;
    }
};

// ---- raw clients and the program's text ----

// Connects to a door's socket as a raw client.
inline int Connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the door closes the connection (end of file) within 30 s.
inline bool ClosedByDoor(int fd) {
    for (int i = 0; i < 300; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) == 1) {
            char buffer[65536];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return true;
        }
    }
    return false;
}

// A door listens on the path (the file alone may be there a moment before).
inline bool Listening(const std::string& path) {
    int fd = Connect(path);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

inline std::string RunKalmo(const Place& place, const std::string& args) {
    return Shell("cd " + Quote(place.dir) + " && " + place.Env() + Quote(Kalmo) + " " + args + " </dev/null 2>&1; echo rc=$?");
}

// The same on a terminal of its own (script's pty), as a sysop runs it: --attach
// connects only from a terminal. `keys` are typed on it (Ctrl-] detaches). At most
// `seconds`.
inline std::string RunKalmoOnTerminal(const Place& place, const std::string& args, const std::string& keys = "",
                                      int seconds = 10) {
    std::string input = keys.empty() ? " </dev/null" : " < <(printf %s " + Quote(keys) + ")";
    return Shell("bash -c " + Quote("cd " + Quote(place.dir) + " && " + place.Env() + "timeout " + std::to_string(seconds) + " script -qec " +
                                    Quote(Quote(Kalmo) + " " + args) + " /dev/null" + input + " 2>&1; echo rc=$?"));
}

// The door has asked its first question and listens on its socket.
inline bool ReadyOn(Door& door, const std::string& path) {
    return door.WaitCaller("Would you like to view an ") && Eventually([&] { return Listening(path); });
}
// The caller answers no to the first question; the door's exit code.
inline int EndsOnNo(Door& door) {
    door.Send("n\r");
    return door.Exit();
}

}  // namespace attach_e2e
