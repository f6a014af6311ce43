// The caller's character set chosen per call (charset=auto), the real KALMO over a
// socket pair: a terminal that answers the cursor position reports as a UTF-8 one gets
// the banner's box characters in UTF-8, one that answers as an 8-bit terminal gets
// CP437, one that never answers gets CP437 within half a second with what it typed
// meanwhile kept; the answers never reach the door as keys; a BBSDEV.DRP's encoding
// decides without asking.
#include <gtest/gtest.h>

#include "tests/e2e/link_door.h"

namespace {

using link_e2e::Clock;
using link_e2e::Door;
using link_e2e::Question;

const std::string Ask = "\x1B[6n";
const std::string Probe = "\xC3\xA9\x1B[6n";     // one two-byte UTF-8 character, then the second report
const std::string BoxUtf8 = "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80";   // the banner's rule
const std::string BoxCp437 = "\xC4\xC4\xC4\xC4";

// The screen of the day as each caller gets it: its 0xFF (a no-break space) in UTF-8.
const std::string ScreenUtf8 = "\x1B[1;33mSCREEN \xC2\xA0 ONE";

// A terminal answering the two reports: where the cursor was, and where one character put it.
void Answers(Door& door, unsigned columnsMoved) {
    ASSERT_TRUE(door.Until(Ask)) << door.received;
    door.Send("\x1B[3;7R");
    ASSERT_TRUE(door.Until(Probe)) << door.received;
    door.Send("\x1B[3;" + std::to_string(7 + columnsMoved) + "R");
}

// The terminal's answers decide: one column moved is UTF-8, two are an 8-bit terminal.
TEST(CallerCharset, TheTerminalsAnswersDecide) {
    struct Case {
        unsigned Moved;
        const char* Erase;      // the cells the character took, blanked, the cursor put back
        bool Utf8;
        const char* Log;
    } cases[] = {
        {1, "\x1B[3;7H \x1B[3;7H", true, "COM1 speaks UTF-8 to the caller: its terminal moved 1 column"},
        {2, "\x1B[3;7H  \x1B[3;7H", false, "COM1 speaks CP437 to the caller: its terminal moved 2 columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Moved);
        Door door;
        door.captureLog = true;
        ASSERT_TRUE(door.SpawnOnSocketPair(",charset=auto"));
        Answers(door, c.Moved);
        ASSERT_TRUE(door.Until(Question)) << door.received;
        size_t erased = door.received.find(c.Erase);
        ASSERT_NE(erased, std::string::npos) << door.received;
        EXPECT_NE(door.received.find(c.Utf8 ? BoxUtf8 : BoxCp437, erased), std::string::npos) << door.received;
        EXPECT_EQ(door.received.find(c.Utf8 ? BoxCp437 : "\xE2\x94\x80"), std::string::npos);
        door.Converse(c.Utf8 ? ScreenUtf8 : "\x1B[1;33mSCREEN \xFF ONE");   // Y: the answers were no keys
        EXPECT_NE(door.Log().find(c.Log), std::string::npos) << door.Log();
    }
}

// Nothing answers in time: CP437 after half a second, the key typed meanwhile is the
// answer to the question, and the report that comes late is still no key.
TEST(CallerCharset, SilentTerminalGetsCp437AndKeepsItsKey) {
    Door door;
    door.captureLog = true;
    ASSERT_TRUE(door.SpawnOnSocketPair(",charset=auto"));
    ASSERT_TRUE(door.Until(Ask)) << door.received;
    auto asked = Clock::now();
    door.Send("Y");
    ASSERT_TRUE(door.Until(Question)) << door.received;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
    EXPECT_GE(waited, 400) << "the door waited for the answer";
    EXPECT_LT(waited, 3000) << "half a second, not more (3 s allows a loaded machine)";
    EXPECT_EQ(door.received.find(Probe), std::string::npos) << "no character written without a first answer";
    EXPECT_NE(door.received.find(BoxCp437), std::string::npos) << door.received;
    door.Send("\r");   // Enter after the Y typed ahead
    ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
    // The answer that comes late is no key: the door still waits for one.
    door.Send("\x1B[3;7R");
    usleep(600000);
    int status = 0;
    EXPECT_EQ(waitpid(door.pid, &status, WNOHANG), 0) << "the late answer ended the wait for a key";
    door.Send("k");
    EXPECT_EQ(door.Exit(), 0);
    EXPECT_NE(door.Log().find("COM1 speaks CP437 to the caller: its terminal did not answer"), std::string::npos)
        << door.Log();
}

// A key typed between the two answers, and an answer split across writes, stay what
// they are: the key reaches the door, the answer does not.
TEST(CallerCharset, KeysBetweenSplitAnswersAreKept) {
    Door door;
    ASSERT_TRUE(door.SpawnOnSocketPair(",charset=auto"));
    ASSERT_TRUE(door.Until(Ask)) << door.received;
    door.Send("\x1B[3;");
    usleep(50000);
    door.Send("7R");
    ASSERT_TRUE(door.Until(Probe)) << door.received;
    door.Send("y\x1B[3;8R");
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_NE(door.received.find(BoxUtf8), std::string::npos) << door.received;
    door.Send("\r");
    ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
    door.Send("k");
    EXPECT_EQ(door.Exit(), 0);
}

std::string Bbsdev(const std::string& comm, const std::string& handle, const std::string& encoding) {
    return "1.0\r\n" + comm + "\r\n" + handle + "\r\nExample User\r\nkey-1\r\n80\r\n25\r\nY\r\nN\r\n\r\n\r\n" +
           encoding + "\r\nen-US\r\nENiGMA 1/2 0.3\r\nExample Board\r\nExample Sysop\r\n90\r\n1\r\nN\r\n";
}

// What BBSDEV.DRP says of the caller's terminal decides: no report is asked for.
TEST(CallerCharset, BbsdevDrpEncodingDecidesWithoutAsking) {
    struct Case {
        const char* Name;
        const char* Encoding;
        bool Utf8;
    } cases[] = {{"UTF-8", "UTF-8", true}, {"IBM437", "IBM437", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Door door;
        door.captureLog = true;
        door.folder.Write("KALMO1.CFG", "BBSDEV\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
        door.folder.Write("BBS/BBSDEV.DRP", Bbsdev("stdio", "", c.Encoding));
        ASSERT_TRUE(door.SpawnOnSocketPair(",charset=auto"));
        ASSERT_TRUE(door.Until(Question)) << door.received;
        EXPECT_EQ(door.received.find(Ask), std::string::npos) << door.received;
        EXPECT_NE(door.received.find(c.Utf8 ? BoxUtf8 : BoxCp437), std::string::npos) << door.received;
        if (c.Utf8)
            door.Converse(ScreenUtf8);
        else
            door.Converse();
        EXPECT_NE(door.Log().find(std::string("COM1 speaks ") + (c.Utf8 ? "UTF-8" : "CP437") +
                                  " to the caller: the drop file names the encoding '" + c.Encoding + "'"),
                  std::string::npos)
            << door.Log();
    }
}

// A BBSDEV.DRP socket handle with no --com1: COM1 is that socket, in the file's encoding.
TEST(CallerCharset, BbsdevDrpSocketHandleSpeaksItsEncoding) {
    Door door;
    door.NoCom1 = true;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door.folder.Write("KALMO1.CFG", "BBSDEV\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n");
    door.folder.Write("BBS/bbsdev.drp", Bbsdev("socket", std::to_string(pair[1]), "UTF-8"));
    door.Spawn("", pair[1]);
    close(pair[1]);
    door.caller = pair[0];
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_EQ(door.received.find(Ask), std::string::npos) << door.received;
    EXPECT_NE(door.received.find(BoxUtf8), std::string::npos) << door.received;
    door.Converse(ScreenUtf8);
}

// Without charset=auto nothing is asked: CP437 as always, and utf8 stays UTF-8.
TEST(CallerCharset, NamedCharsetsAskNothing) {
    for (const char* option : {"", ",cp437", ",utf8"}) {
        SCOPED_TRACE(option);
        Door door;
        ASSERT_TRUE(door.SpawnOnSocketPair(option));
        ASSERT_TRUE(door.Until(Question)) << door.received;
        EXPECT_EQ(door.received.find(Ask), std::string::npos);
        bool utf8 = std::string(option) == ",utf8";
        EXPECT_NE(door.received.find(utf8 ? BoxUtf8 : BoxCp437), std::string::npos) << door.received;
        if (utf8)
            door.Converse(ScreenUtf8);
        else
            door.Converse();
    }
}

}  // namespace
