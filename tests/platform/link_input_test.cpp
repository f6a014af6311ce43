// What a network or device link makes of the bytes it read before the UART gets them:
// a terminal's Enter as one CR, UTF-8 as code page 437, and never a byte lost to a full
// buffer when a read takes no more than the link says it has room for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/link/HostLink.h"

namespace {

// A link with buffers of its own, as each port's link has.
struct BufferedLink {
    LinkBuffers buffers;
    HostLink link;
    BufferedLink() { LinkUseBuffers(link, buffers); }
};

// The kind a --comN= text names.
LinkKind KindOf(const char* option) {
    HostLink link;
    char error[128];
    EXPECT_TRUE(ParseLinkOption(link, option, error, sizeof error)) << option << ": " << error;
    return link.Kind;
}

std::string Decoded(const std::string& bytes, bool utf8, LinkKind kind = LinkKind::Fd) {
    BufferedLink buffered;
    HostLink& link = buffered.link;
    link.Kind = kind;
    link.Utf8 = utf8;
    LinkDeliverInput(link, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t out[64];
    size_t n = LinkTakeInput(link, out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
}

TEST(LinkInput, EnterAndUtf8AreDecoded) {
    struct Case {
        const char* name;
        std::string in;
        bool utf8;
        LinkKind kind;
        std::string out;
    } cases[] = {
        {"CR LF is one CR", "a\r\nb", false, LinkKind::Fd, "a\rb"},
        {"CR NUL is one CR", std::string("a\r\0b", 4), false, LinkKind::Stdio, "a\rb"},
        {"two Enters", "\r\n\r\n", false, LinkKind::Connect, "\r\r"},
        {"a CR, then CR LF", "\r\r\n", false, LinkKind::Fd, "\r\r"},
        {"a lone LF stays", "\n", false, LinkKind::Fd, "\n"},
        {"a device's CR LF stays", "\r\n", false, KindOf("/dev/ttyS0"), "\r\n"},
        {"8-bit bytes pass without utf8", "\xC3\xA9\xFF", false, LinkKind::Fd, "\xC3\xA9\xFF"},
        {"two-byte sequence", "\xC3\xA9", true, LinkKind::Fd, "\x82"},
        {"three-byte sequence", "\xE2\x94\x80", true, LinkKind::Fd, "\xC4"},
        {"no CP437 glyph", "\xE2\x82\xAC", true, LinkKind::Fd, "?"},
        {"a sequence broken by ASCII", "A\xC3" "B", true, LinkKind::Fd, "A?B"},
        {"a sequence broken by a lead", "\xC3\xC3\xA9", true, LinkKind::Fd, "?\x82"},
        {"bytes that never start one", "\xFF\x80\xC0", true, LinkKind::Fd, "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.in, c.utf8, c.kind), c.out) << c.name;
}

// The cursor position reports the character set probe asked for are taken out of the
// input in the order asked; whatever is not one of them (a key, an ESC sequence of the
// caller's) stays input. Out of the probe a report must come whole in one read.
TEST(LinkInput, AwaitedReportsAreTakenOutOfTheInput) {
    struct Case {
        const char* name;
        unsigned awaited;
        bool probing;
        std::vector<std::string> reads;
        std::string out;
        unsigned answers, row, column;   // reports taken, the last one's position
    } cases[] = {
        {"one report", 1, true, {"\x1B[12;40R"}, "", 1, 12, 40},
        {"keys around it", 1, true, {"a\x1B[1;2Rb"}, "ab", 1, 1, 2},
        {"split between reads while probing", 1, true, {"\x1B[3", ";7", "R"}, "", 1, 3, 7},
        {"two reports, a key between", 2, true, {"\x1B[3;7Ry\x1B[3;8R"}, "y", 2, 3, 8},
        {"no more than awaited", 1, true, {"\x1B[3;7R\x1B[3;8R"}, "\x1B[3;8R", 1, 3, 7},
        {"none awaited", 0, true, {"\x1B[3;7R"}, "\x1B[3;7R", 0, 0, 0},
        {"a cursor key", 1, true, {"\x1B[A\x1B[2;2R"}, "\x1B[A", 1, 2, 2},
        {"no column", 1, true, {"\x1B[12R"}, "\x1B[12R", 0, 0, 0},
        {"an ESC before the report", 1, true, {"\x1B\x1B[5;5R"}, "\x1B", 1, 5, 5},
        {"too many digits", 1, true, {"\x1B[1234567890123;1R"}, "\x1B[1234567890123;1R", 0, 0, 0},
        {"late and whole", 1, false, {"\x1B[4;4R"}, "", 1, 4, 4},
        // A lone ESC key after the probe does not wait for what comes next.
        {"a lone ESC after the probe", 1, false, {"\x1B"}, "\x1B", 0, 0, 0},
    };
    for (const Case& c : cases) {
        BufferedLink buffered;
        HostLink& link = buffered.link;
        link.Kind = LinkKind::Fd;
        link.CprAwaited = c.awaited;
        link.Probing = c.probing;
        for (const std::string& read : c.reads)
            LinkDeliverInput(link, reinterpret_cast<const uint8_t*>(read.data()), read.size());
        uint8_t out[64];
        size_t n = LinkTakeInput(link, out, sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out) << c.name;
        EXPECT_EQ(link.CprAnswers, c.answers) << c.name;
        EXPECT_EQ(link.CprAwaited, c.awaited - c.answers) << c.name;
        if (c.answers) {
            EXPECT_EQ(link.CprRow, c.row) << c.name;
            EXPECT_EQ(link.CprColumn, c.column) << c.name;
        }
    }
}

TEST(LinkInput, CharacterSetOptions) {
    struct Case {
        const char* option;
        bool utf8, automatic;
    } cases[] = {
        {"stdio", false, false},           {"stdio,cp437", false, false},     {"stdio,utf8", true, false},
        {"fd:3,charset=auto", false, true}, {"stdio,charset=auto,utf8", true, false},
        {"stdio,charset=utf8", true, false}, {"stdio,utf8,charset=cp437", false, false},
    };
    for (const Case& c : cases) {
        HostLink link;
        char error[128];
        ASSERT_TRUE(ParseLinkOption(link, c.option, error, sizeof error)) << c.option << ": " << error;
        EXPECT_EQ(link.Utf8, c.utf8) << c.option;
        EXPECT_EQ(link.CharsetAuto, c.automatic) << c.option;
    }
    HostLink link;
    char error[128] = {};
    EXPECT_FALSE(ParseLinkOption(link, "stdio,charset=latin1", error, sizeof error));
    EXPECT_NE(std::string(error).find("charset=latin1"), std::string::npos) << error;
}

// The Enter that picked the door on a BBS's menu, when it is all that waited at the
// start, is dropped (with the rest of it, should that come late); anything else that
// waited, or came with it, reaches the door as typed.
TEST(LinkInput, TheMenusEnterWaitingAtTheStartIsNoAnswer) {
    struct Case {
        const char* name;
        size_t waiting;                 // bytes waiting when the link opened
        std::string first, later;       // the first read, and one after it
        std::string out;
    } cases[] = {
        {"CR", 1, "\r", "Y\r", "Y\r"},
        {"LF (a cooked pty's Enter)", 1, "\n", "Y\r", "Y\r"},
        {"CR LF", 2, "\r\n", "Y\r", "Y\r"},
        {"CR NUL", 2, std::string("\r\0", 2), "Y\r", "Y\r"},
        {"CR, its LF late", 1, "\r", "\nY\r", "Y\r"},
        {"nothing waited", 0, "\r", "", "\r"},
        {"the Enter and more waited", 3, "\rY\r", "", "\rY\r"},
        {"a key typed after the Enter came along", 1, "\rN", "", "\rN"},
        {"an answer waited", 2, "Y\r", "", "Y\r"},
        {"two Enters waited", 2, "\r\r", "", "\r\r"},
        {"the second read's Enter is an answer", 1, "\r", "\r", "\r"},
    };
    for (const Case& c : cases) {
        BufferedLink buffered;
        HostLink& link = buffered.link;
        link.Kind = LinkKind::Stdio;
        link.StartWaiting = c.waiting;
        std::string first = c.first, later = c.later;
        LinkReceived(link, reinterpret_cast<uint8_t*>(first.data()), first.size());
        if (!later.empty()) LinkReceived(link, reinterpret_cast<uint8_t*>(later.data()), later.size());
        uint8_t out[64];
        size_t n = LinkTakeInput(link, out, sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out) << c.name;
    }
}

// unix:PATH names a Unix stream socket to connect to; its path must fit a socket address.
TEST(LinkInput, UnixSocketPaths) {
    EXPECT_EQ(KindOf("unix:/run/wwiv/node1.sock"), LinkKind::Unix);
    EXPECT_EQ(KindOf("unix:relative.sock,telnet"), LinkKind::Unix);
    for (std::string bad : {std::string("unix:"), "unix:/" + std::string(120, 'x')}) {
        HostLink link;
        char error[160] = {};
        EXPECT_FALSE(ParseLinkOption(link, bad.c_str(), error, sizeof error)) << bad;
        EXPECT_NE(std::string(error).find("unix:PATH"), std::string::npos) << error;
    }
    HostLink link;
    char error[128];
    ASSERT_TRUE(ParseLinkOption(link, "unix:/tmp/a.sock", error, sizeof error));
    EXPECT_FALSE(link.Telnet);
    ASSERT_TRUE(ParseLinkOption(link, "unix:/tmp/a.sock,telnet", error, sizeof error));
    EXPECT_TRUE(link.Telnet);
}

// The buffer nearly full with nobody taking from it and a UTF-8 sequence left open by
// the last read: a read of as many bytes as the link has room for loses none of them.
TEST(LinkInput, AReadOfTheRoomLeftLosesNoByte) {
    for (bool open : {false, true}) {
        BufferedLink buffered;
        HostLink& link = buffered.link;
        link.Kind = LinkKind::Fd;
        link.Utf8 = true;
        link.InEnd = LinkInRoom - 5;
        if (open) LinkDeliverInput(link, reinterpret_cast<const uint8_t*>("\xC3"), 1);
        size_t room = LinkInputRoom(link);
        std::string read(room, 'A');
        size_t before = link.InEnd;
        LinkDeliverInput(link, reinterpret_cast<const uint8_t*>(read.data()), read.size());
        size_t expected = room + (open ? 1 : 0);   // the broken sequence's '?'
        EXPECT_EQ(link.InEnd - before, expected) << (open ? "with" : "without") << " an open sequence";
        EXPECT_EQ(link.In[link.InEnd - 1], 'A');
        EXPECT_GT(room, 0u);
    }
}

}  // namespace
