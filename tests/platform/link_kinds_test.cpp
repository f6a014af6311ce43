// What each kind of link is: which callers count as gone when their line takes nothing
// for a byte's whole send budget (a serial device keeps the UART driver's rule, byte by
// byte), which read modem lines, which speak telnet unless told not to.
#include <gtest/gtest.h>

#include "platform/host/link/HostLink.h"

namespace {

TEST(LinkKinds, EachKindsRules) {
    struct {
        LinkKind kind;
        const char* name;
        bool stallEndsCall, modemLines, telnet;
    } rows[] = {
        {LinkKind::Stdio, "stdio", true, false, false},    {LinkKind::Fd, "fd:", true, false, false},
        {LinkKind::Connect, "connect:", true, false, false}, {LinkKind::Unix, "unix:", true, false, false},
        {LinkKind::Listen, "listen:", true, false, true},  {LinkKind::Device, "a device", false, true, false},
    };
    for (auto r : rows) {
        const LinkKindTraits& traits = KindTraits(r.kind);
        EXPECT_EQ(traits.StallEndsCall, r.stallEndsCall) << r.name;
        EXPECT_EQ(traits.HasModemLines, r.modemLines) << r.name;
        EXPECT_EQ(traits.TelnetByDefault, r.telnet) << r.name;
    }
}

}  // namespace
