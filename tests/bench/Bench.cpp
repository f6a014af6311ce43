// The test bench: a forked child runs the program on a fresh virtual PC whose clock
// moves only while the program idles; the parent collects what it left behind.
#include "platform/Bench.h"
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/Host.h"
#include "platform/Pc.h"
#include "tests/bench/BenchLink.h"
#include "platform/host/core/HostState.h"
#include "platform/pc/SafePoint.h"
#include "platform/pc/Bios.h"
#include "platform/pc/Keyboard.h"
#include "platform/pc/PcTest.h"
#include "platform/pc/Video.h"
#include "runtime/Halt.h"
#include "runtime/Params.h"

namespace {
struct Child {
    uint64_t Now = 0;
    uint32_t StartMsOfDay = 0;
    const BenchSetup* Setup = nullptr;
    std::vector<BenchKey> Keys;     // by time
    size_t NextKey = 0;
    std::string Log;
    int ResultFd = -1;
    bool TimedOut = false;
};
Child Bench;

void HaltZero() { Halt(0); }

void Put(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }
template <typename T> void PutValue(std::string& out, T value) { Put(out, &value, sizeof value); }
void PutString(std::string& out, const std::string& text) {
    PutValue<uint64_t>(out, text.size());
    out += text;
}

struct Reader {
    const std::string& In;
    size_t At = 0;
    bool Ok = true;
    void Get(void* data, size_t size) {
        if (At + size > In.size()) {
            Ok = false;
            return;
        }
        std::memcpy(data, In.data() + At, size);
        At += size;
    }
    template <typename T> T Value() {
        T value{};
        Get(&value, sizeof value);
        return value;
    }
    std::string String() {
        uint64_t size = Value<uint64_t>();
        if (!Ok || At + size > In.size()) {
            Ok = false;
            return {};
        }
        std::string text = In.substr(At, size);
        At += size;
        return text;
    }
};

constexpr uint32_t ResultMagic = 0x4B424E43;

void WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

uint64_t RealMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// The earliest scripted event after now: a key, the caller's bytes, the carrier drop,
// the virtual timeout.
uint64_t NextEvent() {
    uint64_t next = Bench.Setup->TimeoutMs;
    if (Bench.NextKey < Bench.Keys.size()) next = std::min<uint64_t>(next, Bench.Keys[Bench.NextKey].AtMs);
    for (const auto& c : Bench.Setup->Caller)
        if (c.AtMs > Bench.Now) next = std::min<uint64_t>(next, c.AtMs);
    if (Bench.Setup->CarrierDropAtMs >= 0 && uint64_t(Bench.Setup->CarrierDropAtMs) > Bench.Now)
        next = std::min<uint64_t>(next, uint64_t(Bench.Setup->CarrierDropAtMs));
    return next;
}

uint64_t ClockMs() { return Bench.Now; }

bool DeliverDue() {
    while (Bench.NextKey < Bench.Keys.size() && Bench.Keys[Bench.NextKey].AtMs <= Bench.Now) {
        const BenchKey& k = Bench.Keys[Bench.NextKey];
        // A scripted key waits while the buffer is full rather than being lost.
        if (!KeyboardRoom()) return true;
        KeyboardPush(k.Char, k.Scan);
        ++Bench.NextKey;
    }
    return false;
}

void Advance(uint64_t ms) {
    if (ms < 1) ms = 1;
    uint64_t target = Bench.Now + ms;
    uint64_t next = NextEvent();
    if (next > Bench.Now && next < target) target = next;
    Bench.Now = target;
    BenchLinkClockMoved();
    HostSafePointSoon();   // what the scripts hold for the new time falls due
    DeliverDue();
    if (Bench.Now >= Bench.Setup->TimeoutMs && !Bench.TimedOut) {
        Bench.TimedOut = true;
        HostRequestStop();
    }
}

void LogLine(const char* utf8, unsigned length) { Bench.Log.append(utf8, length); }

// The program's end: what it left goes to the parent, and the child ends.
void ChildExit(int code) {
    std::string caller;
    BenchLinkFinish(caller);
    std::string out;
    PutValue<uint32_t>(out, ResultMagic);
    PutValue<int32_t>(out, code);
    PutValue<uint8_t>(out, Bench.TimedOut);
    Put(out, VideoActiveScreen(), 4000);
    PutValue<uint8_t>(out, BiosCursorColumn());
    PutValue<uint8_t>(out, BiosCursorRow());
    PutValue<uint16_t>(out, static_cast<uint16_t>(BiosDataByte(0x61) << 8 | BiosDataByte(0x60)));
    PutValue<uint64_t>(out, Bench.Now);
    PutString(out, caller);
    PutString(out, Bench.Log);
    WriteAll(Bench.ResultFd, out);
    close(Bench.ResultFd);
    _exit(code & 0xFF);
}

HarnessHooks Hooks{ClockMs, 0, Advance, DeliverDue, LogLine, ChildExit, false, 0, 0, 0};

[[noreturn]] void RunChild(const BenchSetup& setup, const std::function<void()>& program, int resultFd) {
    Bench.Setup = &setup;
    Bench.ResultFd = resultFd;
    Bench.Keys = setup.Keys;
    std::stable_sort(Bench.Keys.begin(), Bench.Keys.end(),
                     [](const BenchKey& a, const BenchKey& b) { return a.AtMs < b.AtMs; });
    Bench.StartMsOfDay =
        (uint32_t(setup.Start.Hour % 24) * 3600u + setup.Start.Minute % 60 * 60u + setup.Start.Second % 60) * 1000u +
        setup.Start.Hundredths % 100 * 10u;
    if (!setup.WorkDir.empty() && chdir(setup.WorkDir.c_str()) != 0) {
        std::fprintf(stderr, "bench: cannot enter %s\n", setup.WorkDir.c_str());
        _exit(127);
    }
    for (const auto& [name, value] : setup.Env) setenv(name.c_str(), value.c_str(), 1);
    if (setup.WallClock != 0) {   // the local time of day at that instant, in the child's TZ
        tzset();
        time_t at = static_cast<time_t>(setup.WallClock);
        tm local{};
        localtime_r(&at, &local);
        Bench.StartMsOfDay = uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000u;
        Hooks.WallClockMs = setup.WallClock * 1000;
        Hooks.ClockSetAtMs = setup.ClockSetAtMs;
        Hooks.ClockSetByMs = setup.ClockSetBySeconds * 1000;
    }

    Hooks.StartMsOfDay = Bench.StartMsOfDay;
    Hooks.OwnLine = !setup.HostLinks;
    Harness = &Hooks;   // from here on the platform runs on the bench's clock and scripts

    PcReset(setup.VideoMode);
    if (!setup.HostLinks) BenchLinkStart(setup);

    std::vector<std::string> words;
    words.push_back("bench");
    for (const auto& a : setup.Args) words.push_back(a);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char error[256];
    int first = HostStart(static_cast<int>(words.size()), argv.data(), nullptr, error, sizeof error);
    if (first < 0) {
        std::fprintf(stderr, "bench: %s\n", error);
        HostExit(2);
    }
    std::vector<const char*> params;
    params.push_back(argv[0]);
    for (int i = first; i < static_cast<int>(words.size()); ++i) params.push_back(argv[i]);
    params.push_back(nullptr);
    SetParams(static_cast<int>(params.size()) - 2, params.data());
    SetHostStopHandler(HaltZero);
    DeliverDue();

    program();
    // The program ended without a halt: end as the runtime ends a program.
    Halt(0);
}
}  // namespace

