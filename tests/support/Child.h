#pragma once
// A program a test started: what it writes on a descriptor the test reads, until a
// text has come, and its exit code; each wait bounded. And its end when the test is
// done with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// In a child just forked: moves to `dir` (or ends with 127) and puts the null device on
// standard input and output; standard error goes to the file `errPath` (created anew)
// when one is named, else stays the test's.
inline void ChildStartsIn(const std::string& dir, const std::string& errPath = "") {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (null > 2) close(null);
    if (!errPath.empty()) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        if (err > 2) close(err);
    }
}

// In a child just forked: a session of its own (without a controlling terminal) in
// `dir` (or ends with 127), the pty's `slave` as standard input and output, standard
// error into the file `errPath` (created anew).
inline void ChildOnTerminalIn(const std::string& dir, int slave, const std::string& errPath) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(slave, 0);
    dup2(slave, 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    if (err > 2) close(err);
}

// In a child: runs the program args[0] with the arguments (or ends with 127).
[[noreturn]] inline void ExecArgs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Reads `fd` into `received` until `text` is in it (true), or 10 s pass or the line
// closes (false); `onBytes` runs after each read.
inline bool ReadUntil(int fd, std::string& received, const std::string& text,
                      const std::function<void()>& onBytes = {}) {
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (received.find(text) == std::string::npos) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received.append(buffer, static_cast<size_t>(n));
        if (onBytes) onBytes();
    }
    return true;
}

// The exit code (128 + the signal, for one a signal ended), waiting at most `seconds`;
// -1 while the program still runs. `pid` is -1 once the program has been waited for.
inline int ExitCodeWithin(pid_t& pid, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    return -1;
}

// Ends the program (SIGKILL) and waits for it, unless it has been waited for already.
inline void KillChild(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}
