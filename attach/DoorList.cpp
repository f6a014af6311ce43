// KALMO --doors: every door socket in the folder is asked at once (connections made
// without blocking, a full queue asked again), so a stopped door costs the answer's
// bound once, however many there are, and is named.
#include "attach/DoorList.h"
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "attach/Attach.h"
#include "attach/DoorSocket.h"
#include "platform/host/console/ConsoleProtocol.h"
#include "platform/host/console/ConsoleSocket.h"
#include "platform/host/core/Idle.h"
#include "platform/host/link/Links.h"

using namespace console;

namespace {

// Finds the running doors by asking the sockets in the console folder, then prints them. ScanDoors
// turns each socket name into a Probe and hands the probes in batches to Ask, which drives them
// through connect, greeting and answer from a single poll loop. Every way out of that goes through
// Finish, which closes the descriptor and leaves either an answer, a note or nothing. ScanDoors
// then collects answers and notes into a sorted DoorScan. HostListDoors prints that and derives
// the exit code from whether the folder could be used.
constexpr size_t AtOnce = 64;   // connections open at a time
// A connection refused for a full queue leaves no descriptor to poll, so it can only be retried by
// the clock.
constexpr int RetryMs = 20;

// A probe only moves forward. Between rounds, Fd is open in Answering and -1 in the other two
// stages.
enum class Stage { Connecting, Answering, Done };

struct Probe {
    std::string Path, Node;
    int Fd = -1;
    Stage At = Stage::Connecting;
    // Kept on the heap, so the reader stays where it is when the vector of probes grows and moves
    // its elements.
    std::unique_ptr<Reader> In = std::make_unique<Reader>();
    bool Answered = false;
    DoorInfo Info;
    // Empty means there is nothing to report: the door answered, or nobody was behind the socket.
    std::string Note;
};

// The node a socket's name gives (nodeN.sock, nodeN-PID.sock), as glyphs.
std::string NodeOfName(const char* name) {
    // Drops "node" (4) and ".sock" (5), so the name must have at least 9 characters or the length
    // wraps. "node3-4711.sock" has 15 and leaves 6: "3-4711".
    std::string node(name + 4, std::strlen(name) - 9);
    size_t dash = node.rfind('-');
    // Only an all-digit tail counts as a process number: "3-4711" becomes "3", while "a-b" stays
    // whole.
    if (dash != std::string::npos && dash + 1 < node.size() &&
        node.find_first_not_of("0123456789", dash + 1) == std::string::npos)
        node.erase(dash);
    return Glyphs(node.data(), node.size());
}

// The descriptor is closed here and nowhere else in the probe code, so anything that needs it,
// such as the peer's process number, must be read before this call.
void Finish(Probe& p, std::string note) {
    if (p.Fd >= 0) close(p.Fd);
    p.Fd = -1;
    p.At = Stage::Done;
    p.Note = std::move(note);
}

void NotAnswering(Probe& p) {
    // Asked before Finish, while the descriptor may still be open. A probe that never connected
    // passes -1, and the number then comes from the name or the system's table.
    long pid = ServerPid(p.Fd, p.Path.c_str());
    std::string who = pid ? "process " + std::to_string(pid) : "a door";
    Finish(p, "node " + p.Node + ": " + who + " does not answer");
}

// Takes the answer: node, caller, minutes left, pid, program (tab-separated).
void TakeInfo(Probe& p, const uint8_t* payload, unsigned length) {
    std::string text(reinterpret_cast<const char*>(payload), length);
    std::string fields[5];
    size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        // The fifth field is not searched for a tab, so it takes the rest of the text.
        size_t tab = i < 4 ? text.find('\t', at) : std::string::npos;
        fields[i] = at <= text.size() ? text.substr(at, tab == std::string::npos ? std::string::npos : tab - at) : "";
        // Without a further tab, at goes one past the end, which makes the remaining fields empty.
        // "3\tBob\t42\t4711" thus gives an empty program, and atoi and atol turn empty numbers
        // into 0.
        at = tab == std::string::npos ? text.size() + 1 : tab + 1;
    }
    p.Info.Path = p.Path;
    p.Info.Node = Glyphs(fields[0].data(), std::min<size_t>(fields[0].size(), MaxNode));
    p.Info.Caller = Glyphs(fields[1].data(), std::min<size_t>(fields[1].size(), 127));
    p.Info.Minutes = std::atoi(fields[2].c_str());
    p.Info.Pid = std::atol(fields[3].c_str());
    // The program's name is shown as plain text: anything but a printable ASCII byte as "?".
    p.Info.Program = fields[4].substr(0, 32);
    // Both bounds are needed whether char is signed or not: a byte above 0x7F is either negative
    // or greater than 0x7E.
    for (char& c : p.Info.Program)
        if (c < 0x20 || c > 0x7E) c = '?';
    p.Answered = true;
}