uint32_t BenchNowMs() { return static_cast<uint32_t>(Bench.Now); }

BenchResult RunOnBench(const BenchSetup& setup, const std::function<void()>& program) {
    BenchResult result;
    int resultPipe[2], errorPipe[2];
    if (pipe(resultPipe) != 0) return result;
    if (pipe(errorPipe) != 0) {
        close(resultPipe[0]);
        close(resultPipe[1]);
        return result;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(resultPipe[0]);
        close(errorPipe[0]);
        dup2(errorPipe[1], 2);
        close(errorPipe[1]);
        RunChild(setup, program, resultPipe[1]);
    }
    close(resultPipe[1]);
    close(errorPipe[1]);
    if (pid < 0) {
        close(resultPipe[0]);
        close(errorPipe[0]);
        return result;
    }

    std::string data;
    uint64_t deadline = RealMs() + setup.RealGuardMs;
    bool resultOpen = true, errorOpen = true;
    while (resultOpen || errorOpen) {
        uint64_t now = RealMs();
        if (now >= deadline) {
            kill(pid, SIGKILL);
            result.TimedOut = true;
            break;
        }
        pollfd fds[2] = {{resultOpen ? resultPipe[0] : -1, POLLIN, 0}, {errorOpen ? errorPipe[0] : -1, POLLIN, 0}};
        int ready = poll(fds, 2, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) break;
        char buffer[65536];
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? data : result.Stderr).append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (k == 0 ? resultOpen : errorOpen) = false;
            }
        }
    }
    close(resultPipe[0]);
    close(errorPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && !result.TimedOut) result.Signal = WTERMSIG(status);

    Reader in{data};
    if (in.Value<uint32_t>() == ResultMagic && in.Ok) {
        result.ExitCode = in.Value<int32_t>();
        if (in.Value<uint8_t>()) result.TimedOut = true;
        in.Get(result.Screen, sizeof result.Screen);
        result.CursorColumn = in.Value<uint8_t>();
        result.CursorRow = in.Value<uint8_t>();
        result.CursorShape = in.Value<uint16_t>();
        result.ElapsedMs = static_cast<uint32_t>(in.Value<uint64_t>());
        result.Caller = in.String();
        result.Log = in.String();
    } else if (WIFEXITED(status) && !result.TimedOut) {
        result.ExitCode = WEXITSTATUS(status);
    }
    return result;
}

std::string BenchResult::Row(int row) const {
    if (row < 1 || row > 25) return std::string();
    std::string text(80, ' ');
    for (int c = 0; c < 80; ++c) text[c] = static_cast<char>(Screen[((row - 1) * 80 + c) * 2]);
    return text;
}

uint8_t BenchResult::Attr(int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > 25) return 0;
    return Screen[((row - 1) * 80 + column - 1) * 2 + 1];
}

uint8_t BenchResult::Char(int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > 25) return 0;
    return Screen[((row - 1) * 80 + column - 1) * 2];
}
