// The wires of the four virtual COM ports: each UART is plugged into a host link
// (standard input/output, an inherited descriptor, a TCP connection or a serial device).
// Here: the links' lifecycle, the UART's wire callbacks, reading and flushing.
// Received bytes are decoded (LinkInput.cpp) into a buffer the UART pulls from; sent
// bytes collect in a buffer that is written when the door waits, when it fills and
// at the end, never one system call per byte. The --comN= options are parsed with the
// other host options (ParseLinkOption, Options.cpp).
#include "platform/host/link/Links.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/Host.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/link/HostLink.h"
#include "platform/host/core/HostState.h"
#include "platform/host/core/Idle.h"
#include "platform/host/core/Wait.h"
#include "platform/host/core/WriteAll.h"
#include "platform/pc/Uart16550.h"

using namespace uart16550;

namespace {

constinit HostLink Links[4];
constexpr size_t PageSize = 4096;
static_assert(LinkInRoom % PageSize == 0 && LinkOutRoom % PageSize == 0, "each buffer starts on a page");
alignas(PageSize) LinkBuffers Buffers[4];   // each port's: written only when its link is used
bool Started = false;
bool PortNamed[4] = {};   // a --comN= option said what the port is plugged into

// Room a single byte may need once encoded (UTF-8, a doubled 0xFF).
constexpr size_t MaxEncoded = 8;
// A byte's whole send budget: 2160 BIOS ticks of 65536/1193180 s, in milliseconds.
constexpr uint64_t SendBudgetMs = 2160ull * 86400000ull / 1573040ull;

uint64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// ---- reading ----

ssize_t ReadSome(HostLink& link, uint8_t* out, size_t room) {
    if (link.InSocket) return recv(link.InFd, out, room, MSG_DONTWAIT);
    return read(link.InFd, out, room);
}

// Reads what has arrived, without blocking. pollSaidReadable: the idle poll has just
// reported input on the descriptor, so a blocking one need not be asked again first.
void ReadInput(HostLink& link, bool pollSaidReadable = false) {
    if (!LinkConnected(link) || link.InFd < 0) return;
    for (int rounds = 0; rounds < 4; ++rounds) {
        if (link.InStart > 0 && link.InStart == link.InEnd) link.InStart = link.InEnd = 0;
        size_t room = LinkInputRoom(link);
        if (room < 256) return;   // the door has not taken what is there
        if (!link.InSocket && !link.InNonBlocking && !(pollSaidReadable && rounds == 0)) {
            // The descriptor may be a blocking one shared with the BBS: ask first.
            pollfd p{link.InFd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        }
        uint8_t bytes[2048];
        size_t asked = room < sizeof bytes ? room : sizeof bytes;
        ssize_t got = ReadSome(link, bytes, asked);
        if (got > 0) {
            LinkReceived(link, bytes, static_cast<size_t>(got));
            HostNoteActivity();
            HostNoteWireMoved();
            // Less than asked for: that was all there is (a keystroke, most often); what
            // comes next wakes the idle poll, so no second read just to hear EAGAIN.
            if (static_cast<size_t>(got) < asked) return;
            continue;
        }
        if (got == 0) {
            LinkLost(link);   // end of file: the caller is gone
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) LinkLost(link);   // EIO (hang-up), ECONNRESET
        return;
    }
}

// The idle poll's word on the input descriptor. Until the poll's round ends (its device
// pumps have run) the link knows there is nothing more to read.
void WaitReadyIn(void* context, short revents) {
    HostLink& link = *static_cast<HostLink*>(context);
    if (revents & POLLOUT) LinkFlush(link);
    if (revents & (POLLIN | POLLHUP | POLLERR)) ReadInput(link, (revents & POLLIN) != 0);
    if (revents & POLLNVAL) LinkLost(link);
    link.Looked = true;
    UartPump(ComUart(link.Index));
}

// The idle poll's word on a separate output descriptor.
void WaitReadyOut(void* context, short revents) {
    HostLink& link = *static_cast<HostLink*>(context);
    if (revents & POLLOUT) LinkFlush(link);
    if (revents & (POLLHUP | POLLERR)) ReadInput(link);
    if (revents & POLLNVAL) LinkLost(link);
}

bool OwnNonBlocking(int fd, bool own) {
    if (!own || fd < 0) return false;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK);
}

// ---- the UART's wire ----

void WireActivate(void* context) {
    HostLink& link = *static_cast<HostLink*>(context);
    // The port the call uses is known now: whose standard error is, if it was in doubt.
    HostLogCallerPort(static_cast<int>(link.Index) + 1);
    bool ok = KindTraits(link.Kind).Open(link);
    // The door has chosen its port: terminals prepared for the others go back as they were.
    StdioGiveBackAll();
    if (!ok) {
        LinkLost(link);
        return;
    }
    SetLinkState(link, LinkState::Up);
    // What was waiting for the door at its start (see LinkReceived).
    link.StartWaiting = link.TypeAhead;
    int waiting = 0;
    if (!link.StartWaiting && link.InSocket && ioctl(link.InFd, FIONREAD, &waiting) == 0 && waiting > 0)
        link.StartWaiting = static_cast<size_t>(waiting);
    link.InNonBlocking = !link.InSocket && OwnNonBlocking(link.InFd, link.OwnIn);
    link.OutNonBlocking = !link.OutSocket && OwnNonBlocking(link.OutFd, link.OutFd == link.InFd ? link.OwnIn : link.OwnOut);
    LinkWatch(link);
    if (link.Telnet) TelnetStart(link);
    if (link.State == LinkState::Up) LinkChooseCharset(link);
    // Still up (the telnet start's first words may have found the line gone), and
    // nothing to encode: the plain path.
    if (link.State == LinkState::Up && !link.Pace && !link.Utf8 && !link.Tn) SetLinkState(link, LinkState::Plain);
}

// A paced link goes a tick at a time: the bytes due in a tick are written at once,
// and the door sleeps a tick between two writes (its one poll looks at the caller's
// input too). Each wake has a fixed price on the host (a timer, two task switches,
// the caller's reader woken) whatever it sends, so the tick is as long as a screen
// still draws smoothly at: 50 writes a second. A late wake is made good as long as
// the line is less than two ticks behind; a byte after a quiet spell goes at once,
// with what falls due in a quarter of a tick.
constexpr uint64_t PaceTickNs = 20000000ull;
constexpr uint64_t PaceBehindNs = 2 * PaceTickNs;
constexpr uint64_t PaceBurstNs = PaceTickNs / 4;

bool Paced(const HostLink& link) { return link.Pace && link.Rate > 0; }

void WirePoll(void* context) {
    HostLink& link = *static_cast<HostLink*>(context);
    if (!LinkConnected(link)) return;
    if (!Paced(link)) {
        if (link.OutLen) LinkFlush(link);
        // Right after the idle poll looked at the descriptor, there is nothing more to read.
        if (!link.Looked) ReadInput(link);
        return;
    }
    // A paced link's bytes due in this tick wait for the tick's others (the door's
    // waits flush them, LinksFlush), unless they have waited a tick already.
    uint64_t now = MonotonicNs();
    if (link.OutLen && now - link.PaceQueuedNs >= PaceTickNs) LinkFlush(link);
    // The caller's input is looked at once a tick: by the idle poll (which wakes on
    // it), or here when the door has not waited for a tick.
    if (link.Looked) link.PaceLookedNs = now;
    if (link.Looked || now - link.PaceLookedNs < PaceTickNs) return;
    link.PaceLookedNs = now;
    ReadInput(link);
}

size_t WireReceive(void* context, uint8_t* out, size_t room) {
    return LinkTakeInput(*static_cast<HostLink*>(context), out, room);
}

// The host took nothing of a byte: THR stays full. A network or stdio caller whose line
// takes nothing for a byte's whole send budget is gone in every way that matters (a
// modem would have dropped carrier): the door ends as on a hang-up. A serial device
// keeps the driver's rule, byte by byte.
bool Refuse(HostLink& link) {
    uint64_t now = HostNowMs();
    if (!link.Stalled) {
        link.Stalled = true;
        link.StalledSinceMs = now;
        return false;
    }
    if (!StallEndsCall(link) || now - link.StalledSinceMs < SendBudgetMs) return false;
    HostLog("\xFE The caller has taken nothing for two minutes: taken as a hang-up");
    LinkLost(link);
    return true;   // the byte goes nowhere
}

// A byte the UART sends. A plain link's bytes come here only when its buffer is full:
// while there is room, the UART stores them there itself (the sink).
bool WireTransmit(void* context, uint8_t value) {
    HostLink& link = *static_cast<HostLink*>(context);
    if (!LinkConnected(link)) return true;   // nobody on the line: the byte goes nowhere
    bool first = false;   // a paced byte after a quiet spell goes at once
    if (Paced(link) && link.PaceDue > 0) {
        // Due at the last look at the clock: taken without another look.
        --link.PaceDue;
        if (link.OutLen == 0) link.PaceQueuedNs = link.PaceNextNs;
        link.PaceNextNs += 10000000000ull / link.Rate;
    } else if (Paced(link)) {
        if (link.PaceHeldUntilMs) {
            // The tick's write is done: the next bytes wait for the door's next tick.
            uint64_t nowMs = HostNowMs();
            if (nowMs < link.PaceHeldUntilMs) {
                HostWakeForLine(static_cast<uint32_t>(link.PaceHeldUntilMs - nowMs));
                return false;
            }
            link.PaceHeldUntilMs = 0;
        }
        uint64_t now = MonotonicNs();
        uint64_t interval = 10000000000ull / link.Rate;   // ten bit times a byte
        if (link.PaceNextNs > now) {
            // Not due yet: what was due goes in one write, and the door sleeps until a
            // tick's worth is due (or the byte, on a line slower than a byte a tick);
            // until then nothing more goes, not even a byte that falls due meanwhile.
            // Rounded up: a wait of 0 ms would spin until the time has passed.
            if (link.OutLen) LinkFlush(link);
            uint64_t wait = link.PaceNextNs - now > PaceTickNs ? link.PaceNextNs - now : PaceTickNs;
            uint32_t waitMs = static_cast<uint32_t>((wait + 999999ull) / 1000000ull);
            link.PaceHeldUntilMs = HostNowMs() + waitMs;
            HostWakeForLine(waitMs);
            return false;
        }
        first = link.PaceNextNs + PaceBehindNs <= now;   // nothing was due for two ticks
        if (first) link.PaceNextNs = now > PaceBurstNs ? now - PaceBurstNs : 0;
        // The bytes after this one that are due by now too (at most two ticks' worth):
        // until the door's next wait (LinksAfterPoll) they need no look at the clock.
        link.PaceDue = static_cast<unsigned>((now - link.PaceNextNs) / interval);
        link.PaceNextNs += interval;
        if (link.OutLen == 0) link.PaceQueuedNs = now;
    }
    if (link.OutLen + MaxEncoded > LinkOutRoom && !LinkFlush(link)) {
        LinkMakeRoom(link);
        if (link.OutLen + MaxEncoded > LinkOutRoom) return Refuse(link);   // the host cannot take more now
    }
    uint8_t encoded[MaxEncoded];
    size_t length = 1;
    encoded[0] = value;
    if (link.Utf8 && value >= 0x80)
        length = EncodeUtf8(Cp437ToUnicode(value), reinterpret_cast<char*>(encoded));
    if (link.Tn)
        TelnetSend(link, encoded, length);
    else
        LinkQueueOutput(link, encoded, length);
    // The bytes due after it in its tick wait in the buffer for the first byte that is
    // not due yet (or the door's next wait), and go with the tick's others in one write.
    if (first) LinkFlush(link);
    return true;
}

uint8_t WireModemLines(void* context) {
    HostLink& link = *static_cast<HostLink*>(context);
    if (HasModemLines(link) && LinkConnected(link)) return DeviceModemLines(link);
    // A connection that is gone has no carrier, but takes (and drops) what is sent, so a
    // door saying its last words is not held up by flow control.
    if (link.State == LinkState::Gone) return MSR_CTS | MSR_DSR;
    return MSR_CTS | MSR_DSR | MSR_DCD;
}

void WireLineChanged(void* context, uint16_t divisor, uint8_t lcr, uint8_t mcr) {
    HostLink& link = *static_cast<HostLink*>(context);
    link.Rate = divisor ? 115200u / divisor : 0;
    link.PaceDue = 0;
    link.Mcr = mcr;
    if (HasModemLines(link) && LinkConnected(link)) DeviceLineChanged(link, divisor, lcr, mcr);
}

// A link as its --comN= option says, ready to be plugged into its UART (the same steps
// for an option and for a descriptor a drop file names).
bool PrepareLink(HostLink& link, const char* option, char* error, unsigned errorSize) {
    if (!ParseLinkOption(link, option, error, errorSize)) return false;
    const LinkKindTraits& kind = KindTraits(link.Kind);
    return !kind.Start || kind.Start(link, error, errorSize);
}

// Asks the idle wait to wake when the output descriptor can take more.
void WatchOutput(HostLink& link, bool pending) {
    if (link.OutWaitId < 0) return;
    short events = pending ? POLLOUT : 0;
    if (link.OutWaitId == link.WaitId) events |= POLLIN;
    HostSetWaitEvents(link.OutWaitId, events);
}

void Unwatch(HostLink& link) {
    if (link.OutWaitId >= 0 && link.OutWaitId != link.WaitId) HostRemoveWaitSource(link.OutWaitId);
    if (link.WaitId >= 0) HostRemoveWaitSource(link.WaitId);
    link.WaitId = link.OutWaitId = -1;
}

}  // namespace

