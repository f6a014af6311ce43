// Split-screen chat: the sysop types in the upper half (rows 1-10), the caller in the
// lower half (rows 12-21), each in a colour of its own, with word wrap at column 80
// and a scroll that keeps a half's last four rows in view. ESC from the sysop ends it
// and both screens are rebuilt as they were.
#include "kit/interaction/Chat.h"

#include "kit/interaction/Input.h"
#include "kit/interaction/SysopKeys.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/ScreenMemory.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"

bool InChat = false;

namespace {

constexpr uint8_t SysopColour = 15;   // bright white
constexpr uint8_t CallerColour = 11;  // light cyan
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyFormFeed = 12;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;

ScreenImage ChatScreen;             // the screen as it was when chat began
uint8_t ChatScrollBuffer[640];      // four rows of cells

struct ChatHalf {
    uint8_t Colour;
    uint8_t FirstRow;     // where the half begins
    uint8_t BottomLimit;  // a new line reaching this row scrolls the half
    uint8_t RestartRow;   // where typing goes on after the scroll
    uint8_t Column, Row;  // this side's cursor
};

ChatHalf SysopHalf;
ChatHalf CallerHalf;
ChatHalf* CurrentSide = nullptr;

void SendChar(uint8_t c) {
    ShortString one;
    one.Append(c);
    SendString(one);
}

void NewChatLine(ChatHalf& half) {
    half.Row = static_cast<uint8_t>(half.Row + 1);
    half.Column = 1;
    if (half.Row == half.BottomLimit) {
        ScrollChatHalf(half.Colour);
        half.Row = half.RestartRow;
    }
    GotoXY(half.Column, half.Row);
}

void WrapAtRowEnd(ChatHalf& half, uint8_t key) {
    uint8_t* row = ChatScrollBuffer;
    ReadScreenRegion(1, half.Row, 80, half.Row, row);
    ShortString line;
    for (unsigned column = 0; column < 79; ++column) line.Append(row[column * 2]);
    ShortString carry;
    WrapWord(line, carry, key);
    NewChatLine(half);
    GotoXY(half.Column, half.Row);
    SendString(carry);
    half.Column = static_cast<uint8_t>(carry.Length + 1);
}

// Returns true when the key ended chat.
bool ProcessChatKey(ChatHalf& half, uint8_t key) {
    if (CurrentSide != &half) {
        CurrentSide = &half;
        SetColor(half.Colour, 0);
        GotoXY(half.Column, half.Row);
    }
    if (&half == &SysopHalf && key == KeyEscape) return true;
    if (key == KeyEnter || (key == ' ' && half.Column == 79)) {
        NewChatLine(half);
    } else if (key == KeyBackspace) {
        if (half.Column != 1) {
            SendString("\b \b");
            half.Column = static_cast<uint8_t>(half.Column - 1);
        }
    } else if (half.Column != 80) {
        SendChar(key);
        half.Column = static_cast<uint8_t>(half.Column + 1);
    } else {
        WrapAtRowEnd(half, key);
    }
    return false;
}

void DrawChatScreen() {
    SendString("\f");
    GotoXY(1, 11);
    SetColor(14, 0);
    ShortString rule;
    for (unsigned i = 0; i < 80; ++i) rule.Append(static_cast<uint8_t>(0xCD));
    SendString(rule);
    GotoXY(33, 11);
    SendString("[");
    SetColor(10, 0);
    SendString(" Chat Mode ");
    SetColor(14, 0);
    SendString("]");
    GotoXY(1, 1);
    SetColor(SysopColour, 0);
}

// What the caller's bytes are in the middle of: text, or an escape sequence (ECMA-48)
// that is taken whole and drawn on neither side.
enum class CallerBytes : uint8_t {
    Text,
    Escape,     // after ESC
    Csi,        // ESC [ parameters, up to the final byte
    OneMore,    // ESC N, ESC O: one byte more
    String,     // ESC ] P X ^ _: up to BEL or ESC backslash
};
CallerBytes CallerState = CallerBytes::Text;

constexpr uint8_t KeyBell = 7;
constexpr uint8_t KeyCancel = 24;
constexpr uint8_t KeySubstitute = 26;
constexpr uint8_t KeyDelete = 127;

// True when the caller's byte acts in chat: a printable character (code page 437's
// from 128 up included), Backspace (or DEL, which most terminals send for it) and
// Enter. Every other control byte and every escape sequence is dropped, so the caller
// cannot move the cursor, clear or colour either screen, or write in the sysop's half.
bool CallerKeyActs(uint8_t& key) {
    uint8_t c = key;
    if (c == KeyEscape) {
        CallerState = CallerBytes::Escape;
        return false;
    }
    if (c == KeyCancel || c == KeySubstitute) {   // abandon a sequence
        CallerState = CallerBytes::Text;
        return false;
    }
    switch (CallerState) {
    case CallerBytes::Text:
        break;
    case CallerBytes::Escape:
        if (c < 0x20) return false;   // a control byte inside a sequence does not end it
        if (c == '[') CallerState = CallerBytes::Csi;
        else if (c == 'N' || c == 'O') CallerState = CallerBytes::OneMore;
        else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') CallerState = CallerBytes::String;
        else if (c < 0x30) return false;   // intermediate bytes; the final byte follows
        else CallerState = CallerBytes::Text;
        return false;
    case CallerBytes::Csi:
        if (c < 0x40) return false;   // parameters, intermediates, control bytes
        CallerState = CallerBytes::Text;   // the final byte (or a stray one, which ends it too)
        return false;
    case CallerBytes::OneMore:
        if (c < 0x20) return false;
        CallerState = CallerBytes::Text;
        return false;
    case CallerBytes::String:
        if (c == KeyBell) CallerState = CallerBytes::Text;
        return false;
    }
    if (c == KeyDelete) key = KeyBackspace;
    return key == KeyBackspace || key == KeyEnter || (key >= 0x20 && key != KeyDelete);
}

// A caller's key: acted on, or dropped.
void CallerKey(uint8_t key) {
    if (CallerKeyActs(key) && key != KeyFormFeed) ProcessChatKey(CallerHalf, key);
}

// A sysop key read through GetKey may be followed by a wait that ends with a byte
// from the caller; the receive ring's read index tells whose key came back.
bool TakenFromCaller(uint16_t readIndexBefore) {
    return Session.BaudRate != 0 && PortOpen && RxRead != readIndexBefore;
}

}  // namespace

