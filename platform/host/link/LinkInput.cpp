// What a caller's link received becomes the UART's input: bytes the caller typed
// ahead into a cooked terminal taken back, telnet decoded (Telnet.cpp, which hands
// the data back here), a terminal's CR LF and CR NUL made one CR, and UTF-8 turned
// into code page 437. The result waits in the link's In buffer for the UART.
#include <cstring>

#include "platform/Host.h"
#include "platform/host/core/Cp437.h"
#include "platform/host/link/HostLink.h"

namespace {

void PushInput(HostLink& link, uint8_t value) {
    if (CollapsesLineEnds(link)) {
        // A terminal's Enter is CR LF or CR NUL: one CR.
        if (link.AfterCr && (value == '\n' || value == 0)) {
            link.AfterCr = false;
            return;
        }
        link.AfterCr = value == '\r';
    }
    if (link.InEnd == LinkInRoom) {
        if (link.InStart == 0) return;   // full: the newest byte is lost
        std::memmove(link.In, link.In + link.InStart, link.InEnd - link.InStart);
        link.InEnd -= link.InStart;
        link.InStart = 0;
    }
    link.In[link.InEnd++] = value;
}

void DecodeUtf8(HostLink& link, uint8_t value) {
    if (link.Utf8Need > 0) {
        if ((value & 0xC0) == 0x80) {
            link.Utf8Code = (link.Utf8Code << 6) | (value & 0x3F);
            if (--link.Utf8Need == 0) {
                int cp437 = UnicodeToCp437(link.Utf8Code);
                PushInput(link, cp437 >= 0 ? static_cast<uint8_t>(cp437) : '?');
            }
            return;
        }
        link.Utf8Need = 0;   // a broken sequence: one '?', then this byte afresh
        PushInput(link, '?');
    }
    if (value < 0x80) {
        PushInput(link, value);
    } else if (value >= 0xC2 && value <= 0xDF) {
        link.Utf8Code = value & 0x1F;
        link.Utf8Need = 1;
    } else if (value >= 0xE0 && value <= 0xEF) {
        link.Utf8Code = value & 0x0F;
        link.Utf8Need = 2;
    } else if (value >= 0xF0 && value <= 0xF4) {
        link.Utf8Code = value & 0x07;
        link.Utf8Need = 3;
    } else {
        PushInput(link, '?');
    }
}

}  // namespace

// A line end on its own: CR, LF, CR LF or CR NUL.
bool LoneLineEnd(const uint8_t* bytes, size_t count) {
    if (count == 1) return bytes[0] == '\r' || bytes[0] == '\n';
    return count == 2 && bytes[0] == '\r' && (bytes[1] == '\n' || bytes[1] == 0);
}

void LinkReceived(HostLink& link, uint8_t* bytes, size_t count) {
    if (link.TypeAhead) StdioUndoTypeAhead(link, bytes, count);
    if (link.StartWaiting) {
        // The Enter that picked the door on the BBS's menu, left in the caller's input
        // (a BBS takes a menu number as soon as no longer one fits): when it is all that
        // was waiting at the start, it is no answer to the door's first question.
        bool menuEnter = count == link.StartWaiting && LoneLineEnd(bytes, count);
        link.StartWaiting = 0;
        if (menuEnter) {
            link.AfterCr = bytes[0] == '\r';   // the rest of that Enter, if it comes late, goes too
            HostLog("\xFE A lone Enter was waiting when the door started (the BBS menu's): it is not taken as an answer");
            return;
        }
    }
    if (link.Tn)
        TelnetReceive(link, bytes, count);
    else
        LinkDeliverInput(link, bytes, count);
}

namespace {
void Decode(HostLink& link, uint8_t value) {
    if (link.Utf8)
        DecodeUtf8(link, value);
    else
        PushInput(link, value);
}
}  // namespace

void LinkDeliverInput(HostLink& link, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!link.CprAwaited || !LinkTakeReport(link, bytes[i])) Decode(link, bytes[i]);
    // Out of the probe a report comes whole in one read: what is held at its end is a
    // key (ESC) that must not wait for the next one.
    if (!link.Probing && link.CprHeldLength) LinkReleaseHeld(link);
}

void LinkReleaseHeld(HostLink& link) {
    unsigned count = link.CprHeldLength;
    link.CprHeldLength = 0;
    for (unsigned i = 0; i < count; ++i) Decode(link, link.CprHeld[i]);
}

size_t LinkInputRoom(const HostLink& link) {
    // Bytes held back as a report's start may turn out to be input.
    size_t held = link.CprHeldLength;
    size_t room = LinkInRoom - link.InEnd;
    room = room > held ? room - held : 0;
    // A byte decodes to one byte at most, but one that breaks a UTF-8 sequence left open
    // by the last read is two: the '?' for the sequence and the byte itself.
    return link.Utf8 && link.Utf8Need > 0 && room > 0 ? room - 1 : room;
}

size_t LinkTakeInput(HostLink& link, uint8_t* out, size_t room) {
    size_t count = link.InEnd - link.InStart;
    if (count > room) count = room;
    std::memcpy(out, link.In + link.InStart, count);
    link.InStart += count;
    return count;
}
