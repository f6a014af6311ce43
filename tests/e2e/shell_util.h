#pragma once
// Small helpers the end-to-end tests share: run a shell command and take its output,
// quote a word for the shell, tell whether tmux is there, wait for a condition, and
// keep a command's exit status in a file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace e2e {

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Polls until the condition holds, for at most a minute of real time: a generous
// bound for a loaded machine, where a program that answers at once may wait its turn.
template <class Condition> bool Eventually(Condition condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// The shell words, put after a command, that keep its exit status in `path`. The
// status is written beside it and renamed into place, so a file that is there holds
// the whole line: the shell creates a redirection's file before echo writes to it.
inline std::string KeepExitStatus(const std::string& path) {
    return "echo $? > " + Quote(path + ".part") + " && mv " + Quote(path + ".part") + " " + Quote(path);
}

inline bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// Ends a test's own tmux server and removes its socket, which tmux leaves behind.
inline void KillTmuxServer(const std::string& server) {
    std::string socket = Shell("tmux -L " + server + " display-message -p '#{socket_path}' 2>/dev/null");
    while (!socket.empty() && (socket.back() == '\n' || socket.back() == '\r')) socket.pop_back();
    Shell("tmux -L " + server + " kill-server 2>/dev/null");
    if (!socket.empty()) unlink(socket.c_str());
}

// A test's own tmux server, ended with the test: its commands, and a bounded wait for a
// text on the pane.
struct TmuxServer {
    std::string Name;
    ~TmuxServer() { KillTmuxServer(Name); }
    std::string operator()(const std::string& args) const {
        return Shell("tmux -L " + Name + " -f /dev/null " + args + " 2>/dev/null");
    }
    bool WaitFor(const std::string& text) const {   // 20 s at most
        for (int i = 0; i < 400; ++i, usleep(50000))
            if ((*this)("capture-pane -p").find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace e2e
