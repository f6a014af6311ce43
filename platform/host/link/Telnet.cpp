// The telnet protocol on a link the door owns (libtelnet): the door will echo, suppress
// go-ahead and talk binary both ways; commands are stripped from the input and 0xFF in
// the output is doubled.
//
// Subnegotiations (IAC SB ... IAC SE) never reach libtelnet: the door takes part in none
// (it offers and accepts no option that has one), and libtelnet keeps one in a buffer of
// its own whose overflow would turn the rest into keystrokes, and would start inflating
// the input on an unasked-for COMPRESS2. They are discarded here, whatever their length,
// up to their IAC SE; one that an IAC command interrupts ends there (the command is
// taken as such). A subnegotiation longer than any real one, and one left unterminated,
// are each logged once per link.
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <libtelnet.h>

#include "platform/Host.h"
#include "platform/host/link/HostLink.h"

namespace {

constexpr uint8_t IAC = 255, DONT = 254, WILL = 251, SB = 250, SE = 240;
// No option a door could take part in has a subnegotiation this long.
constexpr size_t LongSubnegotiation = 4096;

// Where the filter is in the command syntax.
enum : uint8_t {
    InData,      // text
    AfterIac,    // an IAC, held back until the next byte tells what it starts
    AfterVerb,   // IAC WILL/WONT/DO/DONT: the option byte comes next
    InSb,        // inside a subnegotiation
    InSbIac,     // an IAC inside one
};

const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void OnEvent(telnet_t*, telnet_event_t* event, void* context) {
    HostLink& link = *static_cast<HostLink*>(context);
    switch (event->type) {
        case TELNET_EV_DATA:
            LinkDeliverInput(link, reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
            break;
        case TELNET_EV_SEND:
            LinkQueueOutput(link, reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
            break;
        default:
            break;   // negotiation is answered by the option table; other commands are dropped
    }
}

}  // namespace

void TelnetStart(HostLink& link) {
    if (link.Tn) return;
    link.Tn = telnet_init(Options, OnEvent, 0, &link);
    if (!link.Tn) return;
    link.TnState = InData;
    link.SbLength = 0;
    telnet_negotiate(link.Tn, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(link.Tn, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(link.Tn, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(link.Tn, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(link.Tn, TELNET_DO, TELNET_TELOPT_BINARY);
}

namespace {

void LogOnce(bool& logged, const char* text) {
    if (logged) return;
    logged = true;
    HostLog(ShortString(text));
}

// The byte after an IAC outside a subnegotiation: a subnegotiation starts, or the two
// go to libtelnet (as does the option byte of a verb).
void AfterCommandIac(HostLink& link, uint8_t value, uint8_t* out, size_t& length) {
    if (value == SB) {
        link.TnState = InSb;
        link.SbLength = 0;
        return;
    }
    out[length++] = IAC;
    out[length++] = value;
    link.TnState = value >= WILL && value <= DONT ? AfterVerb : InData;
}

}  // namespace

void TelnetReceive(HostLink& link, const uint8_t* bytes, size_t count) {
    uint8_t out[2048];
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) {
        if (length + 2 > sizeof out) {
            telnet_recv(link.Tn, reinterpret_cast<const char*>(out), length);
            length = 0;
        }
        uint8_t value = bytes[i];
        switch (link.TnState) {
            case InData:
                if (value == IAC) link.TnState = AfterIac;
                else out[length++] = value;
                break;
            case AfterIac:
                AfterCommandIac(link, value, out, length);
                break;
            case AfterVerb:
                out[length++] = value;
                link.TnState = InData;
                break;
            case InSb:
                if (value == IAC) link.TnState = InSbIac;
                else ++link.SbLength;
                break;
            default:   // InSbIac
                if (value == IAC) {   // a doubled 0xFF inside
                    ++link.SbLength;
                    link.TnState = InSb;
                } else if (value == SE) {
                    if (link.SbLength > LongSubnegotiation)
                        LogOnce(link.SbLongLogged, "Telnet: the caller sent a subnegotiation of more than 4096 bytes "
                                                   "(discarded)");
                    link.TnState = InData;
                } else {
                    LogOnce(link.SbOpenLogged, "Telnet: the caller left a subnegotiation unterminated (discarded)");
                    AfterCommandIac(link, value, out, length);
                }
                break;
        }
    }
    if (length) telnet_recv(link.Tn, reinterpret_cast<const char*>(out), length);
}

void TelnetSend(HostLink& link, const uint8_t* bytes, size_t count) {
    telnet_send(link.Tn, reinterpret_cast<const char*>(bytes), count);
}

void TelnetStop(HostLink& link) {
    if (!link.Tn) return;
    telnet_free(link.Tn);
    link.Tn = nullptr;
}
