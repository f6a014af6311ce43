// KALMO --init DIR: a ready door folder. The sample screens become 1.ans, 2.ans ...,
// kalmo.dat counts the screens the folder then holds, KALMO1.CFG lets the sysop try a
// local logon at once, and a sample DOOR.SYS (a made-up caller) lets the door run there
// as a BBS would start it. A file that is already there is never replaced; when the
// folder cannot be made or written, whatever this run made is taken away again.
#include "door/Init.h"
#include "door/SampleScreens.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "runtime/Params.h"

namespace {

constexpr uint8_t AnyFile = 0x27;        // read-only, hidden, system, archive: files, not folders
constexpr uint8_t AnyEntry = 0x3F;       // folders too
constexpr int MaxFiles = 64;
constexpr int MaxFolders = 32;
constexpr unsigned LongestName = 12;     // "KALMO1.CFG" and the screen names, with the separator

ShortString Folder;                      // DIR as given, without trailing separators
ShortString MadeFiles[MaxFiles];         // what this run created, to take back on failure
int MadeFileCount = 0;
ShortString MadeFolders[MaxFolders];
int MadeFolderCount = 0;
ShortString Written, Kept;               // the names, for the report

bool IsSeparator(uint8_t c) { return c == '/' || c == '\\'; }

ShortString InFolder(const ShortString& name) {
    ShortString path = Folder;
    if (!IsSeparator(path.Last())) path += "/";
    return path += name;
}

const char* Why(uint16_t error) {
    switch (error) {
        case DosAccessDenied: return "permission denied";
        case DosPathNotFound: return "no such folder";
        case DosFileNotFound: return "no such file";
        case DosTooManyFiles: return "too many open files";
        default: return "the write failed (is the disk full?)";
    }
}

void Undo() {
    for (int i = MadeFileCount - 1; i >= 0; --i) DosDelete(MadeFiles[i]);
    for (int i = MadeFolderCount - 1; i >= 0; --i) DosRemoveDirectory(MadeFolders[i]);
    MadeFileCount = MadeFolderCount = 0;
}

[[noreturn]] void Fail(const ShortString& line) {
    Undo();
    ShortString text("kalmo --init: ");
    HostLog(text += line);
    Halt(1);
}

[[noreturn]] void Fail(const char* what, const ShortString& path, const ShortString& why) {
    ShortString line(what);
    line += path;
    line += ": ";
    Fail(line += why);
}

// The lines hold the folder as the sysop typed it (a Linux path, UTF-8 as a rule).
void Print(const ShortString& line) { HostPrintHostText(line.Chars, line.Length); }

bool IsFile(const ShortString& path) { return DosFindFirst(path, AnyFile) == 0; }
bool Exists(const ShortString& path) { return DosFindFirst(path, AnyEntry) == 0; }

// "." and ".." name folders that are there already (find-first lists neither).
bool IsDotName(const ShortString& prefix) {
    unsigned start = prefix.Length;
    while (start > 0 && !IsSeparator(prefix.At(start))) --start;
    unsigned length = prefix.Length - start;
    if (length == 0 || length > 2) return false;
    for (unsigned i = start + 1; i <= prefix.Length; ++i)
        if (prefix.At(i) != '.') return false;
    return true;
}

// The folder and every missing folder above it.
void MakeFolders() {
    unsigned start = 1;
    if (Folder.Length >= 2 && Folder.At(2) == ':') start = 3;   // a drive letter
    for (unsigned end = start; end <= Folder.Length; ++end) {
        if (end < Folder.Length && !IsSeparator(Folder.At(end + 1))) continue;
        if (IsSeparator(Folder.At(end))) continue;
        ShortString prefix = Folder.Copy(1, end);
        if (IsDotName(prefix)) continue;
        if (IsFile(prefix)) Fail("cannot make the door folder ", Folder, ShortString(prefix) += " is a file");
        if (Exists(prefix)) continue;
        uint16_t error = DosMakeDirectory(prefix);
        if (error) Fail("cannot make the door folder ", prefix, Why(error));
        if (MadeFolderCount < MaxFolders) MadeFolders[MadeFolderCount++] = prefix;
    }
}

void Note(ShortString& list, const ShortString& name) {
    list += " ";
    list += name;
}

// Creates the file with these bytes unless one of that name is there.
void WriteNew(const ShortString& name, const uint8_t* bytes, uint16_t size) {
    ShortString path = InFolder(name);
    int16_t handle;
    uint16_t error = DosCreateNew(path, handle);
    if (error == DosFileExists) {
        Note(Kept, name);
        return;
    }
    if (error) Fail("cannot write ", path, Why(error));
    if (MadeFileCount < MaxFiles) MadeFiles[MadeFileCount++] = path;
    uint16_t done = 0;
    error = DosWrite(handle, bytes, size, done);
    uint16_t closed = DosClose(handle);
    if (!error && done != size) error = 0xFFFF;   // a full disk writes less and says nothing
    if (!error) error = closed;
    if (error) Fail("cannot write ", path, Why(error));
    Note(Written, name);
}

void WriteNew(const char* name, const ShortString& text) { WriteNew(ShortString(name), text.Chars, text.Length); }

ShortString ScreenName(int n) { return NumberToText(n) += ".ans"; }

// The screens 1.ans, 2.ans ... the folder holds, up to the first gap.
int CountScreens() {
    int count = 0;
    while (count < 32767 && IsFile(InFolder(ScreenName(count + 1)))) ++count;
    return count;
}

// A configuration for a local logon; the drop path is the door folder itself.
ShortString LocalConfiguration() {
    bool absolute = IsSeparator(Folder.At(1)) || Folder.At(2) == ':';
    ShortString text("GAP\r\n");
    text += absolute ? Folder : ShortString(".");
    return text += "\r\nKalmora Test BBS\r\nSysop\r\n0\r\n";
}

// A DOOR.SYS as a GAP-style BBS writes it, for a caller who does not exist: COM1 at
// 38400, node 1, 60 minutes, ANSI. The door's docs show it line by line.
const char SampleDoorSys[] =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\n"                 // 1-9
    "SAMPLE CALLER\r\nAnytown, USA\r\n555-0100\r\n555-0100\r\nSAMPLE\r\n"          // 10-14
    "100\r\n1\r\n01/01/27\r\n3600\r\n60\r\nGR\r\n23\r\nN\r\n1\r\n1\r\n"             // 15-24
    "12/31/99\r\n1\r\nZ\r\n0\r\n0\r\n0\r\n9999\r\n01/01/70\r\n"                  // 25-32
    "C:\\BBS\\\r\nC:\\BBS\\\r\nSysop\r\nSample\r\n00:00\r\nY\r\n"                 // 33-38
    "N\r\nY\r\n7\r\n0\r\n01/01/27\r\n00:00\r\n00:00\r\n9999\r\n0\r\n0\r\n0\r\n"    // 39-49
    "Sample caller of kalmo --init\r\n0\r\n0\r\n";                                 // 50-52

}  // namespace

