#pragma once
// Small helpers the end-to-end tests share: run a shell command and take its output,
// quote a word for the shell, tell whether tmux is there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

inline bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// Ends a test's own tmux server and removes its socket, which tmux leaves behind.
inline void KillTmuxServer(const std::string& server) {
    std::string socket = Shell("tmux -L " + server + " display-message -p '#{socket_path}' 2>/dev/null");
    while (!socket.empty() && (socket.back() == '\n' || socket.back() == '\r')) socket.pop_back();
    Shell("tmux -L " + server + " kill-server 2>/dev/null");
    if (!socket.empty()) unlink(socket.c_str());
}

}  // namespace e2e