// ---- shared by the kinds ----

void TakeLinkState(HostLink& link, const HostLink& from) {
    std::memcpy(static_cast<void*>(&link), &from, offsetof(HostLink, In));
}

void ResetLink(HostLink& link) {
    // Made anew in place, without a fresh one to copy (which would carry its buffers
    // into the program's image): each field takes its default, the buffers are not written
    // and stay the link's.
    uint8_t* in = link.In;
    uint8_t* out = link.Out;
    new (&link) HostLink;
    link.In = in;
    link.Out = out;
}

void LinkReadInput(HostLink& link) { ReadInput(link); }

void LinkMakeRoom(HostLink& link) {
    if (link.OutStart == 0) return;
    std::memmove(link.Out, link.Out + link.OutStart, link.OutLen - link.OutStart);
    link.OutLen -= link.OutStart;
    link.OutStart = 0;
}

void LinkQueueOutput(HostLink& link, const uint8_t* bytes, size_t count) {
    if (link.OutLen + count > LinkOutRoom && !LinkFlush(link)) LinkMakeRoom(link);
    if (link.OutLen + count > LinkOutRoom) return;   // negotiation bytes on a stuck line
    std::memcpy(link.Out + link.OutLen, bytes, count);
    link.OutLen += count;
}

bool LinkFlush(HostLink& link) {
    if (link.OutLen > PageSize) link.OutSpread = true;
    while (link.OutLen > link.OutStart) {
        if (link.State == LinkState::Gone || link.OutFd < 0) break;
        // A descriptor shared with others (blocking) is written only when it can take
        // bytes now; the link's own sockets and descriptions never block (EAGAIN when full).
        int error = 0;
        size_t put = 0;
        pollfd p{link.OutFd, POLLOUT, 0};
        if (!link.OutSocket && !link.OutNonBlocking &&
            (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLOUT | POLLERR | POLLHUP))))
            error = EAGAIN;
        else
            put = WriteAll(link.OutFd, link.Out + link.OutStart, link.OutLen - link.OutStart, link.OutSocket, &error);
        if (put > 0) {
            HostNoteWireMoved();
            link.Stalled = false;
            link.OutStart += put;
        }
        if (error == 0) continue;
        if (error == EAGAIN) {
            WatchOutput(link, true);
            return false;
        }
        LinkLost(link);   // EPIPE, EIO, ECONNRESET
        break;
    }
    link.OutStart = link.OutLen = 0;
    WatchOutput(link, false);
    return true;
}