void DoorInit() {
    if (ParamCount() < 1 || ParamStr(1).Empty()) Fail(ShortString("name the folder to make: kalmo --init DIR"));
    Folder = ParamStr(1);
    while (Folder.Length > 1 && IsSeparator(Folder.Last())) Folder.Delete(Folder.Length, 1);
    if (Folder.Length > ShortString::MaxLength - LongestName) Fail(ShortString("the folder's name is too long"));
    // The door's file calls take * and ? as wildcards: such a name would match others.
    for (unsigned i = 1; i <= Folder.Length; ++i)
        if (Folder.At(i) == '*' || Folder.At(i) == '?')
            Fail("cannot make the door folder ", Folder, "a name with * or ? is not taken");

    if (IsFile(Folder)) Fail("cannot make the door folder ", Folder, "it is a file, not a folder");
    MakeFolders();
    for (int n = 1; n <= SampleScreenCount; ++n)
        WriteNew(ScreenName(n), SampleScreens[n - 1].Bytes, SampleScreens[n - 1].Size);
    WriteNew("kalmo.dat", NumberToText(CountScreens()) += "\r\n");
    WriteNew("KALMO1.CFG", LocalConfiguration());
    WriteNew(ShortString("DOOR.SYS"), reinterpret_cast<const uint8_t*>(SampleDoorSys), sizeof SampleDoorSys - 1);

    ShortString line("The door folder ");
    line += Folder;
    Print(line += " is ready.");
    if (!Written.Empty()) Print(ShortString("  written:") += Written);
    if (!Kept.Empty()) Print(ShortString("  kept (already there, not overwritten):") += Kept);
    Print(ShortString("Next steps:"));
    Print(ShortString("  cd ") += Folder);
    Print(ShortString("  kalmoset              writes KALMO1.CFG, KALMO2.CFG ... for the nodes of your BBS"));
    Print(ShortString("  kalmo KALMO1.CFG /L   a local logon: type a name, answer Y, see a screen"));
    Print(ShortString("  kalmo --com1=listen:2323,utf8 KALMO1.CFG"));
    Print(ShortString("                        a telnet caller (telnet localhost 2323) as DOOR.SYS's sample caller"));
    Print(ShortString("  How each BBS starts the door: \"Putting the door on a BBS\" in the README"));
    Print(ShortString("  (/usr/share/doc/kalmora/README.md from the package) and man kalmo."));
    Halt(0);
}
