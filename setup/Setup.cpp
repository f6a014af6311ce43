// The setup utility's walk through its screens: introduction, node count, then for
// each node the BBS type, drop path, BBS name, sysop name and locked rate, after which
// that node's file is written.
#include "setup/Setup.h"

#include "kit/link/LocalConsole.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

int16_t NodeCount = 0;
int16_t CurrentNode = 1;

namespace {

constexpr uint8_t Red = 4, Magenta = 5, Grey = 7, LightCyan = 11, LightMagenta = 13, Yellow = 14, White = 15;

NodeConfig ConfigLines;

// An answer typed at (column, row) in white.
void ReadAnswer(uint8_t column, uint8_t row, ShortString& answer) {
    SetColour(White);
    GotoCursor(column, row);
    ConsoleReadLine(answer);
}

void NewScreen() {
    ClearWindow();
    DrawFrame();
}

void Introduction() {
    NewScreen();
    SetColour(Grey);
    WriteAt(5, 3, "This Simple Utility will help you to setup your configurations files");
    WriteAt(5, 4, "needed for Kalmora to work.  If you have not already please");
    WriteAt(5, 5, "READ KALMO.DOC!!! ");
    WriteAt(5, 7, "Notes: ");
    WriteAt(5, 8, "Do not leave any lines blank!  They are all needed.");
    WriteAt(5, 10, "After you create your configurations file you can run");
    WriteAt(5, 11, "Kalmora locally by typing: ");
    WriteAt(5, 13, "   KALMO KALMO1.CFG /L ");
    WriteAt(5, 15, "Questions, ideas and bug reports are welcome: leave a");
    WriteAt(5, 16, "message for Brenvik in the Kalmora conference.");
    WriteAt(5, 18, "Kalmora is free for every sysop to run and to pass on,");
    WriteAt(5, 19, "as long as its files travel together and unchanged.");
    WriteAt(5, 20, "Enjoy, and thank you for trying it!");
    SetColour(LightMagenta);
    WriteAt(5, 22, "Please Press [ENTER]");
    // The key is left in the keyboard buffer: it is the first key of the next answer.
    while (!ConsoleKeyPressed()) {
    }
}

// The number of nodes: blanks and empty lines before the number are skipped, the
// number ends at the first blank and the rest of its line is ignored. A text that is
// not a number, or a number above 32767, is a run-time error.
int16_t ReadNodeCount() {
    for (;;) {
        ShortString line;
        ReadAnswer(5, 12, line);
        unsigned start = 1;
        while (start <= line.Length && line.At(start) <= ' ') ++start;
        if (start > line.Length) continue;   // nothing yet: the answer is asked again in place
        unsigned end = start;
        while (end <= line.Length && line.At(end) > ' ') ++end;
        bool ok = false;
        int32_t value = TextToNumber(line.Copy(start, end - start), &ok);
        // More nodes than the count holds is no count either; fewer than none is none.
        if (!ok || value > INT16_MAX) RunError(ErrorInvalidNumber);
        return static_cast<int16_t>(value < INT16_MIN ? INT16_MIN : value);
    }
}

void NodeCountScreen() {
    NewScreen();
    SetColour(Red);
    WriteAt(5, 4, "A configurations file will be created for each node of");
    WriteAt(5, 5, "your BBS. These files will be named KALMOn.CFG where n is ");
    WriteAt(5, 6, "the node number. ");
    WriteAt(5, 8, "Example.. KALMO2.CFG would be for node 2");
    SetColour(LightMagenta);
    WriteAt(5, 10, "Please Enter the total number of nodes on your BBS");
    WriteAt(5, 11, "Example.. 2");
    NodeCount = ReadNodeCount();
}

struct MenuItem {
    const char* Text;
    const char* Keyword;
};
const MenuItem Menu[] = {
    {"[1] Pcboard", "PCB"},
    {"[2] DOOR.SYS [GAP Renegade/Telegard Nexus]", "GAP"},
    {"[3] Spitfire", "SF"},
    {"[4] RBBS", "RBBS"},
    {"[5] Wildcat", "WC"},
    {"[6] TriBBS", "TRIBBS"},
    {"[7] WWIV", "WWIV"},
    {"[8] DOOR32.SYS [Synchronet ENiGMA Mystic WWIV x/84]", "DOOR32"},
    {"[9] Find the drop file by itself (AUTO)", "AUTO"},
    {"[0] BBSDEV.DRP [ENiGMA and newer doors]", "BBSDEV"},
};
constexpr int MenuItems = sizeof Menu / sizeof Menu[0];
constexpr uint8_t MenuRow = 8;

// The BBS-type menu, drawn again until the answer's first character is 1 to 9 or 0
// (the tenth, as on a keyboard's row of digits).
void NodeMenu() {
    for (;;) {
        SetColour(White);
        NewScreen();
        WriteAt(5, 5, "Creating Configuration File For Node ");
        ConsoleWriteNumber(CurrentNode, 0);
        SetColour(LightMagenta);
        for (int i = 0; i < MenuItems; ++i) WriteAt(5, static_cast<uint8_t>(MenuRow + i), Menu[i].Text);
        SetColour(White);
        WriteAt(5, MenuRow + MenuItems + 1, "Please enter your choice: ");
        ShortString answer;
        ReadAnswer(5, MenuRow + MenuItems + 2, answer);
        uint8_t choice = answer.At(1);
        int item = choice == '0' ? 9 : choice - '1';
        if (choice >= '0' && choice <= '9' && item < MenuItems) {
            ConfigLines.Lines[0] = ShortString(Menu[item].Keyword);
            return;
        }
    }
}

void DropPathScreen() {
    NewScreen();
    SetColour(LightCyan);
    WriteAt(5, 5, "Please enter the PATH of your BBS drop file. ");
    WriteAt(5, 6, "Spitfire Example.. C:\\SF\\ ");
    WriteAt(5, 7, "General Example... C:\\BBS\\");
    ReadAnswer(5, 8, ConfigLines.Lines[1]);
}

void BbsNameScreen() {
    NewScreen();
    SetColour(Yellow);
    WriteAt(5, 5, "Please enter your BBS name. ");
    WriteAt(5, 6, "Example.. Orbeline BBS ");
    ReadAnswer(5, 7, ConfigLines.Lines[2]);
}

void SysopNameScreen() {
    NewScreen();
    SetColour(Yellow);
    WriteAt(5, 5, "Please enter your complete name. ");
    WriteAt(5, 6, "Example.. Perrowen ");
    ReadAnswer(5, 7, ConfigLines.Lines[3]);
}

void LockedRateScreen() {
    NewScreen();
    SetColour(Yellow);
    WriteAt(5, 5, "If node ");
    ConsoleWriteNumber(CurrentNode, 0);
    ConsoleWrite(ShortString(" has a locked comm prot please put "));
    WriteAt(5, 6, "the baud rate here.  If you modem does NOT use a ");
    WriteAt(5, 7, "locked baud rate then enter 0");
    WriteAt(5, 8, "Example.. 38400 ");
    ReadAnswer(5, 9, ConfigLines.Lines[4]);
}

}  // namespace

void SetupMain() {
    DrawFrame();
    ShowLogo();
    Introduction();
    CurrentNode = 1;
    NodeCountScreen();
    // Counted in full so that a count of 32767 still ends.
    for (int32_t node = 1;; ++node) {
        CurrentNode = static_cast<int16_t>(node);
        NodeMenu();
        DropPathScreen();
        BbsNameScreen();
        SysopNameScreen();
        LockedRateScreen();
        if (int error = WriteNodeConfig(node, ConfigLines)) {
            ShortString name = NodeConfigName(node);
            char context[32] = {};
            for (unsigned i = 0; i < name.Length && i + 1 < sizeof context; ++i) context[i] = static_cast<char>(name.Chars[i]);
            RunError(error, context);
        }
        if (node + 1 > NodeCount) break;
    }
    SetColour(White);
    ClearWindow();
    ConsoleWriteLine(ShortString());
    ConsoleWriteLine(ShortString("Thank you for using Brenvik's Kalmora!"));
    Halt(0);
}
