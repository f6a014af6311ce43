// The screen of the day: the number of screens from "kalmo.dat", one of them drawn
// with a Wichmann-Hill generator, and that screen file sent to the caller.
#include "door/ScreenOfTheDay.h"

#include <cmath>

#include "kit/interaction/ShowFile.h"
#include "kit/link/Output.h"
#include "platform/Dos.h"
#include "platform/Host.h"
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "runtime/TextFile.h"

int16_t ScreenCount = 0;
int16_t ScreenNumber = 0;
double SeedX = 0, SeedY = 0, SeedZ = 0;

namespace {

constexpr uint8_t EveryEntry = 0x3F;   // read-only, hidden, system, volume, directory, archive
constexpr uint8_t PlainFiles = 0x23;   // read-only, hidden, archive: no folder, no device or pipe
const char* const ScreenList = "kalmo.dat";

constinit TextFile ListFile{};   // global: the door's memory is fixed at start; {}: no code at start

// The general generator behind WHRandomize: a 32-bit linear congruential generator.
uint32_t RandSeed = 0;
uint32_t NextRandom(uint32_t range) {
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<uint32_t>((uint64_t(RandSeed) * range) >> 32);
}

}  // namespace

bool PathExists(const ShortString& name) { return DosFindFirst(name, EveryEntry) == 0; }

namespace {
// A file to read: a folder, a device or a pipe of that name counts as none.
bool IsPlainFile(const ShortString& name) { return DosFindFirst(name, PlainFiles) == 0; }
}  // namespace

void WHRandomize() {
    // Seeded from the time of day in hundredths of a second, so runs even within
    // one second draw differently.
    DosTime now = DosGetTime();
    RandSeed = ((uint32_t(now.Hour) * 60 + now.Minute) * 60 + now.Second) * 100 + now.Hundredths;
    RandSeed ^= 0x9E3779B9u;
    SeedX = double(NextRandom(32766) + 1);
    SeedY = double(NextRandom(32766) + 1);
    SeedZ = double(NextRandom(32766) + 1);
}

int16_t WHRandom(int16_t n) {
    SeedX = double(int32_t(171.0 * SeedX) % 30269);
    SeedY = double(int32_t(172.0 * SeedY) % 30307);
    SeedZ = double(int32_t(170.0 * SeedZ) % 30323);
    double sum = SeedX / 30269.0 + SeedY / 30307.0 + SeedZ / 30323.0;
    double r = sum - std::trunc(sum);
    return static_cast<int16_t>(static_cast<int32_t>(std::trunc(double(n) * r)) + 1);
}

void ShowScreenOfTheDay() {
    ClearScreen();
    WHRandomize();

    if (!PathExists(ScreenList)) {
        HostLog("\xFE No \"kalmo.dat\" in the door's folder: no screen of the day was shown");
        return;
    }
    if (!IsPlainFile(ScreenList)) {
        HostLog("\xFE \"kalmo.dat\" is not a plain file (a folder or a device): no screen of the day was shown");
        return;
    }
    ShortString first;
    TextOpen(ListFile, ScreenList);
    TextReadLine(ListFile, first);
    if (uint16_t error = TextClose(ListFile)) RunError(error, "reading kalmo.dat");

    // A count beyond the 16 bits is as many screens as they hold; fewer than none is none.
    int32_t count = TextToNumber(first);
    ScreenCount = static_cast<int16_t>(count > INT16_MAX ? INT16_MAX : count < INT16_MIN ? INT16_MIN : count);
    if (ScreenCount < 0) {
        HostLog(ShortString("\xFE \"kalmo.dat\" counts ") + NumberToText(count) +
                " screens: no screen of the day was shown");
        return;
    }
    ScreenNumber = WHRandom(ScreenCount);
    ShortString name = NumberToText(ScreenNumber) + ".ans";
    if (!PathExists(name)) {
        HostLog(ShortString("\xFE No \"") + name + "\" in the door's folder: no screen of the day was shown");
    } else if (!IsPlainFile(name)) {
        HostLog(ShortString("\xFE \"") + name + "\" is not a plain file (a folder or a device): no screen of the day was shown");
    } else {
        ShowFile(name, false);
    }
}