void SetLinkState(HostLink& link, LinkState state) {
    link.State = state;
    link.PlainPath = state == LinkState::Plain;
}

void LinkOpenFailed(const HostLink& link, const char* what, int error, const char* hint) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "%s", error ? std::strerror(error) : "no address");
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    char line[512];
    std::snprintf(line, sizeof line, "\xFE COM%u's link %.300s could not be opened: %s%s%s%s", link.Index + 1, what,
                  reason, hint ? " (" : "", hint ? hint : "", hint ? ")" : "");
    HostLog(ShortString(line));
    char failure[64];
    std::snprintf(failure, sizeof failure, "COM%u's link could not be opened", link.Index + 1);
    HostNoteStartFailure(failure);
}

void LinkLost(HostLink& link) {
    if (link.State == LinkState::Gone || link.State == LinkState::Losing) return;
    // What the door said last may still reach a caller who only stopped sending.
    SetLinkState(link, LinkState::Losing);
    if (link.OutLen) LinkFlush(link);
    SetLinkState(link, LinkState::Gone);
    link.Lines = MSR_CTS | MSR_DSR;   // no carrier; see WireModemLines
    link.OutStart = link.OutLen = 0;
    Unwatch(link);
    // The line is gone (a caller who hung up, a device closed from the far side or
    // unplugged): the door ends as on a hang-up.
    HostRequestStop();
}

