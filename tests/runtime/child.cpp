#include <sys/wait.h>
#include <unistd.h>
#include "runtime_test_support.h"

ChildOutcome RunChild(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, "no pipe"};
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        RuntimeTestFd = fds[1];
        body();
        _exit(99);   // the body did not end the program
    }
    close(fds[1]);
    ChildOutcome outcome{-1, ""};
    char buffer[512];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) outcome.Output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

int RuntimeTestFd = -1;

void RuntimeTestNote(const char* text, size_t length) {
    if (RuntimeTestFd < 0) return;
    ssize_t ignored = write(RuntimeTestFd, text, length);
    (void)ignored;
}
