#pragma once
// What the drop-file readers share: the names they form, the frame every text
// reader runs (exists, open, read, close, then one report), the three messages,
// and the small conversions of the line tables.
#include <cstdint>
#include "runtime/ShortString.h"
#include "runtime/TextFile.h"

// Message prefixes; each message is prefix, DropPath in capitals, suffix.
extern const char* const DropNotFoundPrefix;      // "\xFE ERROR: "
extern const char* const DropOpenFailedPrefix;    // "\xFE ERROR opening file:  " (two blanks)
extern const char* const DropReadFailedPrefix;    // "\xFE ERROR reading from file: "

struct DropTextFile {
    const char* Tested;       // the name given to FileExists, e.g. "door.sys"
    const char* Opened;       // the name opened as a text file
    const char* NotFound;     // suffix of the not-found message, e.g. "DOOR.SYS not found!"
    const char* OpenFailed;   // suffix of the open-failure message, e.g. "DOOR.SYS!"
    const char* ReadPrefix;   // prefix of the read-failure message
    const char* ReadFailed;   // suffix of the read-failure message
};

// DropPath followed by the name, by plain concatenation (DropPath ends in a backslash).
ShortString DropFileName(const char* name);

// Notes the drop file being read: DropFileFound becomes its name as the folder holds it
// (the name asked for when the folder cannot be searched).
void NoteDropFileFound(const ShortString& name);

// The message line for a failure: two BELs, prefix, DropPath in capitals, suffix,
// a line end; then the program halts with exit code 0.
[[noreturn]] void DropFileError(const char* prefix, const char* suffix, const ShortString& hint = ShortString());
// The line that follows "not found!" when the file is there but the door may not open it
// for reading and writing; empty when there is no such file.
ShortString RefusedDropFileNote(const ShortString& name);

// Runs the frame of a text drop file: returns only when the file was found, opened,
// read by readLines and closed without any error; otherwise reports and halts.
void ReadTextDropFile(const DropTextFile& names, void (*readLines)(TextFile& file));

// Line-table steps. After the first error of the file they read nothing.
ShortString ReadTextLine(TextFile& file);
int32_t ReadNumberLine(TextFile& file);
void SkipLines(TextFile& file, unsigned count);
// A number line's text, found as a number is (across empty lines), not converted;
// empty at the end of the text.
ShortString ReadWordLine(TextFile& file);
// Makes the file's reading fail (a number line that is not a number) unless it failed before.
void FailReading(TextFile& file);
// A time's number (minutes or seconds left), converted as any number, except that a run
// of decimal digits beyond 32 bits holds at the end of the range it passed (as long a
// time as the file can say) instead of failing the reading. Anything else that is no
// number fails it; 0 then.
int32_t TimeNumber(TextFile& file, const ShortString& word);
// A line holding such a time; at the end of the text 0, or with `needed` a failure.
int32_t ReadTimeLine(TextFile& file, bool needed = false);

// The port of a line such as "COM2:": its fourth character as a digit; any other
// character, or a line shorter than four characters, gives port 0.
int16_t PortFromLine(const ShortString& line);
// A 16-bit field that is a code or a number (port, node, security level) keeps the low
// 16 bits of a value.
inline int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }
// A 16-bit field that is a time holds at its ends: 99999 minutes are as long as it
// can hold, never a wrap round into none.
inline int16_t Saturate16(int32_t value) {
    return static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
}

// The caller's own socket that a drop file (DOOR32.SYS, BBSDEV.DRP) names, on which the
// BBS has done the telnet protocol: COM1 is plugged into it unless the sysop named COM1's
// link, or a terminal the BBS made for this call is there (the BBS relays the caller
// through it and leaked the socket into the door): a live standard input wins. What was
// done is logged with the file's name.
void PlugCallerSocket(const char* file, int32_t handle);

// When the file of this name was last written, in seconds on a scale that only orders
// and subtracts (DOS's two-second steps); false when it cannot be found.
bool DropFileWritten(const ShortString& name, int64_t& seconds);
// Files written within this many seconds of each other were written by one call.
constexpr int64_t WrittenTogetherSeconds = 60;

// The DORINFO file of the call: with --node=N (N not 1) DORINFO<N>.DEF, else
// DORINFO1.DEF; without --node DORINFO1.DEF unless another DORINFO?.DEF is newer (a
// node folder that keeps every file a BBS ever wrote there; the choice is logged), or
// when DORINFO1.DEF is missing the only DORINFO?.DEF of the drop folder. `name` is the file to read
// (as the folder holds it when it was searched for); `seen` lists the DORINFO?.DEF
// files of the folder when it was searched.
enum class DorinfoSearch { Found, None, Several };
DorinfoSearch FindDorinfo(ShortString& name, ShortString& seen);