void LinkWatch(HostLink& link) {
    if (link.WaitId >= 0 || link.InFd < 0) return;
    link.WaitId = HostAddWaitSource(link.InFd, POLLIN, WaitReadyIn, &link);
    if (link.OutFd >= 0 && link.OutFd != link.InFd)
        link.OutWaitId = HostAddWaitSource(link.OutFd, 0, WaitReadyOut, &link);
    else
        link.OutWaitId = link.WaitId;
}

// ---- the interface ----

bool LinksStart(const char* const options[4], char* error, unsigned errorSize) {
    if (Started) return true;
    if (BenchLinkActive()) return true;   // the bench's own line is plugged in
    // A caller gone from a pipe shows as EPIPE, not as a signal that kills the door.
    signal(SIGPIPE, SIG_IGN);
    for (unsigned i = 0; i < 4; ++i) {
        ResetLink(Links[i]);
        LinkUseBuffers(Links[i], Buffers[i]);
        Links[i].Index = i;
        PortNamed[i] = options && options[i];
        if (!PrepareLink(Links[i], options && options[i] ? options[i] : "stdio", error, errorSize)) return false;
        // A port the sysop said nothing of takes what a drop file says of the caller.
        Links[i].CharsetFromDrop = !(options && options[i]);
    }
    for (unsigned i = 0; i < 4; ++i) {
        UartWire wire;
        wire.Context = &Links[i];
        wire.Activate = WireActivate;
        wire.Poll = WirePoll;
        wire.Receive = WireReceive;
        wire.Transmit = WireTransmit;
        wire.ModemLines = WireModemLines;
        wire.LineChanged = WireLineChanged;
        // A plain link takes bytes straight into its buffer; off a serial device the
        // modem lines are a byte the link keeps.
        wire.Sink = Links[i].Out;
        wire.SinkLength = &Links[i].OutLen;
        wire.SinkRoom = LinkOutRoom;
        wire.SinkOpen = &Links[i].PlainPath;
        if (!HasModemLines(Links[i])) wire.FixedLines = &Links[i].Lines;
        UartPlug(i, wire, Links[i].Irq);
    }
    Started = true;
    std::atexit(LinksStop);
    return true;
}

