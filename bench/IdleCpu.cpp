// Idle CPU of a program waiting for a key: a plain program (not a Google Benchmark,
// because the figure is one whole-process measurement) that runs a child polling
// BiosKeyWaiting and the DOS clock for 10 real seconds, headless with nothing on its
// input, and prints the child's CPU seconds (user + system), the share of one core
// and its wake-ups a second (voluntary context switches).
//   IdleCpu [seconds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace {
long SecondsOfDay(const DosTime& t) { return t.Hour * 3600L + t.Minute * 60L + t.Second; }

[[noreturn]] void Idle(int seconds) {
    char console[] = "--console=none";
    char name[] = "IdleCpu";
    char* argv[] = {name, console, nullptr};
    char error[256];
    if (HostStart(2, argv, nullptr, error, sizeof error) < 0) {
        std::fprintf(stderr, "IdleCpu: %s\n", error);
        _exit(2);
    }
    long start = SecondsOfDay(DosGetTime());
    unsigned long polls = 0;
    for (;;) {
        ++polls;
        if (BiosKeyWaiting()) break;
        long now = SecondsOfDay(DosGetTime());
        if ((now - start + 86400) % 86400 >= seconds) break;
    }
    std::printf("key polls: %lu\n", polls);
    HostShutdown();
    HostExit(0);
}
}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds < 1) seconds = 10;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) Idle(seconds);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
        std::perror("IdleCpu");
        return 1;
    }
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    std::printf("idle for %d s: %.4f CPU seconds (%.4f%% of a core), %.2f wake-ups a second\n", seconds, cpu,
                100.0 * cpu / seconds, static_cast<double>(usage.ru_nvcsw) / seconds);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
