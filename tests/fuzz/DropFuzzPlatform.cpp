// In-memory DOS files and a recoverable start-up error for the fuzz target.
#include "tests/fuzz/DropFuzzPlatform.h"
#include <strings.h>
#include <cctype>
#include <cstring>
#include "kit/session/Configuration.h"
#include "kit/session/Startup.h"
#include "platform/Dos.h"
#include "platform/Host.h"

FuzzFile FuzzFiles[FuzzMaxFiles];
FuzzFaults FuzzFault;
std::jmp_buf FuzzEscape;
unsigned FuzzOpenHandles = 0;
char FuzzLastError[300];

namespace {
struct Handle {
    FuzzFile* File = nullptr;
    size_t Position = 0;
};
constexpr int FirstHandle = 5;
Handle Handles[8];
unsigned ReadCalls = 0;

Handle* Find(int16_t handle) {
    int slot = handle - FirstHandle;
    if (slot < 0 || slot >= 8 || !Handles[slot].File) return nullptr;
    return &Handles[slot];
}
}  // namespace

void FuzzReset() {
    for (Handle& h : Handles) h = Handle{};
    FuzzOpenHandles = 0;
    ReadCalls = 0;
    FuzzLastError[0] = 0;
}

ShortString UpperCase(const ShortString& text) {
    ShortString out = text;
    for (unsigned i = 0; i < out.Length; ++i)
        if (out.Chars[i] >= 'a' && out.Chars[i] <= 'z') out.Chars[i] = static_cast<uint8_t>(out.Chars[i] - 32);
    return out;
}

void StartupError(const ShortString& text, const ShortString&) {
    std::memcpy(FuzzLastError, text.Chars, text.Length);
    FuzzLastError[text.Length] = 0;
    std::longjmp(FuzzEscape, 1);
}

void HostLog(const ShortString&) {}
int HostNode() { return 0; }
bool HostComLinkNamed(int) { return false; }
bool HostCallerTerminal() { return false; }
bool HostPlugComHandle(int, int32_t) { return false; }
void HostNoteCallerEncoding(const ShortString&, bool) {}
int64_t HostUtcSeconds() { return 1788000000; }   // 2026-08-29, as a BBSDEV.DRP's logoff time might be
bool DosGetEnv(const char*, ShortString& value) {   // BBSDEV_DRP unset: the drop folder is read
    value.Clear();
    return false;
}

namespace {
// The last component of a DOS name, as a C string.
const char* LastComponent(const ShortString& name, char (&text)[256]) {
    std::memcpy(text, name.Chars, name.Length);
    text[name.Length] = 0;
    const char* last = std::strrchr(text, '\\');
    return last ? last + 1 : text;
}

// "?" stands for any one character; the rest is compared ignoring case.
bool Matches(const char* pattern, const char* name) {
    for (; *pattern && *name; ++pattern, ++name)
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    return !*pattern && !*name;
}

char SearchPattern[256];
unsigned SearchNext = 0;

uint16_t FindFrom(DosFound& found) {
    while (SearchNext < FuzzMaxFiles) {
        FuzzFile& file = FuzzFiles[SearchNext++];
        if (file.Name && file.Present && Matches(SearchPattern, file.Name)) {
            found.Name = file.Name;
            found.Attributes = 0x20;
            return 0;
        }
    }
    return DosNoMoreFiles;
}
}  // namespace

uint16_t DosFindFirst(const ShortString& name, uint8_t, DosFound* found) {
    char text[256];
    std::strcpy(SearchPattern, LastComponent(name, text));
    SearchNext = 0;
    DosFound ignored;
    return FindFrom(found ? *found : ignored);
}

uint16_t DosFindNext(DosFound& found) { return FindFrom(found); }

uint16_t DosOpen(const ShortString& name, uint8_t mode, int16_t& handle) {
    handle = -1;
    char text[256];
    std::memcpy(text, name.Chars, name.Length);
    text[name.Length] = 0;
    const char* last = std::strrchr(text, '\\');
    last = last ? last + 1 : text;
    for (FuzzFile& file : FuzzFiles) {
        if (!file.Name || !file.Present || strcasecmp(file.Name, last) != 0) continue;
        if (mode == DosOpenRead && file.ReadOnlyOpenFails) return DosAccessDenied;
        for (int slot = 0; slot < 8; ++slot) {
            if (Handles[slot].File) continue;
            Handles[slot] = Handle{&file, 0};
            handle = static_cast<int16_t>(slot + FirstHandle);
            ++FuzzOpenHandles;
            return 0;
        }
        return DosTooManyFiles;
    }
    return DosFileNotFound;
}

uint16_t DosClose(int16_t handle) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    *h = Handle{};
    --FuzzOpenHandles;
    return FuzzFault.CloseFails ? DosAccessDenied : 0;
}

uint16_t DosRead(int16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    if (++ReadCalls == FuzzFault.FailingRead) return DosAccessDenied;
    size_t left = h->Position < h->File->Size ? h->File->Size - h->Position : 0;
    done = static_cast<uint16_t>(left < count ? left : count);
    if (done) std::memcpy(buffer, h->File->Data + h->Position, done);
    h->Position += done;
    return 0;
}

uint16_t DosSeek(int16_t handle, int32_t offset, uint8_t whence, int32_t& position) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(h->Position) : static_cast<int64_t>(h->File->Size);
    int64_t at = base + offset;
    if (at < 0) return 131;   // negative seek
    h->Position = static_cast<size_t>(at);
    position = static_cast<int32_t>(at > 0x7FFFFFFF ? 0x7FFFFFFF : at);
    return 0;
}
