// The sysop-console socket's framing, shared by the door and the attach program.
#include "platform/host/console/ConsoleProtocol.h"
#include <cstring>

namespace console {

bool Known(uint8_t type, bool fromDoor) {
    switch (type) {
    case Attach: case Query: case Keys: case ShellInput: case Size:
        return !fromDoor;
    case Welcome: case Refused: case Info: case Screen: case Bell:
    case ShellStart: case ShellOutput: case ShellEnd: case TakenOver: case Ended:
        return fromDoor;
    default:
        return false;
    }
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
            if (!Known(reader.Data[0], fromDoor) || length > MaxPayload) return false;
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

}  // namespace console
