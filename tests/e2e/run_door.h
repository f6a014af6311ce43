#pragma once
// The real KALMORUN with a DOOR.SYS naming COM1, its caller on one end of a socket pair
// (--com1=fd:N) and, when asked, the sysop's screen a tmux pane (--console=/dev/pts/N,
// the pane itself only sleeping); the program it runs is given by the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shell_util.h"
#include "tests/support/Child.h"

namespace run_e2e {

using Clock = std::chrono::steady_clock;

inline std::string Greeter() { return std::string(KALMO_SOURCE_DIR) + "/tests/e2e/run/greeter"; }

// The DOOR.SYS of Ann Caller on COM1 with `minutes` left.
inline std::string DoorSys(int minutes) {
    const char* lines[38] = {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "Ann Caller",
                             "Springfield", "555-1234", "555-1234", "SECRET", "20", "5", "01/01/26",
                             "3600", "60", "GR", "25", "N", "", "", "", "", "", "", "", "", "",
                             "", "", "", "", "Ann", "", "N"};
    std::string text;
    for (int i = 0; i < 38; ++i) text += std::string(i == 18 ? std::to_string(minutes) : lines[i]) + "\r\n";
    return text;
}

struct Runner {
    std::string dir, server;
    pid_t pid = -1;
    int caller = -1;
    int status = -1;              // the runner's wait status once it ended
    std::string received;         // every byte the caller got
    std::vector<std::string> Options;   // before the configuration file (link options in LinkOptions)
    std::string LinkOptions;            // after fd:N (",utf8")
    int Minutes = 60;
    bool Local = false;                 // "/L": a local logon, the sysop types a name
    std::string Comspec = "/bin/sh";    // the sysop's shell (Alt-D)
    std::string Tmpdir;                 // TMPDIR for the runner (empty: the test's)

    Runner() {
        char path[] = "/tmp/kalmo-run-e2e-XXXXXX";
        if (mkdtemp(path)) dir = path;
        Write("KALMO1.CFG", "GAP\r\nC:\\BBS\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n");
        Write("kalmo.dat", "1\r\n");
        std::system(("mkdir -p '" + dir + "/BBS' '" + dir + "/report' && mkdir -m 700 '" + dir + "/runtime'").c_str());
    }
    ~Runner() {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!server.empty()) e2e::KillTmuxServer(server);
        if (caller >= 0) close(caller);
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    std::string File(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Log() const { return File("log"); }
    // The XDG_RUNTIME_DIR the runner (and a KALMO --doors of the test's) looks in.
    std::string Runtime() const { return dir + "/runtime"; }

    // Starts KALMORUN on `program` (the words after "--"); with `screen`, the sysop's
    // screen is an 80x25 tmux pane.
    bool Start(const std::vector<std::string>& program, bool screen = true) {
        Write("BBS/DOOR.SYS", DoorSys(Minutes));
        std::string console = "none";
        if (screen) {
            server = "kalmorun-" + std::to_string(getpid()) + "-" + dir.substr(dir.size() - 6);
            std::string tmux = "tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s door 'exec sleep 600'";
            if (std::system(tmux.c_str()) != 0) return false;
            console = e2e::Shell("tmux -L " + server + " display-message -p -t door '#{pane_tty}'");
            while (!console.empty() && console.back() == '\n') console.pop_back();
        }
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        std::vector<std::string> args{std::string(KALMO_BINARY_DIR) + "/KALMORUN", "--drive=C=" + dir,
                                      "--com1=fd:" + std::to_string(pair[1]) + LinkOptions,
                                      "--console=" + console, "--log=" + dir + "/log"};
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back("KALMO1.CFG");
        if (Local) args.push_back("/L");
        args.push_back("--");
        args.insert(args.end(), program.begin(), program.end());
        pid = fork();
        if (pid == 0) {
            ChildStartsIn(dir);
            fcntl(pair[1], F_SETFD, 0);
            setenv("TERM", "screen", 1);
            setenv("COMSPEC", Comspec.c_str(), 1);
            if (!Tmpdir.empty()) setenv("TMPDIR", Tmpdir.c_str(), 1);
            setenv("PS1", "shell$ ", 1);
            setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);   // where its console socket is
            setenv("TMUX", "/tmp/not-the-programs", 1);   // the sysop's own: never the program's
            ExecArgs(args);
        }
        close(pair[1]);
        caller = pair[0];
        fcntl(caller, F_SETFL, O_NONBLOCK);
        return pid > 0;
    }

    void Send(const std::string& bytes) const {
        if (write(caller, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("caller write");
    }
    void Drain() {
        char buffer[65536];
        ssize_t n;
        while ((n = read(caller, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    }
    bool Ended() {
        if (status >= 0) return true;
        int s = 0;
        if (waitpid(pid, &s, WNOHANG) == pid) status = s;
        return status >= 0;
    }
    // Polls the caller's line until the condition holds; false after `seconds`.
    bool WaitFor(const std::function<bool()>& condition, int seconds = 30) {
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            Drain();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Drain();
        return condition();
    }
    bool WaitCaller(const std::string& text, size_t from = 0) {
        return WaitFor([&] { return received.find(text, from) != std::string::npos; });
    }
    bool WaitEnd(int seconds = 30) {
        return WaitFor([&] { return Ended(); }, seconds);
    }
    int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    std::string Screen() const { return e2e::Shell("tmux -L " + server + " capture-pane -p -t door"); }
    bool WaitScreen(const std::string& text) {
        return WaitFor([&] { return Screen().find(text) != std::string::npos; });
    }
    void Keys(const std::string& keys) const { e2e::Shell("tmux -L " + server + " send-keys -t door " + keys); }

    // The program the runner started (its one child), 0 while there is none.
    pid_t Program() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        pid_t child = 0;
        in >> child;
        return child;
    }
    bool WaitProgram(pid_t& child) {
        return WaitFor([&] { return (child = Program()) > 0; });
    }
};

// True when no process of that process group is left running (an orphan that ended
// may stay a zombie where nothing reaps orphans).
inline bool GroupGone(pid_t group) {
    if (kill(-group, 0) != 0 && errno == ESRCH) return true;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        long parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') return false;
    }
    return true;
}

}  // namespace run_e2e
