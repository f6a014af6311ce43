#pragma once
// Text files read the way the Pascal runtime read them, with buffered reads
// (files of any size, never read whole into memory).
//
// A line ends at CR, and a LF right after that CR belongs to the line end. A lone
// LF also ends a line: Linux editors and BBSes write LF-only files. Ctrl-Z (26)
// or the physical end ends the text; reading at the end yields an empty line.
// The first error sticks: later operations do nothing, and the caller tests it
// once, after closing.
#include <cstdint>
#include "runtime/ShortString.h"

struct TextFile {
    int16_t Handle = -1;
    uint16_t Error = 0;        // first error: a DOS error code, or 106 for an invalid number
    bool Open = false;
    bool Ended = false;        // Ctrl-Z or the physical end has been reached
    uint16_t Position = 0;     // next byte in Buffer
    uint16_t Count = 0;        // bytes in Buffer
    uint8_t Buffer[4096];
};

// Opens a file for reading. Returns the DOS error code (0 on success), also kept in Error.
uint16_t TextOpen(TextFile& file, const ShortString& name);
// Reads one line, cut at 255 characters (the rest of the line is skipped).
void TextReadLine(TextFile& file, ShortString& line);
// Skips the rest of the current line.
void TextSkipLine(TextFile& file);
// Reads a number: skips every byte <= 32 (across lines), takes the run of bytes > 32
// as a signed 32-bit integer ("$" for hexadecimal), then skips the rest of that line.
// At the end of the text: 0 and no error. Not a valid integer: error 106, value 0.
void TextReadNumber(TextFile& file, int32_t& value);
// Reads a number's text the way TextReadNumber finds it, without converting it: skips
// every byte <= 32 (across lines), takes the run of bytes > 32 (cut at 255), then skips
// the rest of that line. At the end of the text: empty.
void TextReadWord(TextFile& file, ShortString& word);
// True at Ctrl-Z or the physical end (the next read would find nothing).
bool TextEnd(TextFile& file);
// Closes the file and returns the first error of its life (0 when none).
uint16_t TextClose(TextFile& file);