void LinksStop() {
    if (!Started) return;
    Started = false;
    for (HostLink& link : Links) {
        // The last bytes go out, within a bounded wait for a slow reader; a door that
        // was told to stop waits for nobody.
        int patience = HostStopping() ? 1 : 200;
        for (int tries = 0; LinkConnected(link) && link.OutLen > 0 && tries < patience; ++tries) {
            if (LinkFlush(link)) break;
            pollfd p{link.OutFd, POLLOUT, 0};
            poll(&p, 1, 10);
        }
        Unwatch(link);
        TelnetStop(link);
        StdioRestore(link);
        if (KindTraits(link.Kind).Close) KindTraits(link.Kind).Close(link);
        if (link.OwnIn && link.InFd >= 0) close(link.InFd);
        if (link.OwnOut && link.OutFd >= 0 && link.OutFd != link.InFd) close(link.OutFd);
        if (link.ListenFd >= 0) close(link.ListenFd);
        link.InFd = link.OutFd = link.ListenFd = -1;
        link.OwnIn = link.OwnOut = false;
        if (link.State != LinkState::Gone) SetLinkState(link, LinkState::Down);
    }
    StdioGiveBackAll();
}

bool LinksPlugFd(int port, int fd) {
    if (!Started || port < 1 || port > 4) return false;
    HostLink& link = Links[port - 1];
    if (link.State != LinkState::Down || link.WaitId >= 0) return false;   // already in use
    char option[32], error[128];
    std::snprintf(option, sizeof option, "fd:%d", fd);
    HostLink plugged;   // only its state is taken: it needs no buffers
    plugged.Index = link.Index;
    if (!PrepareLink(plugged, option, error, sizeof error)) return false;
    plugged.Irq = link.Irq;   // the UART keeps the line it was plugged with
    plugged.CharsetFromDrop = true;   // the drop file that named the handle knows the caller
    TakeLinkState(link, plugged);
    return true;
}

