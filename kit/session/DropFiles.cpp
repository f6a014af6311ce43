// FileExists, TrimBlanks and the frame shared by the drop-file readers.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Configuration.h"
#include "kit/session/Session.h"
#include "kit/session/Startup.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

const char* const DropNotFoundPrefix = "\xFE ERROR: ";
const char* const DropOpenFailedPrefix = "\xFE ERROR opening file:  ";
const char* const DropReadFailedPrefix = "\xFE ERROR reading from file: ";

ShortString DropFileFound;

bool FileExists(const ShortString& name) {
    if (name.Empty()) return false;
    // Opened for reading and writing: a file that cannot be written counts as missing.
    int16_t handle = -1;
    if (DosOpen(name, DosOpenReadWrite, handle) != 0) return false;
    return DosClose(handle) == 0;
}

ShortString TrimBlanks(const ShortString& text) {
    unsigned first = 1;
    while (first <= text.Length && text.At(first) == ' ') ++first;
    unsigned last = text.Length;
    while (last >= first && text.At(last) == ' ') --last;
    return text.Copy(first, last + 1 - first);
}

bool IsLinuxPath(const ShortString& dropPath) {
    if (dropPath.At(1) == '/') return true;
    // The backslash that the configuration reader appends does not count.
    unsigned length = dropPath.Last() == '\\' ? dropPath.Length - 1 : dropPath.Length;
    bool slash = false;
    for (unsigned i = 0; i < length; ++i) {
        if (dropPath.Chars[i] == '\\') return false;
        if (dropPath.Chars[i] == '/') slash = true;
    }
    return slash;
}

ShortString ShownDropPath(const ShortString& dropPath) {
    if (!IsLinuxPath(dropPath)) return UpperCase(dropPath);
    ShortString shown = dropPath;
    if (shown.Last() == '\\') shown.Delete(shown.Length, 1);
    if (shown.Last() != '/') shown += '/';
    return shown;
}

ShortString DropFileName(const char* name) { return Session.DropPath + name; }

bool DropFileWritten(const ShortString& name, int64_t& seconds) {
    DosFound found;
    if (DosFindFirst(name, 0, &found) != 0) return false;
    int64_t year = found.Date >> 9, month = found.Date >> 5 & 15, day = found.Date & 31;
    int64_t hour = found.Time >> 11, minute = found.Time >> 5 & 63, second = (found.Time & 31) * 2;
    seconds = ((year * 12 + month) * 31 + day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

void NoteDropFileFound(const ShortString& name) {
    DosFound found;
    if (DosFindFirst(name, 0, &found) == 0) {
        DropFileFound = found.Name;
        return;
    }
    unsigned slash = 0;   // the name after DropPath
    for (unsigned i = 1; i <= name.Length; ++i)
        if (name.At(i) == '\\' || name.At(i) == '/') slash = i;
    DropFileFound = name.Copy(slash + 1, name.Length - slash);
}

void DropFileError(const char* prefix, const char* suffix, const ShortString& hint) {
    ShortString text(prefix);
    text += ShownDropPath(Session.DropPath);
    text += suffix;
    StartupError(text, hint);
}

// A drop file that is there but that the door may not open for reading and writing
// counts as missing; the line after the message says which it is.
ShortString RefusedDropFileNote(const ShortString& name) {
    constexpr uint8_t AnyFile = 0x27;   // read-only, hidden, system, archive: files, not folders
    DosFound found;
    if (DosFindFirst(name, AnyFile, &found) != 0) return ShortString();
    ShortString note("\xFE ");
    note += ShownDropPath(Session.DropPath);
    note += found.Name;
    return note += " is there, but not open to the door for reading and writing";
}

void ReadTextDropFile(const DropTextFile& names, void (*readLines)(TextFile& file)) {
    ShortString tested = DropFileName(names.Tested);
    if (!FileExists(tested)) DropFileError(DropNotFoundPrefix, names.NotFound, RefusedDropFileNote(tested));
    NoteDropFileFound(tested);
    static TextFile file;   // one handle at a time; its buffer stays off the stack
    if (TextOpen(file, DropFileName(names.Opened)) != 0) DropFileError(DropOpenFailedPrefix, names.OpenFailed);
    readLines(file);
    if (TextClose(file) != 0) DropFileError(names.ReadPrefix, names.ReadFailed);
}

ShortString ReadTextLine(TextFile& file) {
    ShortString line;
    TextReadLine(file, line);
    if (file.Error) line.Clear();
    return line;
}

int32_t ReadNumberLine(TextFile& file) {
    int32_t value = 0;
    TextReadNumber(file, value);
    return file.Error ? 0 : value;
}

ShortString ReadWordLine(TextFile& file) {
    ShortString word;
    TextReadWord(file, word);
    if (file.Error) word.Clear();
    return word;
}

void FailReading(TextFile& file) {
    if (!file.Error) file.Error = ErrorInvalidNumber;
}

int32_t TimeNumber(TextFile& file, const ShortString& word) {
    bool ok = !word.Empty();
    int32_t value = ok ? TextToNumber(word, &ok) : 0;
    if (ok) return value;
    bool digits = word.Length > 0;
    for (unsigned i = 1; i <= word.Length; ++i) {
        uint8_t c = word.At(i);
        if (!((c >= '0' && c <= '9') || (i == 1 && word.Length > 1 && (c == '+' || c == '-')))) digits = false;
    }
    if (digits) return word.At(1) == '-' ? INT32_MIN : INT32_MAX;
    FailReading(file);
    return 0;
}

int32_t ReadTimeLine(TextFile& file, bool needed) {
    ShortString word = ReadWordLine(file);
    if (file.Error) return 0;
    if (word.Empty()) {
        if (needed) FailReading(file);
        return 0;
    }
    return TimeNumber(file, word);
}

void SkipLines(TextFile& file, unsigned count) {
    while (count-- > 0) TextSkipLine(file);
}

void PlugCallerSocket(const char* file, int32_t handle) {
    constexpr int16_t Com1 = 1;
    if (HostComLinkNamed(Com1)) return;
    if (HostCallerTerminal())
        HostLog(ShortString("\xFE A live standard input wins: COM1 is the terminal made for this call; ") + file +
                " handle " + NumberToText(handle) + " is left alone");
    else if (HostPlugComHandle(Com1, handle))
        HostLog(ShortString("\xFE COM1 is the caller's line: handle ") + NumberToText(handle) + " of " + file);
    else
        HostLog(ShortString("\xFE ") + file + " handle " + NumberToText(handle) +
                " is not a connected stream socket or a terminal; COM1 keeps its link");
}

int16_t PortFromLine(const ShortString& line) {
    uint8_t c = line.At(4);
    return c >= '0' && c <= '9' ? static_cast<int16_t>(c - '0') : 0;
}
