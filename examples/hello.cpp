// HELLO: the smallest door on the Kalmora kit (MIT licence). The BBS runs it as
// "hello HELLO1.CFG"; "hello HELLO1.CFG /L" is a local logon.
#include <kalmora/kalmora.h>

int main(int argc, char** argv) {
    StartDoor(argc, argv, DoorProgram{"HELLO", "1.0"});   // host options, drop file, port, sysop's screen
    ClearScreen();
    SetColor(14, 0);
    SendLine(ShortString("Hello, ") + Session.FirstName + "!");
    SetColor(7, 0);
    SendLine(ShortString("You have ") + NumberToText(MinutesLeft()) + " minutes left on " + Session.BBSName + ".");
    SendString("Press any key...");
    GetKey();
    Halt(0);   // the end of the call: the port and the sysop's screen are given back
}