void ChatMode() {
    InChat = true;
    uint8_t column = WhereX();
    uint8_t row = WhereY();
    uint8_t foreground = GetForeground();
    uint8_t background = GetBackground();
    ReadScreenRegion(1, 1, 80, 25, ChatScreen);

    DrawChatScreen();
    SysopHalf = {SysopColour, 1, 11, 5, 1, 1};
    CallerHalf = {CallerColour, 12, 22, 16, 1, 12};
    CurrentSide = nullptr;
    CallerState = CallerBytes::Text;

    for (;;) {
        if (ConsoleKeyPressed()) {
            uint16_t before = RxRead;
            uint8_t key = GetKey();
            if (TakenFromCaller(before)) {
                CallerKey(key);
            } else if (key != KeyFormFeed && key != 0) {
                if (ProcessChatKey(SysopHalf, key)) break;
            }
        } else if (Session.BaudRate != 0 && ComCharReady()) {
            CallerKey(GetKey());
        }
    }

    InChat = false;
    SetColor(foreground, background);
    ClearScreen();
    RepaintSavedScreen(ChatScreen);
    SetColor(foreground, background);
    SendString(" \b");
    GotoXY(column, row);
}

void ScrollChatHalf(uint8_t side) {
    uint8_t firstRow;
    if (side == SysopColour) firstRow = 1;
    else if (side == CallerColour) firstRow = 12;
    else return;

    ReadScreenRegion(1, firstRow + 6, 80, firstRow + 9, ChatScrollBuffer);
    GotoXY(1, firstRow);
    for (unsigned i = 0; i < 10; ++i) SendLine("\x1B[K");
    GotoXY(1, firstRow);
    SetColor(side, 0);
    ShortString run;
    for (unsigned cell = 0; cell < 320; ++cell) {
        if (run.Length == ShortString::MaxLength) {
            SendString(run);
            run.Clear();
        }
        run.Append(ChatScrollBuffer[cell * 2]);
    }
    SendString(run);
}

void WrapWord(ShortString& line, ShortString& carry, uint8_t key) {
    carry.Clear();
    if (key == ' ') return;
    unsigned lastSpace = 0;
    for (unsigned i = line.Length; i >= 1; --i)
        if (line.At(i) == ' ') {
            lastSpace = i;
            break;
        }
    if (lastSpace == 0) {
        SendLine("");
        carry.Append(key);
        return;
    }
    for (unsigned i = 0; i < line.Length - lastSpace + 1u; ++i) SendString("\b \b");
    carry = line.Copy(lastSpace + 1, line.Length - lastSpace);
    carry.Append(key);
    line = line.Copy(1, lastSpace - 1);
}
