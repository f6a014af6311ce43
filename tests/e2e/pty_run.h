#pragma once
// A program run on a fresh 80×25 pty that is its standard input, output and error, as
// a sysop runs it from a shell: every byte it writes on the terminal, and its exit code.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct PtyRun {
    int ExitCode = -1;
    std::string Terminal;   // every byte the program wrote on its terminal
};

struct PtyStart {
    const struct termios* Modes = nullptr;   // the pty's modes; none: the kernel's
    bool NullInput = false;                  // standard input the null device instead
    const char* Term = nullptr;              // TERM for the program; none: the test's
    int Seconds = 60;                        // how long it may run before it is killed
    std::function<void()> Meanwhile;         // runs between reads
};

// Runs args (argv[0] a path) in `dir`; reads the terminal until the program has ended
// and the terminal is read to its end.
inline PtyRun RunOnPty(const std::string& dir, const std::vector<std::string>& args, const PtyStart& how = {}) {
    int master = -1;
    struct winsize size{25, 80, 0, 0};
    struct termios modes{};
    if (how.Modes) modes = *how.Modes;
    pid_t child = forkpty(&master, nullptr, how.Modes ? &modes : nullptr, &size);
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (how.NullInput) dup2(open("/dev/null", O_RDONLY), 0);
        if (how.Term) setenv("TERM", how.Term, 1);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        alarm(static_cast<unsigned>(how.Seconds) + 5);   // a child left behind ends too
        execv(argv[0], argv.data());
        _exit(127);
    }
    using Clock = std::chrono::steady_clock;
    PtyRun run;
    auto end = Clock::now() + std::chrono::seconds(how.Seconds);
    int status = 0;
    bool exited = false;
    while (Clock::now() < end) {
        if (how.Meanwhile) how.Meanwhile();
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.Terminal.append(buffer, static_cast<size_t>(n));
                continue;
            }
            break;   // EIO: the last holder of the terminal closed it
        }
        if (exited) break;   // ended, and its terminal read to the end
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    while (!exited && Clock::now() < end) {
        exited = waitpid(child, &status, WNOHANG) == child;
        if (!exited) usleep(10000);
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace e2e
