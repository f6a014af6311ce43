// libFuzzer target: any bytes from a caller on a telnet link, through the door's
// telnet decoding (the subnegotiation filter and libtelnet). The keys that come out
// are exactly the text of the stream: every byte outside commands and
// subnegotiations, IAC IAC as one 0xFF; an IAC and the byte after it are a command
// (with an option byte after WILL, WONT, DO and DONT); IAC SB opens a subnegotiation
// that IAC SE closes, or any other IAC command cuts short. The keys and the log lines
// are the same whether the stream comes whole, byte by byte or in slices, and each
// kind of subnegotiation trouble is logged at most once.
//
// Input: byte 0 seeds the slicing; the rest is the stream.
#include <cstdlib>
#include <string>
#include "platform/Host.h"
#include "platform/host/link/HostLink.h"

namespace {
std::string Keys;
unsigned LogLines = 0;

constexpr uint8_t IAC = 255, DONT = 254, WILL = 251, SB = 250, SE = 240;

// The rule above, on its own.
std::string Expected(const uint8_t* data, size_t size) {
    enum { Data, Iac, Verb, Sub, SubIac } state = Data;
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = data[i];
        switch (state) {
            case Data:
                if (c == IAC) state = Iac;
                else out += static_cast<char>(c);
                break;
            case Sub:
                if (c == IAC) state = SubIac;
                break;
            case SubIac:
                if (c == IAC) { state = Sub; break; }
                if (c == SE) { state = Data; break; }
                [[fallthrough]];   // a command cuts the subnegotiation short
            case Iac:
                if (c == IAC) { out += '\xFF'; state = Data; }
                else if (c == SB) state = Sub;
                else if (c >= WILL && c <= DONT) state = Verb;
                else state = Data;
                break;
            case Verb:
                state = Data;
                break;
        }
    }
    return out;
}

struct Result {
    std::string Keys;
    unsigned LogLines;
};

// A link as the door starts it (its own negotiation is sent first), fed in slices:
// 0 the whole stream, 1 a byte at a time, otherwise slices from the seed.
Result Decode(const uint8_t* data, size_t size, unsigned mode, uint32_t seed) {
    static HostLink link;
    link = HostLink{};
    Keys.clear();
    LogLines = 0;
    TelnetStart(link);
    if (!link.Tn) std::abort();
    for (size_t at = 0; at < size;) {
        size_t length = size - at;
        if (mode == 1) {
            length = 1;
        } else if (mode == 2) {
            seed = seed * 1103515245u + 12345u;
            size_t slice = 1 + (seed >> 16) % 64;
            if (slice < length) length = slice;
        }
        TelnetReceive(link, data + at, length);
        at += length;
    }
    TelnetStop(link);
    return {Keys, LogLines};
}
}  // namespace

// What the telnet code hands to the rest of the link.
void LinkDeliverInput(HostLink&, const uint8_t* bytes, size_t count) { Keys.append(reinterpret_cast<const char*>(bytes), count); }
void LinkQueueOutput(HostLink&, const uint8_t*, size_t) {}
void HostLog(const ShortString&) { ++LogLines; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    ++data;
    --size;
    Result whole = Decode(data, size, 0, seed);
    if (whole.Keys != Expected(data, size)) std::abort();
    if (whole.LogLines > 2) std::abort();
    Result bytewise = Decode(data, size, 1, seed);
    Result sliced = Decode(data, size, 2, seed);
    if (bytewise.Keys != whole.Keys || sliced.Keys != whole.Keys) std::abort();
    if (bytewise.LogLines != whole.LogLines || sliced.LogLines != whole.LogLines) std::abort();
    return 0;
}
