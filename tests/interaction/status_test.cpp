// The sysop's status bar: where each field stands in both variants, that the bar
// never spills into the work area, and what the drawing gives back afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/interaction/StatusLine.h"
#include "kit/link/LocalConsole.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "tests/support/Ticks.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"

namespace {

// Blanks with the texts at their columns.
std::string Bar(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string row(80, ' ');
    for (const auto& [column, text] : fields) row.replace(column - 1, text.size(), text);
    return row;
}

// A session that started `minutesAgo` minutes before the bench's 12:00, the door's
// window, the cursor at (5, 7) in colour 0x1E; then `body`.
BenchResult Draw(const std::function<void()>& body, int minutesAgo = 0) {
    BenchSetup setup;
    return RunOnBench(setup, [=] {
        ConsoleStart();
        Session.UserName = "JOHN SMITH";
        Session.SecurityLevel = 110;
        int started = 12 * 60 - minutesAgo;   // the bench's clock starts at 12:00:00
        Session.StartTime = {uint16_t(started / 60), uint16_t(started % 60), 0, 0};
        Session.StartTicks = TicksAt(unsigned(started / 60), unsigned(started % 60), 0);
        SetWindow(1, 1, 80, 23);
        CurrentAttribute = 0x1E;
        GotoCursor(5, 7);
        body();
        HostLog(ShortString("cursor ") + NumberToText(WhereX()) + "," + NumberToText(WhereY()) + " attr " +
                NumberToText(CurrentAttribute));
        uint8_t x1, y1, x2, y2;
        GetWindow(x1, y1, x2, y2);
        HostLog(ShortString("window ") + NumberToText(x1) + "," + NumberToText(y1) + "," + NumberToText(x2) + "," +
                NumberToText(y2));
        Halt(0);
    });
}

TEST(DrawStatusLine, NormalVariantColumns) {
    BenchResult r = Draw([] { DrawStatusLine(true); }, 7);
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(24), Bar({{2, "JOHN SMITH "}, {66, "Time On  :   7"}}));
    EXPECT_EQ(r.Row(25), Bar({{2, "Security Level: 110"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"},
                              {66, "Time Left : 53"}}));
    for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(r.Attr(column, 24), 0x70) << column;
        ASSERT_EQ(r.Attr(column, 25), 0x70) << column;
    }
    // Given back: the window, the cursor inside it and the colour.
    EXPECT_NE(r.Log.find("cursor 5,7 attr 30\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("window 1,1,80,23\n"), std::string::npos) << r.Log;
}

TEST(DrawStatusLine, LinkTextCentredOnColumn55) {
    struct {
        int32_t rate;
        int column;
        const char* text;
    } cases[] = {{0, 52, "(LOCAL)"}, {2400, 52, "(2400)"}, {38400, 52, "(38400)"}, {115200, 51, "(115200)"}};
    for (auto c : cases) {
        BenchResult r = Draw([=] {
            Session.BaudRate = c.rate;
            DrawStatusLine(true);
        });
        EXPECT_EQ(r.Row(25).substr(c.column - 1, std::string(c.text).size()), c.text) << c.rate;
        EXPECT_EQ(r.Row(25)[c.column - 2], ' ') << c.rate;
    }
}

TEST(DrawStatusLine, HelpVariantAndBackLeaveNoRemains) {
    BenchResult r = Draw([] {
        DrawStatusLine(true);
        StatusHelp = true;
        DrawStatusLine(true);
    });
    EXPECT_EQ(r.Row(24), Bar({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
    EXPECT_EQ(r.Row(25), Bar({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));

    BenchResult back = Draw([] {
        StatusHelp = true;
        DrawStatusLine(true);
        StatusHelp = false;
        DrawStatusLine(true);
    });
    EXPECT_EQ(back.Row(24), Bar({{2, "JOHN SMITH "}, {66, "Time On  :   0"}}));
    EXPECT_EQ(back.Row(25), Bar({{2, "Security Level: 110"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"},
                                 {66, "Time Left : 60"}}));
}

TEST(DrawStatusLine, OverlongFieldsStayInsideTheBar) {
    BenchResult r = Draw([] {
        Session.UserName = ShortString(std::string(200, 'N').c_str());
        Session.TimeLimit = -1200;   // "Time Left" needs five columns
        SetWindow(1, 1, 80, 23);
        GotoCursor(1, 23);
        ConsoleWrite("work area");
        GotoCursor(5, 7);
        DrawStatusLine(true);
    });
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Row(23).substr(0, 9), "work area");
    EXPECT_EQ(r.Row(24), " " + std::string(64, 'N') + "Time On  :   0 ");
    EXPECT_EQ(r.Row(25).substr(60, 20), "   Time Left :-1200 ");   // whole, ending in column 79
    EXPECT_EQ(r.Row(25).substr(1, 19), "Security Level: 110");
}

// Minutes left wider than three columns end in column 79 instead of losing their last
// digits; a refresh after the number narrows leaves nothing of the wider one.
TEST(DrawStatusLine, MinutesLeftAreShownWholeAtAnyWidth) {
    struct Case { int16_t first, then; const char* shown; } cases[] = {
        {60, 60, "      Time Left : 60"},   {999, 999, "      Time Left :999"},
        {1440, 1440, "     Time Left :1440"}, {32767, 32767, "    Time Left :32767"},
        {-32768, -32768, "   Time Left :-32768"}, {32767, 999, "      Time Left :999"},
        {-1200, 5, "      Time Left :  5"},
    };
    for (const Case& c : cases) {
        BenchResult r = Draw([c] {
            Session.TimeLimit = c.first;
            DrawStatusLine(true);
            Session.TimeLimit = c.then;
            DrawStatusLine(false);
        });
        ASSERT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Row(25).substr(59, 21), std::string(c.shown) + " ") << c.first << " then " << c.then;
        EXPECT_EQ(r.Row(25).substr(51, 7), "(LOCAL)");
    }
}

TEST(DrawStatusLine, CursorHiddenWhileDrawingThenTheFirstShapeBack) {
    BenchResult r = Draw([] {
        uint16_t original = BiosGetCursorShape();
        HideCursor();
        HostLog(ShortString("hidden ") + NumberToText(BiosGetCursorShape()));
        DrawStatusLine(true);
        HostLog(ShortString("after ") + NumberToText(BiosGetCursorShape() == original));
        BiosSetCursorShape(0x0007);   // changed behind the bar's back: the first shape still wins
        DrawStatusLine(false);
        HostLog(ShortString("kept ") + NumberToText(BiosGetCursorShape() == original));
    });
    EXPECT_NE(r.Log.find("hidden 8192\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("after 1\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("kept 1\n"), std::string::npos) << r.Log;
}

}  // namespace
