#pragma once
// The messages on a door's sysop-console socket (a Unix stream socket). Each message is
// one type byte, a 16-bit little-endian payload length, then the payload. Anything
// else (an unknown type, a payload of a length its type never has, a first message
// that is not a greeting) is a malformed stream: the other side closes the connection.
// A greeting of another version is answered with a refusal naming both versions.
#include <cstdint>

namespace console {

constexpr uint8_t Version = 1;
constexpr unsigned MaxPayload = 8192;
constexpr unsigned HeaderSize = 3;

enum Type : uint8_t {
    // console -> door
    Attach = 'A',       // the first message: "KALMO", version, flags (TakeOver)
    Query = 'Q',        // the first message of KALMO --doors: "KALMO", version
    Keys = 'K',         // keystrokes: pairs of character and BIOS scan code
    ShellInput = 'I',   // bytes the sysop typed for the relayed shell
    Size = 'Z',         // the console terminal's rows and columns (16 bits each)
    // door -> console
    Welcome = 'W',      // attached: the node's name
    Refused = 'R',      // one line of text; the door closes the connection
    Info = 'N',         // answer to Query: node, caller, minutes left, pid, program (tab-separated;
                        // a door before the program's name sends the first four)
    Screen = 'S',       // flags (1 mono, 2 cursor on), column, row, 0; then runs of cells
    Bell = 'B',
    ShellStart = 'P',   // the command interpreter runs: relay the terminal raw
    ShellOutput = 'O',  // what it wrote
    ShellEnd = 'E',     // it ended: draw the screen again
    TakenOver = 'T',    // another console took over: detached
    Ended = 'X',        // the door ended
};

constexpr uint8_t TakeOver = 1;
constexpr uint8_t ScreenMono = 1, ScreenCursorOn = 2;
constexpr char Magic[5] = {'K', 'A', 'L', 'M', 'O'};
constexpr unsigned MaxNode = 31;       // a node's name (Welcome, Ended)
constexpr unsigned MaxText = 512;      // a line of text (Refused, Info)
constexpr unsigned MaxGreeting = 64;   // a greeting of any version
constexpr unsigned ScreenColumns = 80, ScreenRows = 25, ScreenCells = ScreenColumns * ScreenRows;

// True when the type is one a side may receive (fromDoor: the attach program's view)
// with a payload of that length.
bool Known(uint8_t type, bool fromDoor);
bool LengthFits(uint8_t type, unsigned length);

// Gathers bytes from the socket into whole messages.
struct Reader {
    unsigned Length = 0;
    uint8_t Data[HeaderSize + MaxPayload];
};
using MessageSink = bool (*)(void* context, uint8_t type, const uint8_t* payload, unsigned length);
// Feeds received bytes; calls sink for every whole message. False on a malformed
// stream or when the sink returns false (the rest is not looked at).
bool Feed(Reader& reader, const uint8_t* bytes, unsigned count, bool fromDoor, MessageSink sink, void* context);

// Writes a message's header into out (3 bytes).
void Header(uint8_t* out, uint8_t type, unsigned length);

// The greeting's payload check: magic and version.
bool GreetingValid(const uint8_t* payload, unsigned length, unsigned extra);
// A greeting of another version of the protocol (the magic, then a version byte that is
// not ours): that version, else 0.
unsigned OtherVersion(const uint8_t* payload, unsigned length);

// What a Screen message says: flags, cursor, and runs of cells (start, count: 16 bits
// each, then count character-attribute pairs) written into cells (ScreenCells pairs).
// False, with cells left as they may have been half written, when a run does not fit
// the screen or the payload ends inside one.
struct ScreenState {
    uint8_t Cells[ScreenCells * 2] = {};
    bool Mono = false, CursorOn = true;
    uint8_t Column = 0, Row = 0;
};
bool DecodeScreen(const uint8_t* payload, unsigned length, ScreenState& screen);

}  // namespace console
