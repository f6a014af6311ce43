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

    for (;;) {
        if (ConsoleKeyPressed()) {
            uint16_t before = RxRead;
            uint8_t key = GetKey();
            if (TakenFromCaller(before)) {
                if (key != KeyFormFeed) ProcessChatKey(CallerHalf, key);
            } else if (key != KeyFormFeed && key != 0) {
                if (ProcessChatKey(SysopHalf, key)) break;
            }
        } else if (Session.BaudRate != 0 && ComCharReady()) {
            uint8_t key = GetKey();
            if (key != KeyFormFeed) ProcessChatKey(CallerHalf, key);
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