void LinksAfterPoll() {
    for (HostLink& link : Links) {
        link.Looked = false;
        link.PaceDue = 0;   // the next paced byte looks at the clock again
    }
}

void LinksFlush() {
    if (!Started) return;
    for (HostLink& link : Links)
        if (link.OutLen && LinkConnected(link)) LinkFlush(link);
}

void LinksGiveBackIdlePages() {
    for (unsigned i = 0; i < 4; ++i) {
        HostLink& link = Links[i];
        if (!link.OutSpread || link.OutLen != 0 || link.Out != Buffers[i].Out) continue;
        link.OutSpread = false;
        // Out starts on a page of its own (the buffers are page-aligned, In is a page):
        // its first page stays, the rest read as zeros when next written.
        madvise(link.Out + PageSize, LinkOutRoom - PageSize, MADV_DONTNEED);
    }
}

unsigned LinksCallerFds(int* fds, unsigned room) {
    unsigned count = 0;
    if (!Started) return 0;
    auto add = [&](int fd) {
        if (count < room) fds[count++] = fd;
    };
    for (const HostLink& link : Links) {
        if (link.Kind == LinkKind::Stdio) {
            add(0);
            add(1);
        } else if (link.Kind == LinkKind::Fd) {
            add(link.NamedFd);
        }
    }
    return count;
}

unsigned LinksOpenCallerFds(int* fds, unsigned room) {
    unsigned count = 0;
    if (!Started) return 0;
    for (const HostLink& link : Links)
        if ((link.State == LinkState::Up || link.State == LinkState::Plain) && link.InFd >= 0 && count < room)
            fds[count++] = link.InFd;
    return count;
}

unsigned LinksPortCallerFds(int port, int* fds, unsigned room) {
    if (!Started || port < 1 || port > 4 || room < 2) return 0;
    const HostLink& link = Links[port - 1];
    if (link.Kind == LinkKind::Stdio) {
        fds[0] = 0;
        fds[1] = 1;
        return 2;
    }
    if (link.Kind == LinkKind::Fd) {
        fds[0] = link.NamedFd;
        return 1;
    }
    return 0;
}

void LinksGiveBackTerminal(int fd) { StdioGiveBack(fd); }

void LinksGiveBackAll() { StdioGiveBackAll(); }

void LinksPrepareTerminals(int console) {
    if (!Started) return;
    // A sysop who named a port's link has said where the caller is: the ports left at
    // their default (standard input/output) are not the call's, and their terminal (a
    // BBS's own, handed to every door it starts) is left as it is.
    bool anyNamed = PortNamed[0] || PortNamed[1] || PortNamed[2] || PortNamed[3];
    for (const HostLink& link : Links) {
        if (anyNamed && !PortNamed[link.Index]) continue;
        int fd = link.Kind == LinkKind::Stdio ? 0 : link.Kind == LinkKind::Fd ? link.NamedFd : -1;
        if (fd < 0) continue;
        // The sysop's screen on that very terminal keeps it.
        struct stat a {}, b {};
        if (console >= 0 && fstat(fd, &a) == 0 && fstat(console, &b) == 0 && a.st_rdev == b.st_rdev) continue;
        StdioPrepare(fd);
    }
}

const char* LinksHelp() {
    return "  --com1=SPEC ... --com4=SPEC  what each COM port is plugged into (default stdio):\n"
           "                               stdio, fd:N, connect:HOST:PORT, unix:PATH (a Unix stream socket\n"
           "                               to connect to), listen:[HOST:]PORT or a device such as\n"
           "                               /dev/ttyS0; options after a comma: telnet, notelnet,\n"
           "                               cp437, utf8, charset=auto, pace, irq=N; cp437 (the default) or\n"
           "                               utf8 is the caller's character set, charset=auto takes it from\n"
           "                               a BBSDEV.DRP or asks the caller's terminal; for a device also\n"
           "                               nomodem (no CTS or carrier wired: a 3-wire cable,\n"
           "                               --com1=/dev/ttyUSB0,nomodem) or rtscts (the default: a\n"
           "                               modem's CTS and carrier); HOST is an address (127.0.0.1,\n"
           "                               ::1) or localhost\n";
}
