// The door's own flow: the banner, the one question, the screen of the day and the
// key prompt.
#include "door/DoorMain.h"

#include "door/ScreenOfTheDay.h"
#include "kit/interaction/Input.h"
#include "kit/interaction/StatusLine.h"
#include "kit/link/Output.h"
#include "kit/link/SerialDriver.h"
#include "kit/session/Session.h"
#include "runtime/Halt.h"

ShortString VersionText;

namespace {

ShortString Answer;

ShortString Repeat(const char* start, uint8_t c, unsigned count) {
    ShortString text(start);
    for (unsigned i = 0; i < count; ++i) text += static_cast<char>(c);
    return text;
}

}  // namespace

void ShowBanner() {
    ClearScreen();
    GotoXY(10, 1);
    ClearScreen();

    SendLine(Repeat("\x1B[0;1;30m", 0xC4, 22));
    SendLine("\x1B[A\x1B[22C\xC4\xC4\xC4\xC4");
    // The title: "Kalmo" from column 7, one colour a letter, then "ra" in bright
    // white from column 12 over the blank, so the name reads as one word.
    SendLine("\x1B[6C\x1B[0;34mK\x1B[32ma\x1B[36ml\x1B[31mm\x1B[34mo \x1B[A");
    SendLine("\x1B[11C\x1B[1;37mra");
    SendLine("\x1B[8C\x1B[0;31m(\x1B[1;31mC\x1B[0;31m) \x1B[1;37m2026");
    SendLine("\x1B[6C\x1B[1;35mThe Kalmora Team");
    SendLine(Repeat("\x1B[30m", 0xC4, 26));

    GotoXY(40, 3);
    SetColor(15, 0);
    SendLine("Version Number:");
    GotoXY(40, 4);
    SetColor(12, 0);
    SendLine(VersionText);
    SetColor(15, 0);
}

void WaitAnyKey() {
    SendLine("\x1B[0;1;30m\xCD\xCD\xCD\xCD\xCD) \x1B[36mPlease Press Any Key \x1B[30m(\xCD\xCD\xCD\xCD\xCD");
    // The key is left where it is. A caller who hangs up here, whose time runs out or
    // who has gone quiet does not keep the node waiting.
    int16_t shownMinute = MinutesUsed();
    QuietWatch quiet;
    QuietStart(quiet);
    while (!KeyAvailable()) {
        if (CallerLinked() && !ComCarrier()) EndCall(CallEnding::CarrierLost);
        QuietCheck(quiet);
        if (MinutesLeft() < 1) EndCall(CallEnding::TimeExpired);
        if (MinutesUsed() != shownMinute) {
            shownMinute = MinutesUsed();
            DrawStatusLine(false);
        }
    }
}

void DoorMain() {
    VersionText = "1.0";
    Session.AnsiGraphics = true;
    ShowBanner();
    GotoXY(2, 7);
    SendLine("\x1B[0mWould you like to view an \x1B[35mA\x1B[31mN\x1B[36mS\x1B[1;34mI \x1B[0mScreen? "
             "\x1B[1;31m[\x1B[37mY\x1B[31m/\x1B[37mN\x1B[31m]");
    InputLine(Answer, 1);
    if (Answer == "Y" || Answer == "y") {
        ShowScreenOfTheDay();
        GotoXY(1, 24);
        WaitAnyKey();
    }
    Halt(0);
}
