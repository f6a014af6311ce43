// The console socket's framing: whole messages whatever the reads' boundaries, and a
// malformed stream is told at its first bad header.
#include <gtest/gtest.h>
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

}  // namespace
