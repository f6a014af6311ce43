// The host options that stand before a program's own parameters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/dos/Drives.h"
#include "platform/host/link/HostLink.h"
#include "platform/host/core/HostState.h"
#include "platform/host/link/Links.h"

// Turns the leading "--" words of the command line into settings, and later turns one port's text
// into a link description. HostParseOptions starts by clearing the shared state, then fills
// Options and the list of program flags that HostFlag searches; drive mappings take effect at once
// through DosMapDrive. The small accessors and the help text read what that parse left, so it has
// to run before them. A --comN= text is only stored by the parse; ParseLinkOption is what checks
// and splits it.
HostOptions Options;

namespace {
constexpr int MaxFlags = 32;
// The DOS path limit of 255, less one separator and the 12 characters of "DORINFO1.DEF": 242.
constexpr unsigned MaxDropPathLength = 255 - 1 - 12;
// Pointers only, into the program's flag table or, for a flag accepted without being in the table,
// into argv, which must then outlive them.
const char* Given[MaxFlags];
int GivenCount = 0;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The program's own spelling of the flag (it outlives argv), or nullptr.
const char* Known(const char* word, const char* const* flags) {
    // The table ends with a nullptr entry, and a null table counts as empty. The whole word must
    // match, so a flag with a value attached is not found by its prefix.
    for (const char* const* f = flags; f && *f; ++f)
        if (std::strcmp(*f, word) == 0) return *f;
    return nullptr;
}

// "X=/path": drive letter, '=', a folder.
bool MapDrive(const char* value) {
    char letter = value[0];
    bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // The order of the tests keeps the reads inside the string: an empty value fails at the
    // letter, "X" fails at the '=', and "X=" fails for want of a folder.
    if (!isLetter || value[1] != '=' || value[2] == 0) return false;
    DosMapDrive(letter, value + 2);
    return true;
}

// A program that reads drop files lists "--drop-path=" among its flags: it takes
// --drop-path= and --node=.
bool DropOptions = false;
bool TakesDropOptions(const char* const* flags, bool acceptAnyFlag) {
    return acceptAnyFlag || Known("--drop-path=", flags) != nullptr;
}

void Fail(char* error, unsigned size, const char* format, const char* word) {
    // The format must hold exactly one %s, for the word. A caller that wants no message may pass a
    // null buffer or size 0.
    if (error && size) std::snprintf(error, size, format, word);
}
}  // namespace

