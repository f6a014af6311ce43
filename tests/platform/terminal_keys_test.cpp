#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/host/terminal/KeyDecoder.h"

namespace {

using Keys = std::vector<std::pair<int, int>>;   // (character, scan)

void Collect(void* context, KeyStroke key) {
    static_cast<Keys*>(context)->emplace_back(key.Char, key.Scan);
}

// Feeds the bytes; pause: a lone-ESC pause follows them.
Keys Decode(const std::string& bytes, bool pause = false, bool utf8 = true) {
    KeyDecoder decoder;
    decoder.Utf8 = utf8;
    Keys keys;
    for (char c : bytes) KeyDecoderFeed(decoder, static_cast<uint8_t>(c), Collect, &keys);
    if (pause) KeyDecoderTimeout(decoder, Collect, &keys);
    EXPECT_FALSE(KeyDecoderWaiting(decoder)) << "bytes still held after " << testing::PrintToString(bytes);
    return keys;
}

Keys Ext(int scan) { return {{0, scan}}; }

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
    struct Case { const char* name; std::string bytes; Keys keys; } cases[] = {
        {"letter", "a", {{'a', 0x1E}}},
        {"shifted digit", "!", {{'!', 0x02}}},
        {"Enter as CR", "\r", {{13, 0x1C}}},
        {"Enter as LF", "\n", {{13, 0x1C}}},
        {"CR LF is one Enter", "\r\n", {{13, 0x1C}}},
        {"two Enters", "\r\r", {{13, 0x1C}, {13, 0x1C}}},
        {"Backspace as DEL", "\x7f", {{8, 0x0E}}},
        {"Backspace as ^H", "\b", {{8, 0x0E}}},
        {"Tab", "\t", {{9, 0x0F}}},
        {"Ctrl-C", "\x03", {{3, 0x2E}}},
        {"F1 xterm", "\x1BOP", Ext(0x3B)},
        {"F4 xterm", "\x1BOS", Ext(0x3E)},
        {"F1 vt220", "\x1B[11~", Ext(0x3B)},
        {"F5", "\x1B[15~", Ext(0x3F)},
        {"F6", "\x1B[17~", Ext(0x40)},
        {"F9", "\x1B[20~", Ext(0x43)},
        {"F10", "\x1B[21~", Ext(0x44)},
        {"F1 linux console", "\x1B[[A", Ext(0x3B)},
        {"F5 linux console", "\x1B[[E", Ext(0x3F)},
        {"Shift-F1", "\x1B[1;2P", Ext(0x54)},
        {"Alt-F10", "\x1B[21;3~", Ext(0x71)},
        // The function keys' rows, each modifier: F1 and F10, then F11 and F12 apart.
        {"Ctrl-F1", "\x1B[1;5P", Ext(0x5E)},
        {"Ctrl-F10", "\x1B[21;5~", Ext(0x67)},
        {"Alt-F1", "\x1B[1;3P", Ext(0x68)},
        {"Shift-F10", "\x1B[21;2~", Ext(0x5D)},
        {"F11", "\x1B[23~", Ext(0x85)},
        {"F12", "\x1B[24~", Ext(0x86)},
        {"Shift-F11", "\x1B[23;2~", Ext(0x87)},
        {"Ctrl-F11", "\x1B[23;5~", Ext(0x89)},
        {"Ctrl-F12", "\x1B[24;5~", Ext(0x8A)},
        {"Alt-F12", "\x1B[24;3~", Ext(0x8C)},
        {"Home xterm", "\x1B[H", Ext(0x47)},
        {"Home vt220", "\x1B[1~", Ext(0x47)},
        {"Home rxvt", "\x1B[7~", Ext(0x47)},
        {"Home application mode", "\x1BOH", Ext(0x47)},
        {"End xterm", "\x1B[F", Ext(0x4F)},
        {"End vt220", "\x1B[4~", Ext(0x4F)},
        {"PgUp", "\x1B[5~", Ext(0x49)},
        {"PgDn", "\x1B[6~", Ext(0x51)},
        {"Insert", "\x1B[2~", Ext(0x52)},
        {"Delete", "\x1B[3~", Ext(0x53)},
        {"Up", "\x1B[A", Ext(0x48)},
        {"Down application mode", "\x1BOB", Ext(0x50)},
        {"Left", "\x1B[D", Ext(0x4B)},
        {"Right", "\x1B[C", Ext(0x4D)},
        {"Ctrl-Left", "\x1B[1;5D", Ext(0x73)},
        {"Shift-Up is Up", "\x1B[1;2A", Ext(0x48)},
        {"Alt-D by ESC prefix", "\x1B" "d", Ext(0x20)},
        {"Alt-Shift-D", "\x1B" "D", Ext(0x20)},
        {"Alt-Q", "\x1Bq", Ext(0x10)},
        {"Alt-M", "\x1Bm", Ext(0x32)},
        {"Alt-1", "\x1B" "1", Ext(0x78)},
        {"ESC then Up", "\x1B\x1B[A", {{27, 0x01}, {0, 0x48}}},
        {"ESC then Enter", "\x1B\r", {{27, 0x01}, {13, 0x1C}}},
        {"keys after a sequence", "\x1B[Ax", {{0, 0x48}, {'x', 0x2D}}},
        {"unknown sequence is dropped", "\x1B[99~z", {{'z', 0x2C}}},
        {"sequence cut by a key", "\x1B[1\r", {{13, 0x1C}}},
        {"overlong sequence is dropped", "\x1B[11111111111111111111~", {}},
        {"UTF-8 e acute", "\xC3\xA9", {{0x82, 0}}},
        {"UTF-8 full block", "\xE2\x96\x88", {{0xDB, 0}}},
        {"UTF-8 without a CP437 form", "\xE2\x82\xAC", {}},
        {"cut UTF-8 then a letter", "\xC3" "a", {{'a', 0x1E}}},
        {"stray continuation byte", "\x80" "b", {{'b', 0x30}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, PauseSettlesWhatIsHeld) {
    // early: how many of the keys come before the pause
    struct Case { const char* name; std::string bytes; Keys keys; size_t early; } cases[] = {
        {"lone ESC", "\x1B", {{27, 0x01}}, 0},
        {"ESC pressed twice", "\x1B\x1B", {{27, 0x01}, {27, 0x01}}, 1},
        {"ESC [ is Alt-[", "\x1B[", Ext(0x1A), 0},
        {"ESC O is Alt-O", "\x1BO", Ext(0x18), 0},
        {"cut sequence is dropped", "\x1B[1;", {}, 0},
        {"cut UTF-8 is dropped", "\xE2\x96", {}, 0},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder;
        Keys keys;
        for (char b : c.bytes) KeyDecoderFeed(decoder, static_cast<uint8_t>(b), Collect, &keys);
        EXPECT_EQ(keys.size(), c.early) << c.name << ": keys before the pause";
        EXPECT_TRUE(KeyDecoderWaiting(decoder)) << c.name;
        EXPECT_EQ(Decode(c.bytes, true), c.keys) << c.name;
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
    KeyDecoder decoder;
    Keys keys;
    for (char b : std::string("\x1B[2")) KeyDecoderFeed(decoder, static_cast<uint8_t>(b), Collect, &keys);
    EXPECT_TRUE(KeyDecoderWaiting(decoder));
    for (char b : std::string("1~")) KeyDecoderFeed(decoder, static_cast<uint8_t>(b), Collect, &keys);
    EXPECT_EQ(keys, Ext(0x44));
}

TEST(KeyDecoder, MetaBitIsAltWhenNotUtf8) {
    EXPECT_EQ(Decode("\xE4", false, false), Ext(0x20));            // Meta-d
    EXPECT_EQ(Decode("\xC3\xA9", false, true), (Keys{{0x82, 0}}));  // the same byte in UTF-8 is text
}

}  // namespace
