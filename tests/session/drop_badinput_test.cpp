// Whatever a drop file holds, a reader ends: it returns or reports, and the door
// halts with exit code 0; nothing crashes or hangs.
#include <gtest/gtest.h>
#include <cstdint>
#include "tests/session/DropBench.h"

namespace {

std::string Junk(size_t size, uint32_t seed, bool printable) {
    std::string out(size, 0);
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t b = static_cast<uint8_t>(seed >> 24);
        if (printable) b = (b % 16 == 0) ? '\n' : static_cast<uint8_t>('0' + b % 64);
        c = static_cast<char>(b);
    }
    return out;
}

TEST(DropFileBadInput, EveryReaderEnds) {
    const size_t big = 10u << 20;
    struct Contents {
        const char* Name;
        std::string Bytes;
    } contents[] = {
        {"binary junk", Junk(64 << 10, 7, false)},
        {"10 MB of short lines", Junk(big, 11, true)},
        {"one endless line", std::string(big, 'A')},
        {"one endless number", std::string(big, '9')},
        {"NUL bytes", std::string(1 << 20, '\0')},
        {"blanks only", std::string(1 << 20, ' ')},
    };
    struct Family {
        const char* Type;
        const char* FileName;
    } families[] = {{"GAP", "DOOR.SYS"},   {"RBBS", "DORINFO1.DEF"}, {"WC", "CALLINFO.BBS"}, {"SF", "SFDOORS.DAT"},
                    {"PCB", "PCBOARD.SYS"}, {"WWIV", "CHAIN.TXT"},    {"TRIBBS", "TRIBBS.SYS"}};
    for (const Contents& c : contents) {
        ScratchFolder work;
        work.Write("node1/USERS", c.Bytes);
        for (const Family& f : families) work.Write(std::string("node1/") + f.FileName, c.Bytes);
        for (const Family& f : families) {
            work.Write("KALMO1.CFG", Configuration(f.Type, "node1"));
            DropRun run = ReadDrop(work.Path);
            SCOPED_TRACE(std::string(f.FileName) + " of " + c.Name);
            EXPECT_FALSE(run.Result.TimedOut);
            EXPECT_EQ(run.Result.Signal, 0);
            EXPECT_EQ(run.Result.ExitCode, 0);
            if (!run.Returned) {
                EXPECT_TRUE(run.Message().starts_with("\xFE ERROR")) << run.Message();
            }
        }
    }
}

}  // namespace
