// The telnet protocol on a link the door owns (libtelnet): the door will echo, suppress
// go-ahead and talk binary both ways; commands are stripped from the input and 0xFF in
// the output is doubled.
#include <cstddef>
#include <cstdarg>
#include <libtelnet.h>

#include "platform/host/HostLink.h"

namespace {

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
    telnet_negotiate(link.Tn, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(link.Tn, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(link.Tn, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(link.Tn, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(link.Tn, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetReceive(HostLink& link, const uint8_t* bytes, size_t count) {
    telnet_recv(link.Tn, reinterpret_cast<const char*>(bytes), count);
}

void TelnetSend(HostLink& link, const uint8_t* bytes, size_t count) {
    telnet_send(link.Tn, reinterpret_cast<const char*>(bytes), count);
}

void TelnetStop(HostLink& link) {
    if (!link.Tn) return;
    telnet_free(link.Tn);
    link.Tn = nullptr;
}
