// The console socket's framing: whole messages whatever the reads' boundaries, and a
// malformed stream is told at its first bad header.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "platform/host/console/ConsoleProtocol.h"

namespace {

struct Got {
    std::vector<std::string> messages;   // type byte, then the payload
};

bool Collect(void* context, uint8_t type, const uint8_t* payload, unsigned length) {
    static_cast<Got*>(context)->messages.push_back(std::string(1, char(type)) +
                                                   std::string(reinterpret_cast<const char*>(payload), length));
    return true;
}

std::string Message(char type, const std::string& payload) {
    return std::string(1, type) + char(payload.size() & 0xFF) + char(payload.size() >> 8) + payload;
}

TEST(ConsoleProtocol, MessagesComeWholeWhateverTheChunks) {
    std::string stream = Message('K', "\x1b\x01" "a\x1e") + Message('Z', std::string("\x19\0\x50\0", 4)) +
                         Message('I', "") + Message('I', std::string(8192, 'x'));
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096), stream.size()}) {
        SCOPED_TRACE(chunk);
        static console::Reader reader;
        reader.Length = 0;
        Got got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            size_t n = std::min(chunk, stream.size() - at);
            ASSERT_TRUE(console::Feed(reader, reinterpret_cast<const uint8_t*>(stream.data() + at), unsigned(n),
                                      false, Collect, &got));
        }
        ASSERT_EQ(got.messages.size(), 4u);
        EXPECT_EQ(got.messages[0], "K\x1b\x01" "a\x1e");
        EXPECT_EQ(got.messages[1], std::string("Z\x19\0\x50\0", 5));
        EXPECT_EQ(got.messages[2], "I");
        EXPECT_EQ(got.messages[3].size(), 8193u);
    }
}

TEST(ConsoleProtocol, AMalformedHeaderEndsTheStream) {
    struct Case {
        const char* what;
        std::string bytes;
        bool fromDoor;
    };
    const Case cases[] = {
        {"unknown type", Message('?', "x"), false},
        {"a door's message sent to the door", Message('S', "0000"), false},
        {"a console's message sent to the console", Message('K', "ab"), true},
        {"payload over the limit", std::string("K\x01\x20", 3), false},
        {"text, not a message", "GET / HTTP/1.0\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static console::Reader reader;
        reader.Length = 0;
        Got got;
        EXPECT_FALSE(console::Feed(reader, reinterpret_cast<const uint8_t*>(c.bytes.data()), unsigned(c.bytes.size()),
                                   c.fromDoor, Collect, &got));
        EXPECT_TRUE(got.messages.empty());
    }
}

// Every type's payload has the lengths it can have; any other closes the stream at the
// header, before a byte of the payload is taken.
TEST(ConsoleProtocol, EveryTypesPayloadLengthIsChecked) {
    struct Case {
        char type;
        bool fromDoor;
        unsigned good, bad;
    };
    const Case cases[] = {
        {'A', false, 7, 5},      {'A', false, 7, 65},   {'Q', false, 6, 0},      {'K', false, 4, 3},
        {'I', false, 0, 8193},   {'Z', false, 4, 3},    {'Z', false, 4, 5},      {'W', true, 1, 0},
        {'W', true, 31, 32},     {'R', true, 80, 513},  {'N', true, 20, 513},    {'S', true, 4, 3},
        {'B', true, 0, 1},       {'P', true, 0, 1},     {'O', true, 100, 8193},  {'E', true, 0, 1},
        {'T', true, 0, 1},       {'X', true, 1, 0},     {'X', true, 1, 32},
    };
    for (const Case& c : cases) {
        for (bool good : {true, false}) {
            unsigned length = good ? c.good : c.bad;
            SCOPED_TRACE(std::string(1, c.type) + " of " + std::to_string(length));
            std::string bytes = std::string(1, c.type) + char(length & 0xFF) + char(length >> 8);
            static console::Reader reader;
            reader.Length = 0;
            Got got;
            // The header alone: a bad length is told before the payload comes.
            bool ok = console::Feed(reader, reinterpret_cast<const uint8_t*>(bytes.data()), 3, c.fromDoor, Collect, &got);
            EXPECT_EQ(ok, good);
        }
    }
}

TEST(ConsoleProtocol, AGreetingOfAnotherVersionIsToldApart) {
    const uint8_t ours[] = {'K', 'A', 'L', 'M', 'O', console::Version, 0};
    const uint8_t newer[] = {'K', 'A', 'L', 'M', 'O', 9, 0, 0, 0};
    const uint8_t noise[] = {'H', 'E', 'L', 'L', 'O', 9};
    EXPECT_EQ(console::OtherVersion(ours, sizeof ours), 0u);
    EXPECT_EQ(console::OtherVersion(newer, sizeof newer), 9u);
    EXPECT_EQ(console::OtherVersion(noise, sizeof noise), 0u);
    EXPECT_EQ(console::OtherVersion(newer, 5), 0u);
    EXPECT_FALSE(console::GreetingValid(newer, 7, 1));
}

// A screen update's runs: one that ends on the last cell fits; one past it, or a
// payload that ends inside a run, is malformed and writes nothing past the screen.
TEST(ConsoleProtocol, ScreenRunsEndAtTheLastCell) {
    auto update = [](unsigned start, unsigned count, unsigned cellBytes) {
        std::string payload("\x02\x05\x06\x00", 4);
        payload += char(start & 0xFF);
        payload += char(start >> 8);
        payload += char(count & 0xFF);
        payload += char(count >> 8);
        payload += std::string(cellBytes, 'x');
        return payload;
    };
    struct Case {
        const char* what;
        std::string payload;
        bool ok;
    } cases[] = {
        {"the whole screen", update(0, 2000, 4000), true},
        {"a run ending at cell 2000", update(1990, 10, 20), true},
        {"a run ending at cell 2001", update(1991, 10, 20), false},
        {"a run starting past the end", update(2001, 0, 0), false},
        {"a count that wraps", update(1, 65535, 0), false},
        {"one byte short", update(1990, 10, 19), false},
        {"a header cut short", std::string("\x02\x05\x06\x00\x00\x00", 6), false},
        {"no runs", std::string("\x02\x05\x06\x00", 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Guarded {
            console::ScreenState screen;
            uint8_t after[16];
        };
        static Guarded g;
        std::memset(g.after, 0xAA, sizeof g.after);
        bool ok = console::DecodeScreen(reinterpret_cast<const uint8_t*>(c.payload.data()), unsigned(c.payload.size()),
                                        g.screen);
        EXPECT_EQ(ok, c.ok);
        for (uint8_t b : g.after) EXPECT_EQ(b, 0xAA);
        if (ok) {
            EXPECT_TRUE(g.screen.CursorOn);
            EXPECT_EQ(g.screen.Column, 5);
            EXPECT_EQ(g.screen.Row, 6);
        }
    }
}

}  // namespace