// Returns the index in argv of the first word that belongs to the program, or -1 with a message in
// error. For "door --mode7 --node=3 file" that is 3, the place of "file". The values in Options
// point into argv and are not copied, so argv must stay in place as long as they are used.
int HostParseOptions(int argc, char** argv, const char* const* flags, bool acceptAnyFlag, char* error,
                     unsigned errorSize) {
    Options = HostOptions{};
    GivenCount = 0;
    // Kept beyond the parse because HostOptionsHelp chooses its sections by it.
    DropOptions = TakesDropOptions(flags, acceptAnyFlag);
    if (error && errorSize) error[0] = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const char* word = argv[i];
        // From here it is treated as any program flag: it is accepted only if the table lists
        // "--help" or acceptAnyFlag is set.
        if (word && std::strcmp(word, "-h") == 0) word = "--help";   // as most programs take it
        // The first word without "--" ends the options, even one with a single dash, and options
        // after it are left to the program.
        if (!word || !StartsWith(word, "--")) break;
        // A bare "--" is skipped itself, so a program parameter that begins with "--" can follow
        // it.
        if (std::strcmp(word, "--") == 0) return i + 1;
        if (StartsWith(word, "--console=")) {
            const char* value = word + 10;
            if (std::strcmp(value, "auto") == 0) {
                Options.Console = ConsoleChoice::Auto;
            } else if (std::strcmp(value, "none") == 0) {
                Options.Console = ConsoleChoice::None;
            } else if (std::strcmp(value, "tty") == 0) {
                Options.Console = ConsoleChoice::Device;
                Options.ConsoleDevice = "/dev/tty";
            } else if (value[0] == '/') {
                Options.Console = ConsoleChoice::Device;
                Options.ConsoleDevice = value;
            } else {
                Fail(error, errorSize, "bad --console value '%s' (auto, none, tty or a device path)", value);
                return -1;
            }
        } else if (StartsWith(word, "--com") && word[5] >= '1' && word[5] <= '4' && word[6] == '=') {
            Options.Com[word[5] - '1'] = word + 7;
        } else if (StartsWith(word, "--drive=") || std::strcmp(word, "--drive") == 0) {
            // In the two-word form the value is the next argument, and ++i steps over it so the
            // loop does not take it for an option. With nothing after it the value is "", which
            // MapDrive refuses.
            const char* value = word[7] == '=' ? word + 8 : (i + 1 < argc ? argv[++i] : "");
            if (!MapDrive(value)) {
                Fail(error, errorSize, "bad --drive value '%s' (X=/path)", value);
                return -1;
            }
        } else if (StartsWith(word, "--drop-path=") && TakesDropOptions(flags, acceptAnyFlag)) {
            Options.DropPath = word + 12;
            if (!Options.DropPath[0]) {
                Fail(error, errorSize, "bad --drop-path value '%s' (a folder)", Options.DropPath);
                return -1;
            }
            // The folder, a separator and the longest drop file name ("DORINFO1.DEF") make
            // one DOS path of at most 255 characters; a longer folder would be cut short
            // and another folder's drop file read.
            if (std::strlen(Options.DropPath) > MaxDropPathLength) {
                // Fail fills in text only, so the limit is spelled out as a string; this stops the
                // build if the constant changes and the message does not.
                static_assert(MaxDropPathLength == 242);
                Fail(error, errorSize, "bad --drop-path value: longer than %s characters", "242");
                return -1;
            }
        } else if (StartsWith(word, "--node=") && TakesDropOptions(flags, acceptAnyFlag)) {
            char* end = nullptr;
            long node = std::strtol(word + 7, &end, 10);
            // The end pointer catches an empty value and trailing text such as "3x". A number too
            // large for long comes back as its limit, which the range test refuses. 0 is refused
            // since it stands for "not given" in Options.
            if (end == word + 7 || *end || node < 1 || node > 32767) {
                Fail(error, errorSize, "bad --node value '%s' (a node number 1-32767)", word + 7);
                return -1;
            }
            Options.Node = static_cast<int>(node);
        } else if (StartsWith(word, "--sysop-socket=") && TakesDropOptions(flags, acceptAnyFlag)) {
            const char* value = word + 15;
            if (std::strcmp(value, "none") == 0) {
                Options.SysopSocketOff = true;
            } else if (value[0]) {
                Options.SysopSocket = value;
            } else {
                Fail(error, errorSize, "bad --sysop-socket value '%s' (a path or none)", value);
                return -1;
            }
        } else if (StartsWith(word, "--log=")) {
            if (word[6] == 0) {
                Fail(error, errorSize, "bad --log value '%s' (a file name)", word + 6);
                return -1;
            }
            Options.LogPath = word + 6;
        } else if (std::strcmp(word, "--mode7") == 0) {
            Options.Mode7 = true;
        } else if (const char* flag = Known(word, flags); flag || acceptAnyFlag) {
            if (GivenCount < MaxFlags) Given[GivenCount++] = flag ? flag : word;
        } else {
            Fail(error, errorSize, "unknown option '%s'", word);
            return -1;
        }
    }
    return i;
}

bool HostFlag(const char* flag) {
    for (int i = 0; i < GivenCount; ++i)
        if (std::strcmp(Given[i], flag) == 0) return true;
    return false;
}

const char* HostComOption(int port) { return port >= 1 && port <= 4 ? Options.Com[port - 1] : nullptr; }

// An empty text still counts as named: "--com1=" stores a pointer to "", not nullptr.
bool HostComLinkNamed(int port) { return HostComOption(port) != nullptr; }

const char* HostDropPath() { return Options.DropPath; }

int HostNode() { return Options.Node; }

