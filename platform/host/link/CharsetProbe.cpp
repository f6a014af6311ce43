// The caller's character set, CP437 or UTF-8, for a link that chooses it by itself:
// what a drop file says of the caller's terminal, or else the terminal's own answer.
// The probe asks for the cursor position (ESC [ 6 n), writes one two-byte UTF-8
// character and asks again: a terminal that moved one column decodes UTF-8, one that
// moved two shows each byte as a glyph. The character is then erased. The answers are
// taken out of the caller's input, here and whenever they come later; whatever else the
// caller typed meanwhile stays input.
#include <poll.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Host.h"
#include "platform/host/core/Idle.h"
#include "platform/host/link/HostLink.h"
#include "platform/host/link/Links.h"

namespace {

constexpr uint32_t ProbeBudgetMs = 500;   // for all the answers together

int DropEncoding = -1;                 // -1: no drop file named one; 0 CP437; 1 UTF-8
char DropEncodingName[64];

void Say(const HostLink& link, bool utf8, const char* why) {
    char line[200];
    std::snprintf(line, sizeof line, "\xFE COM%u speaks %s to the caller: %s", link.Index + 1, utf8 ? "UTF-8" : "CP437",
                  why);
    HostLog(line);
}

void Send(HostLink& link, const char* text) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t count = std::strlen(text);
    if (link.Tn)
        TelnetSend(link, bytes, count);
    else
        LinkQueueOutput(link, bytes, count);
    LinkFlush(link);
}

// Reads until `answers` reports in all have come, the deadline passed or the line went.
bool Await(HostLink& link, unsigned answers, uint64_t deadline) {
    while (link.CprAnswers < answers) {
        if (!LinkConnected(link) || link.InFd < 0 || HostStopping()) return false;
        uint64_t now = HostRealMs();
        if (now >= deadline) return false;
        pollfd p{link.InFd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) LinkReadInput(link);
    }
    return true;
}

// Asks, and says what the terminal is.
bool Probe(HostLink& link, char* why, unsigned whySize) {
    uint64_t deadline = HostRealMs() + ProbeBudgetMs;
    link.CprAnswers = 0;
    link.CprAwaited += 1;
    Send(link, "\x1B[6n");
    if (!Await(link, 1, deadline)) {
        std::snprintf(why, whySize, "its terminal did not answer a cursor position report within %u ms",
                      static_cast<unsigned>(ProbeBudgetMs));
        return false;
    }
    unsigned row = link.CprRow, column = link.CprColumn;
    link.CprAwaited += 1;
    Send(link, "\xC3\xA9\x1B[6n");   // U+00E9, then where the cursor went
    bool answered = Await(link, 2, deadline);
    bool sameRow = answered && link.CprRow == row && link.CprColumn > column;
    unsigned moved = sameRow ? link.CprColumn - column : 0;
    // Erased: the cells it took (two when that is not known), the cursor put back.
    char erase[64];
    unsigned blanks = moved >= 1 && moved <= 2 ? moved : 2;
    std::snprintf(erase, sizeof erase, "\x1B[%u;%uH%.*s\x1B[%u;%uH", row, column, static_cast<int>(blanks), "  ", row,
                  column);
    Send(link, erase);
    if (!answered) {
        std::snprintf(why, whySize, "its terminal did not answer the second cursor position report within %u ms",
                      static_cast<unsigned>(ProbeBudgetMs));
        return false;
    }
    if (!sameRow) {
        std::snprintf(why, whySize, "its cursor went from %u;%u to %u;%u for a two-byte UTF-8 character", row, column,
                      link.CprRow, link.CprColumn);
        return false;
    }
    std::snprintf(why, whySize, "its terminal moved %u column%s for a two-byte UTF-8 character", moved,
                  moved == 1 ? "" : "s");
    return moved == 1;
}

}  // namespace

void LinksNoteCallerEncoding(const char* ianaName, bool utf8) {
    DropEncoding = utf8 ? 1 : 0;
    std::snprintf(DropEncodingName, sizeof DropEncodingName, "%s", ianaName ? ianaName : "");
}

void LinkChooseCharset(HostLink& link) {
    if (!link.CharsetAuto && !link.CharsetFromDrop) return;
    char why[160];
    if (DropEncoding >= 0) {
        link.Utf8 = DropEncoding == 1;
        std::snprintf(why, sizeof why, "the drop file names the encoding '%s'", DropEncodingName);
        Say(link, link.Utf8, why);
        return;
    }
    if (!link.CharsetAuto) return;   // today's CP437, said by nobody
    link.Probing = true;
    link.Utf8 = Probe(link, why, sizeof why);
    link.Probing = false;
    if (link.CprHeldLength) LinkReleaseHeld(link);
    Say(link, link.Utf8, why);
}

bool LinkTakeReport(HostLink& link, uint8_t b) {
    unsigned held = link.CprHeldLength;
    bool fits = false;
    if (held == 0) {
        fits = b == 0x1B;
    } else if (held == 1) {
        fits = b == '[';
    } else {
        bool semicolon = std::memchr(link.CprHeld + 2, ';', held - 2) != nullptr;
        uint8_t last = link.CprHeld[held - 1];
        bool afterDigit = last >= '0' && last <= '9';
        if (b >= '0' && b <= '9') {
            fits = held < sizeof link.CprHeld;
        } else if (b == ';') {
            fits = !semicolon && afterDigit;
        } else if (b == 'R' && semicolon && afterDigit) {
            // ESC [ row ; column R, whole: the answer, in the order asked.
            unsigned row = 0, column = 0, *field = &row;
            for (unsigned i = 2; i < held; ++i) {
                if (link.CprHeld[i] == ';') field = &column;
                else *field = *field * 10 + (link.CprHeld[i] - '0');
            }
            link.CprRow = row;
            link.CprColumn = column;
            link.CprHeldLength = 0;
            --link.CprAwaited;
            ++link.CprAnswers;
            return true;
        }
    }
    if (fits) {
        link.CprHeld[link.CprHeldLength++] = b;
        return true;
    }
    if (held == 0) return false;
    LinkReleaseHeld(link);   // no report after all: it was input
    return LinkTakeReport(link, b);
}