bool OnAnswer(void* context, uint8_t type, const uint8_t* payload, unsigned length) {
    Probe& p = *static_cast<Probe*>(context);
    if (type == Info) {
        TakeInfo(p, payload, length);
        Finish(p, "");
    } else if (type == Refused) {
        Finish(p, "node " + p.Node + ": " + Glyphs(reinterpret_cast<const char*>(payload), length));
    } else {
        Finish(p, "node " + p.Node + ": the door sent a malformed message");
    }
    // One answer is all a probe needs, so Feed is stopped. It then returns false just as for a
    // malformed message, and Read tells the two apart by the stage.
    return false;
}

void TryConnect(Probe& p, uint64_t until) {
    // One try now (until = now): a full queue is asked again on the next round.
    int fd = ConnectDoor(p.Path.c_str(), until);
    if (fd < 0) {
        // The probe stays in Connecting, and Ask tries it again on its next round.
        if (errno == EAGAIN) return;
        // Nobody there: the socket of a dead door, removed once it is old enough.
        ConsoleRemoveStale(p.Path.c_str());
        Finish(p, "");
        return;
    }
    // Stored before the checks, so that Finish closes the descriptor on each failure below.
    p.Fd = fd;
    char why[512];
    // The path comes from the folder scan and was not typed by the user, hence false: the checks
    // for a named path are left out.
    if (!TrustServer(fd, p.Path.c_str(), false, why, sizeof why)) {
        Finish(p, "node " + p.Node + ": " + Glyphs(why));
        return;
    }
    if (!SendGreeting(fd, Query, false, 0)) {
        NotAnswering(p);
        return;
    }
    p.At = Stage::Answering;
}

void Read(Probe& p) {
    uint8_t buffer[4096];
    ssize_t n = recv(p.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {   // closed without a word: a door busy with other connections, or not a door
        Finish(p, "node " + p.Node + ": the door closed the connection without answering");
        return;
    }
    if (!Feed(*p.In, buffer, static_cast<unsigned>(n), true, OnAnswer, &p) && p.At != Stage::Done)
        Finish(p, "node " + p.Node + ": the door sent a malformed message");
}

// Asks the probes, all at once, within one answer's bound.
void Ask(std::vector<Probe*>& batch) {
    uint64_t until = HostRealMs() + AnswerMs;
    for (;;) {
        // Rebuilt each round, since finished probes have no descriptor any more. fds and watched
        // grow together, so index i means the same probe in both.
        std::vector<pollfd> fds;
        std::vector<Probe*> watched;
        bool connecting = false;
        uint64_t now = HostRealMs();
        for (Probe* p : batch) {
            if (p->At == Stage::Connecting) {
                TryConnect(*p, now);
                connecting = connecting || p->At == Stage::Connecting;
            }
            if (p->At == Stage::Answering) {
                fds.push_back(pollfd{p->Fd, POLLIN, 0});
                watched.push_back(p);
            }
        }
        now = HostRealMs();
        // Read again because the connection attempts took time. This also keeps until - now from
        // wrapping below.
        if ((fds.empty() && !connecting) || now >= until) break;
        int wait = static_cast<int>(until - now);
        // With 2500 ms left and a probe still connecting, the wait is 20 ms. If no probe is
        // answering yet, poll gets an empty set and merely sleeps.
        if (connecting && wait > RetryMs) wait = RetryMs;
        int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno != EINTR) break;
        // Hang-ups and errors go to Read as well: recv then reports them and ends the probe, where
        // ignoring them would make poll return at once every round.
        for (size_t i = 0; ready > 0 && i < fds.size(); ++i)
            if (fds[i].revents) Read(*watched[i]);
    }
    // Whatever is still open when the time is up, or after poll failed, gets a note and has its
    // descriptor closed.
    for (Probe* p : batch)
        if (p->At != Stage::Done) NotAnswering(*p);
}

}  // namespace

