// BBSDEV.DRP: found through BBSDEV_DRP or in the drop folder, read line by line with
// every line checked, and turned into the session record.
#include "kit/session/BbsdevDrp.h"
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Rfc3339.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "runtime/Number.h"

BbsdevFields Bbsdev;

namespace {

constexpr int16_t BbsdevPort = 1;               // the file names no port: the caller is on COM1
constexpr int32_t RemoteRate = 38400;           // nor a rate; 0 would be a local session
constexpr int16_t SysopLevel = INT16_MAX;       // "sysop": the highest level there is
constexpr int16_t CosysopLevel = INT16_MAX - 1;

constinit TextFile File{};   // one handle; its buffer stays off the stack; {}: no code at start
unsigned LineNumber = 0;  // the line being read
unsigned FailedLine = 0;  // the first line found wrong, and why
const char* FailedWhy = nullptr;

void Wrong(const char* why) {
    if (!FailedWhy) {
        FailedWhy = why;
        FailedLine = LineNumber;
    }
    FailReading(File);
}

// The next line; the end of the text before it is a short file.
ShortString Line() {
    ++LineNumber;
    ShortString line;
    if (File.Error) return line;
    if (TextEnd(File)) {
        Wrong("the file ends before it");
        return line;
    }
    TextReadLine(File, line);
    if (File.Error) line.Clear();
    return line;
}

// A whole line of decimal digits from low to high; anything else is wrong.
int32_t Count(const ShortString& line, int32_t low, int32_t high) {
    int64_t value = 0;
    bool ok = line.Length > 0 && line.Length <= 10;
    for (unsigned i = 0; ok && i < line.Length; ++i) {
        uint8_t c = line.Chars[i];
        ok = c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
    }
    if (!ok || value < low || value > high) {
        Wrong("not a number it can be");
        return low;
    }
    return static_cast<int32_t>(value);
}

bool YesNo(const ShortString& line) {
    if (!(line == "Y") && !(line == "N")) Wrong("neither Y nor N");
    return line == "Y";
}

// "1." and a minor version: every 1.x has the nineteen lines of 1.0 first.
void Version(const ShortString& line) {
    unsigned dot = line.Pos('.');
    bool ok = dot > 1 && dot < line.Length;
    for (unsigned i = 1; ok && i <= line.Length; ++i) ok = i == dot || (line.At(i) >= '0' && line.At(i) <= '9');
    if (!ok) return Wrong("not a version");
    if (!(line.Copy(1, dot - 1) == "1")) Wrong("a version other than 1.x");
}

void ReadLines() {
    Bbsdev.Version = Line();
    if (!File.Error) Version(Bbsdev.Version);
    Bbsdev.CommType = Line();
    bool socket = Bbsdev.CommType == "socket";
    if (!File.Error && !socket && !(Bbsdev.CommType == "stdio") && !(Bbsdev.CommType == "local"))
        Wrong("not a communications type the door has (stdio, socket, local)");
    ShortString parameter = Line();
    if (!File.Error && socket) Bbsdev.Handle = Count(parameter, 0, INT32_MAX);
    Bbsdev.Alias = Line();
    Bbsdev.UserKey = Line();
    ShortString width = Line();
    if (!File.Error) Bbsdev.ScreenWidth = Count(width, 1, INT16_MAX);
    ShortString height = Line();
    if (!File.Error) Bbsdev.ScreenHeight = Count(height, 1, INT16_MAX);
    ShortString ansi = Line();
    if (!File.Error) Bbsdev.Ansi = YesNo(ansi);
    ShortString rip = Line();
    if (!File.Error) Bbsdev.Rip = YesNo(rip);
    Bbsdev.CtermVersion = Line();
    Bbsdev.LogoffTime = Line();
    Bbsdev.HasLogoff = !Bbsdev.LogoffTime.Empty();
    if (!File.Error && Bbsdev.HasLogoff && !Rfc3339ToUtc(Bbsdev.LogoffTime, Bbsdev.LogoffUtc))
        Wrong("not an RFC 3339 date and time");
    Bbsdev.Encoding = Line();
    Bbsdev.Language = Line();
    Bbsdev.BbsSoftware = Line();
    Bbsdev.BoardName = Line();
    Bbsdev.SysopAlias = Line();
    Bbsdev.AccessLevel = Line();
    if (!File.Error && !(Bbsdev.AccessLevel == "sysop") && !(Bbsdev.AccessLevel == "cosysop"))
        Count(Bbsdev.AccessLevel, 0, INT32_MAX);
    ShortString node = Line();
    if (!File.Error) Bbsdev.Node = Count(node, 0, INT32_MAX);
    ShortString display = Line();
    if (!File.Error) Bbsdev.LocalDisplay = YesNo(display);
    // Lines a later 1.x adds are not read.
}

ShortString NamedPath;   // BBSDEV_DRP's, when it names the file

// The family's message, naming the file BBSDEV_DRP names or DropPath's BBSDEV.DRP.
[[noreturn]] void Fail(const char* prefix, const char* tail) {
    ShortString text(prefix);
    if (NamedPath.Empty())
        text += ShownDropPath(Session.DropPath) + "BBSDEV.DRP";
    else
        text += NamedPath;
    text += tail;
    StartupError(text);
}

int16_t Level(const ShortString& level) {
    if (level == "sysop") return SysopLevel;
    if (level == "cosysop") return CosysopLevel;
    return Low16(TextToNumber(level));
}

void FillSession() {
    Session.UserName = HostUtf8ToCp437(Bbsdev.Alias);
    Session.UserAlias = Session.UserName;
    Session.NodeNumber = Low16(Bbsdev.Node);
    Session.SecurityLevel = Level(Bbsdev.AccessLevel);
    Session.AnsiGraphics = Bbsdev.Ansi;
    if (Bbsdev.HasLogoff) {
        int64_t left = Bbsdev.LogoffUtc - HostUtcSeconds();
        Session.TimeLimit = Saturate16(left <= 0 ? 0 : left / 60 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left / 60));
    }
    if (!Bbsdev.BoardName.Empty()) Session.BBSName = HostUtf8ToCp437(Bbsdev.BoardName);
    bool remote = !(Bbsdev.CommType == "local");
    Session.ComPort = remote ? BbsdevPort : 0;
    Session.BaudRate = remote ? RemoteRate : 0;
}

}  // namespace

