// The sysop-console socket's framing, shared by the door and the attach program.
#include "platform/host/console/ConsoleProtocol.h"
#include <cstring>

namespace console {

namespace {

// Every type: who sends it and the lengths its payload may have.
struct TypeRule {
    uint8_t Type;
    bool FromDoor;
    unsigned Min, Max;
    unsigned Step;   // the length is a multiple of it (pairs of keys)
};
constexpr TypeRule Rules[] = {
    {Attach, false, sizeof Magic + 1, MaxGreeting, 1},
    {Query, false, sizeof Magic + 1, MaxGreeting, 1},
    {Keys, false, 0, MaxPayload, 2},
    {ShellInput, false, 0, MaxPayload, 1},
    {Size, false, 4, 4, 1},
    {Welcome, true, 1, MaxNode, 1},
    {Refused, true, 0, MaxText, 1},
    {Info, true, 0, MaxText, 1},
    {Screen, true, 4, MaxPayload, 1},
    {Bell, true, 0, 0, 1},
    {ShellStart, true, 0, 0, 1},
    {ShellOutput, true, 0, MaxPayload, 1},
    {ShellEnd, true, 0, 0, 1},
    {TakenOver, true, 0, 0, 1},
    {Ended, true, 1, MaxNode, 1},
};

const TypeRule* RuleOf(uint8_t type) {
    for (const TypeRule& rule : Rules)
        if (rule.Type == type) return &rule;
    return nullptr;
}

}  // namespace

bool Known(uint8_t type, bool fromDoor) {
    const TypeRule* rule = RuleOf(type);
    return rule && rule->FromDoor == fromDoor;
}

bool LengthFits(uint8_t type, unsigned length) {
    const TypeRule* rule = RuleOf(type);
    return rule && length >= rule->Min && length <= rule->Max && length % rule->Step == 0;
}

bool Feed(Reader& reader, const uint8_t* bytes, unsigned count, bool fromDoor, MessageSink sink, void* context) {
    while (count > 0) {
        // Fill the header first, then exactly the payload it announces.
        unsigned want = HeaderSize;
        if (reader.Length >= HeaderSize) want += reader.Data[1] | reader.Data[2] << 8;
        unsigned take = want - reader.Length;
        if (take > count) take = count;
        std::memcpy(reader.Data + reader.Length, bytes, take);
        reader.Length += take;
        bytes += take;
        count -= take;
        if (reader.Length == HeaderSize) {
            unsigned length = reader.Data[1] | reader.Data[2] << 8;
            if (!Known(reader.Data[0], fromDoor) || !LengthFits(reader.Data[0], length)) return false;
        }
        if (reader.Length < HeaderSize) continue;
        unsigned length = reader.Data[1] | reader.Data[2] << 8;
        if (reader.Length < HeaderSize + length) continue;
        reader.Length = 0;
        if (!sink(context, reader.Data[0], reader.Data + HeaderSize, length)) return false;
    }
    return true;
}

void Header(uint8_t* out, uint8_t type, unsigned length) {
    out[0] = type;
    out[1] = static_cast<uint8_t>(length & 0xFF);
    out[2] = static_cast<uint8_t>(length >> 8);
}

bool GreetingValid(const uint8_t* payload, unsigned length, unsigned extra) {
    return length == sizeof Magic + 1 + extra && std::memcmp(payload, Magic, sizeof Magic) == 0 &&
           payload[sizeof Magic] == Version;
}

unsigned OtherVersion(const uint8_t* payload, unsigned length) {
    if (length <= sizeof Magic || std::memcmp(payload, Magic, sizeof Magic) != 0) return 0;
    return payload[sizeof Magic] == Version ? 0 : payload[sizeof Magic];
}

bool DecodeScreen(const uint8_t* payload, unsigned length, ScreenState& screen) {
    if (length < 4) return false;
    screen.Mono = payload[0] & ScreenMono;
    screen.CursorOn = payload[0] & ScreenCursorOn;
    screen.Column = payload[1];
    screen.Row = payload[2];
    for (unsigned at = 4; at < length;) {
        if (length - at < 4) return false;
        unsigned start = payload[at] | payload[at + 1] << 8;
        unsigned count = payload[at + 2] | payload[at + 3] << 8;
        at += 4;
        if (start > ScreenCells || count > ScreenCells - start || length - at < count * 2) return false;
        std::memcpy(screen.Cells + start * 2, payload + at, count * 2);
        at += count * 2;
    }
    return true;
}

}  // namespace console