DoorScan ScanDoors() {
    DoorScan scan;
    char folder[sizeof(sockaddr_un::sun_path)], why[256];
    folder[0] = 0;
    if (!ConsoleFolder(folder, sizeof folder, false, why, sizeof why)) {
        struct stat st;
        // A folder that does not exist is the normal state before the first door, and gives an
        // empty, usable scan. One that exists but was rejected, or cannot be examined, is
        // reported.
        if (folder[0] == 0 || lstat(folder, &st) == 0 || errno != ENOENT) {   // not just missing: no door yet
            scan.FolderUsable = false;
            scan.FolderNote = std::string("The doors' socket folder cannot be used: ") + why +
                              ".\nSet XDG_RUNTIME_DIR to a folder of your own, or remove " + folder +
                              " (a door makes it again, closed to others).";
        }
        return scan;
    }
    std::vector<Probe> probes;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir)) {
            if (!ConsoleSocketName(entry->d_name)) continue;
            Probe p;
            p.Path = std::string(folder) + "/" + entry->d_name;
            p.Node = NodeOfName(entry->d_name);
            probes.push_back(std::move(p));
        }
        closedir(dir);
    }
    // Pointers into probes are handed out from here on, so the vector must not grow any more. 130
    // sockets make batches of 64, 64 and 2, each with its own time bound.
    for (size_t at = 0; at < probes.size(); at += AtOnce) {
        std::vector<Probe*> batch;
        for (size_t i = at; i < probes.size() && i < at + AtOnce; ++i) batch.push_back(&probes[i]);
        Ask(batch);
    }
    for (Probe& p : probes) {
        if (p.Answered) scan.Doors.push_back(p.Info);
        else if (!p.Note.empty()) scan.Notes.push_back(p.Note);
    }
    // Nodes compare as text, so "10" comes before "2".
    std::stable_sort(scan.Doors.begin(), scan.Doors.end(), [](const DoorInfo& a, const DoorInfo& b) {
        int byNode = a.Node.compare(b.Node);
        return byNode != 0 ? byNode < 0 : a.Pid < b.Pid;
    });
    std::sort(scan.Notes.begin(), scan.Notes.end());
    return scan;
}

// Only 1 and -1 take the singular. Without a program name the bracket holds just the process, as
// in "(process 4711)".
void PrintDoor(const DoorInfo& d) {
    std::printf("Node %s: %s, %d minute%s left (%s%sprocess %ld)\n", d.Node.c_str(),
                d.Caller.empty() ? "(nobody)" : d.Caller.c_str(), d.Minutes,
                d.Minutes == 1 || d.Minutes == -1 ? "" : "s", d.Program.c_str(), d.Program.empty() ? "" : ", ",
                d.Pid);
}

void PrintNotes(const DoorScan& scan) {
    for (const std::string& note : scan.Notes) std::printf("(%s)\n", note.c_str());
    if (!scan.FolderUsable) std::printf("%s\n", scan.FolderNote.c_str());
}

void HintOtherFolder() {
    char folder[sizeof(sockaddr_un::sun_path)], other[sizeof folder], why[256];
    folder[0] = 0;
    ConsoleFolder(folder, sizeof folder, false, why, sizeof why);   // its name, usable or not
    // The hint makes sense only when the variable is set and the two folders differ; otherwise the
    // user has already looked there.
    if (!std::getenv("XDG_RUNTIME_DIR") || !ConsoleFolder(other, sizeof other, false, why, sizeof why, true) ||
        std::strcmp(folder, other) == 0)
        return;
    std::printf("(Doors started without XDG_RUNTIME_DIR are in %s: XDG_RUNTIME_DIR= KALMO --doors)\n", other);
}

int HostListDoors() {
    LinksGiveBackAll();   // no caller here: the terminal made raw for one is the sysop's again
    DoorScan scan = ScanDoors();
    // Doors that exist but did not answer are in Notes, so their presence also rules out "No door
    // is running".
    if (scan.Doors.empty() && scan.Notes.empty() && scan.FolderUsable) {
        std::printf("No door is running.\n");
        HintOtherFolder();
    }
    for (const DoorInfo& door : scan.Doors) PrintDoor(door);
    PrintNotes(scan);
    std::fflush(stdout);
    // Finding no door is still success; only an unusable folder gives 1.
    return scan.FolderUsable ? 0 : 1;
}