bool EncodingIsUtf8(const ShortString& ianaName) {
    // Compared without case, "-" or "_": UTF-8, utf8, UTF_8, and the alias csUTF8.
    ShortString bare;
    for (unsigned i = 1; i <= ianaName.Length; ++i) {
        uint8_t c = ianaName.At(i);
        if (c == '-' || c == '_') continue;
        bare += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return bare == "UTF8" || bare == "CSUTF8";
}

bool BbsdevNamedFile(ShortString& path) {
    return DosGetEnv(BbsdevVariable, path) && !path.Empty();
}

void ReadBbsdevDrp() {
    ShortString named;
    if (!BbsdevNamedFile(named)) named.Clear();
    ReadBbsdevDrpAt(named);
}

void ReadBbsdevDrpInFolder() { ReadBbsdevDrpAt(ShortString()); }

void ReadBbsdevDrpAt(const ShortString& named) {
    Bbsdev = BbsdevFields{};
    LineNumber = FailedLine = 0;
    FailedWhy = nullptr;
    NamedPath = named;
    ShortString path = named.Empty() ? DropFileName("BBSDEV.DRP") : named;
    if (!FileExists(path)) Fail(DropNotFoundPrefix, " not found!");
    if (NamedPath.Empty())
        NoteDropFileFound(path);
    else
        DropFileFound = NamedPath;
    if (TextOpen(File, path) != 0) Fail(DropOpenFailedPrefix, "!");
    ReadLines();
    if (TextClose(File) != 0) {
        if (FailedWhy)
            HostLog(ShortString("\xFE BBSDEV.DRP line ") + NumberToText(static_cast<int32_t>(FailedLine)) + ": " +
                    FailedWhy);
        Fail(DropReadFailedPrefix, "!");
    }
    Bbsdev.Read = true;
    FillSession();
    if (Bbsdev.CommType == "socket") PlugCallerSocket("BBSDEV.DRP", Bbsdev.Handle);   // the caller's own socket
    HostNoteCallerEncoding(Bbsdev.Encoding, EncodingIsUtf8(Bbsdev.Encoding));
}