const char* HostOptionsHelp() {
    // Built on the first call and returned unchanged afterwards. The parse must come first, as
    // DropOptions decides which sections go in.
    static char text[4096];
    const char* dropOptions =
        DropOptions ? "  --drop-path=DIR               the drop file's folder, in place of the configuration's\n"
                      "                                line 2 (one configuration for every node)\n"
                      "  --node=N                      the node number (names DORINFO<n>.DEF)\n"
                    : "";
    const char* socketOption =
        DropOptions ? "  --sysop-socket=PATH|none      where a headless door listens for KALMO --attach\n"
                      "                                (default $XDG_RUNTIME_DIR/kalmora/nodeN.sock, else\n"
                      "                                /tmp/kalmora-UID/nodeN.sock; none: no console socket)\n"
                    : "";
    // A program that talks to no caller (no drop options) lists only what it uses: the
    // screen, the log and the video mode; the links and drives it accepts do nothing there.
    const char* callerOptions = DropOptions ? LinksHelp() : "";
    const char* driveOption =
        DropOptions ? "  --drive=X=/path               DOS drive X: is that folder (also --drive X=/path)\n" : "";
    if (!text[0])
        std::snprintf(text, sizeof text,
                      "  --console=auto|none|tty|PATH  the sysop's screen (auto: this terminal unless the\n"
                      "                                caller is on it, the BBS made it for the call, or\n"
                      "                                another door draws there; none: headless)\n"
                      "%s"
                      "%s"
                      "%s"
                      "  --log=PATH                    append the log to this file (default: standard error,\n"
                      "                                or syslog when that is the caller's terminal or socket)\n"
                      "  --mode7                       start in monochrome text mode 7\n"
                      "%s",
                      callerOptions, driveOption, dropOptions, socketOption);
    return text;
}

// A --comN= option (or "fd:N" for a descriptor a drop file names) as a link: its kind,
// its address, device or descriptor, and the options after a comma.
bool ParseLinkOption(HostLink& link, const char* option, char* error, unsigned errorSize) {
    char text[256];
    // Works on a copy of at most 255 characters because the commas are overwritten with
    // terminators; the option itself stays whole.
    std::snprintf(text, sizeof text, "%.255s", option);
    char* options = std::strchr(text, ',');
    if (options) *options++ = 0;
    const char* name = text;
    const char* rest = nullptr;
    const LinkKindTraits* kind = KindNamed(name, &rest);
    if (!kind) {
        std::snprintf(error, errorSize,
                      "--com%u=%s: expected stdio, fd:N, connect:HOST:PORT, unix:PATH, listen:[HOST:]PORT or a device path",
                      link.Index + 1, name);
        return false;
    }
    link.Kind = kind->Kind;
    if (kind->Parse && !kind->Parse(link, rest, error, errorSize)) return false;
    // The kind's default is set before the options are read, so that "telnet" or "notelnet" can
    // override it.
    link.Telnet = kind->TelnetByDefault;
    // Options apply from left to right and the later one wins: "telnet,notelnet" leaves Telnet
    // false. An empty piece between two commas is passed over.
    while (options && *options) {
        char* next = std::strchr(options, ',');
        if (next) *next++ = 0;
        if (std::strcmp(options, "telnet") == 0) {
            link.Telnet = true;
        } else if (std::strcmp(options, "notelnet") == 0) {
            link.Telnet = false;
        } else if (std::strcmp(options, "utf8") == 0 || std::strcmp(options, "charset=utf8") == 0) {
            link.Utf8 = true;
            link.CharsetAuto = false;
        } else if (std::strcmp(options, "cp437") == 0 || std::strcmp(options, "charset=cp437") == 0) {
            link.Utf8 = false;
            link.CharsetAuto = false;
        } else if (std::strcmp(options, "charset=auto") == 0) {
            link.Utf8 = false;   // until the drop file or the caller's terminal says
            link.CharsetAuto = true;
        } else if (std::strcmp(options, "pace") == 0) {
            link.Pace = true;
        } else if (std::strcmp(options, "nomodem") == 0 || std::strcmp(options, "rtscts") == 0) {
            // Depends on link.Kind, which was set above before any option is read.
            if (!HasModemLines(link)) {
                std::snprintf(error, errorSize, "--com%u: %s is for a serial device", link.Index + 1, options);
                return false;
            }
            // Only "nomodem" and "rtscts" reach this line, so the first letter tells them apart:
            // 'n' sets NoModem, 'r' clears it.
            link.NoModem = options[0] == 'n';
        } else if (std::strncmp(options, "irq=", 4) == 0) {
            char* end = nullptr;
            long irq = std::strtol(options + 4, &end, 10);
            // As with the node number, an empty value or trailing text is refused: "irq=5" gives
            // 5, while "irq=" and "irq=5x" fail.
            if (end == options + 4 || *end || irq < 1 || irq > 15 || irq == 2) {
                std::snprintf(error, errorSize, "--com%u: irq=N needs a line 1-15 other than 2 (the cascade)",
                              link.Index + 1);
                return false;
            }
            link.Irq = static_cast<unsigned>(irq);
        } else if (options[0]) {
            std::snprintf(error, errorSize, "--com%u: unknown link option '%s'", link.Index + 1, options);
            return false;
        }
        options = next;
    }
    return true;
}
