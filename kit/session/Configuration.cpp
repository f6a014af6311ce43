// The node's configuration file (BBS type, drop path, BBS name, sysop name, locked
// rate) and, after it, the local logon or the BBS's drop file.
#include "kit/session/Configuration.h"

#include "kit/link/LocalConsole.h"
#include "kit/session/CallEnd.h"
#include "kit/session/DropFiles.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Host.h"
#include "runtime/Number.h"
#include "runtime/Params.h"
#include "runtime/TextFile.h"

namespace {

struct DropFileReader {
    const char* Keyword;
    void (*Read)();
    bool HasNode;   // the drop file names the node
};

// Compared in this order; the first equal keyword wins.
constexpr DropFileReader Readers[] = {
    {"GAP", ReadDoorSys, true},      {"PCB", ReadPcboardSys, true},   {"SF", ReadSfdoors, true},
    {"RBBS", ReadDorinfo, false},    {"WC", ReadCallinfo, true},      {"TRIBBS", ReadTribbsSys, true},
    {"WWIV", ReadChainTxt, false},   {"DOOR32", ReadDoor32Sys, true}, {"AUTO", ReadAnyDropFile, false},
    {"BBSDEV", ReadBbsdevDrp, true},
};

constinit TextFile ConfigFile{};   // global: the door's memory is fixed at start; {}: no code at start

void LocalLogon() {
    ConsoleWriteLine("\xFE Local Logon");
    do {
        ConsoleWrite("\xFE Please enter your name: ");
        ConsoleReadLine(Session.UserName);
    } while (Session.UserName.Empty());
}

// What an editor adds that nobody sees is no part of the keyword: the byte-order mark
// Windows editors save at the start of a UTF-8 file, and blanks after the keyword.
void TidyBbsType(ShortString& type) {
    if (type.Length >= 3 && type.Chars[0] == 0xEF && type.Chars[1] == 0xBB && type.Chars[2] == 0xBF) type.Delete(1, 3);
    while (type.Last() == ' ' || type.Last() == '\t') type.Delete(type.Length, 1);
}

// The number just before the extension of the file's own name (KALMO2.CFG: 2), or -1.
int16_t NodeFromName(const ShortString& name) {
    unsigned start = name.Length;
    while (start > 0 && name.Chars[start - 1] != '\\' && name.Chars[start - 1] != '/' && name.Chars[start - 1] != ':')
        --start;
    unsigned end = start;
    while (end < name.Length && name.Chars[end] != '.') ++end;
    unsigned first = end;
    while (first > start && name.Chars[first - 1] >= '0' && name.Chars[first - 1] <= '9') --first;
    if (first == end || end - first > 4) return -1;
    int16_t node = 0;
    for (unsigned i = first; i < end; ++i) node = static_cast<int16_t>(node * 10 + (name.Chars[i] - '0'));
    return node;
}

}  // namespace

ShortString UpperCase(const ShortString& text) {
    ShortString out = text;
    for (unsigned i = 0; i < out.Length; ++i)
        if (out.Chars[i] >= 'a' && out.Chars[i] <= 'z') out.Chars[i] = static_cast<uint8_t>(out.Chars[i] - 'a' + 'A');
    return out;
}

namespace {
// "see kalmo --help", with the name the program was started by (a door of the kit's
// own, KALMORUN) in lower case, as it is installed.
ShortString HelpHint() {
    ShortString name = ParamStr(0);
    unsigned slash = 0;
    for (unsigned i = 1; i <= name.Length; ++i)
        if (name.At(i) == '/') slash = i;
    name = name.Copy(slash + 1, name.Length - slash);
    if (name.Empty()) name = "kalmo";
    for (unsigned i = 0; i < name.Length; ++i)
        if (name.Chars[i] >= 'A' && name.Chars[i] <= 'Z') name.Chars[i] = static_cast<uint8_t>(name.Chars[i] - 'A' + 'a');
    return ShortString("see ") + name + " --help";
}
}  // namespace

namespace {
// The configuration file into the session, and the reader of the drop file it names
// (nullptr: a local logon, made here). Not inlined: its names and messages are off the
// stack by the time the drop file is read, the deepest the door's start-up goes.
[[gnu::noinline]] const DropFileReader* ReadConfigurationFile(int16_t& namedNode) {
    if (ParamCount() < 1) StartupError("\xFE ERROR: Config file name not specified on command line!", HelpHint());
    ShortString name = ParamStr(1);
    // The node the log names: the BBS's --node, else the configuration's number.
    namedNode = HostNode() ? static_cast<int16_t>(HostNode()) : NodeFromName(name);
    if (namedNode >= 0) NoteLogNode(namedNode);

    if (TextOpen(ConfigFile, name) != 0) StartupError(ShortString("\xFE ERROR: Unable to open file '") + name + "'!");
    ShortString bbsType;
    TextReadLine(ConfigFile, bbsType);
    TextReadLine(ConfigFile, Session.DropPath);
    TextReadLine(ConfigFile, Session.BBSName);
    TextReadLine(ConfigFile, Session.SysopName);
    TextReadNumber(ConfigFile, Session.LockedBaud);
    if (TextClose(ConfigFile) != 0) StartupError(ShortString("\xFE Error in configuration file '") + name + "'!");
    TidyBbsType(bbsType);
    // The BBS may name the node's drop folder and the node on the command line, so that
    // one configuration serves every node.
    if (const char* dropPath = HostDropPath()) Session.DropPath = dropPath;
    if (int node = HostNode()) Session.NodeNumber = static_cast<int16_t>(node);

    if (ParamCount() >= 2 && UpperCase(ParamStr(2)) == "/L") {
        LocalLogon();
        if (namedNode < 0) NoteLogNode(Session.NodeNumber);
        return nullptr;
    }

    if (Session.DropPath.Last() != '\\') Session.DropPath += '\\';

    ShortString type = UpperCase(bbsType);
    const DropFileReader* reader = nullptr;
    for (const DropFileReader& r : Readers)
        if (type == r.Keyword) {
            reader = &r;
            break;
        }
    if (!reader) StartupError(ShortString("\xFE Error in configuration--invalid BBS type '") + type + "'!");
    return reader;
}

[[gnu::noinline]] void NoteLockedRate() {
    if (Session.LockedBaud != 0)
        ConsoleWriteLine(ShortString("\xFE Serial port locked at: ") + NumberToText(Session.LockedBaud));
}
}  // namespace

void ReadConfiguration() {
    int16_t namedNode = -1;
    const DropFileReader* reader = ReadConfigurationFile(namedNode);
    if (!reader) return;
    reader->Read();
    if ((reader->HasNode && !HostNode()) || namedNode < 0) NoteLogNode(Session.NodeNumber);
    NoteLockedRate();
}
