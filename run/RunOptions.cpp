// KALMORUN's own options, and the {codes} of the program's arguments.
#include "run/RunOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

RunOptionsRecord RunOptions;

namespace {
bool Starts(const char* word, const char* prefix) { return std::strncmp(word, prefix, std::strlen(prefix)) == 0; }

constexpr unsigned MaxArgs = 64, MaxArgLength = 4096;
char Args[MaxArgs][MaxArgLength];

// The file names the codes name, in the drop folder.
struct Code {
    const char* Name;
    const char* File;   // nullptr: not a file
};
constexpr Code Codes[] = {{"{dropdir}", ""},          {"{door32}", "DOOR32.SYS"}, {"{doorsys}", "DOOR.SYS"},
                          {"{dorinfo}", "DORINFO1.DEF"}, {"{bbsdev}", "BBSDEV.DRP"}, {"{node}", nullptr},
                          {"{minutes}", nullptr}};

bool Append(char* out, unsigned& length, const char* text, unsigned count) {
    if (length + count >= MaxArgLength) return false;
    std::memcpy(out + length, text, count);
    length += count;
    out[length] = 0;
    return true;
}
}  // namespace

int TakeRunOptions(int argc, char** argv, char* error, unsigned errorSize) {
    int out = 1;
    int i = 1;
    for (; i < argc; ++i) {
        char* word = argv[i];
        if (!Starts(word, "--") || std::strcmp(word, "--") == 0) break;
        const char* bad = nullptr;
        if (Starts(word, "--door32=")) {
            const char* v = word + 9;
            if (std::strcmp(v, "local") == 0) RunOptions.Door32 = Door32Mode::Local;
            else if (std::strcmp(v, "stdio") == 0) RunOptions.Door32 = Door32Mode::Stdio;
            else bad = "bad --door32 value '%s' (local or stdio)";
        } else if (Starts(word, "--door-charset=")) {
            const char* v = word + 15;
            if (std::strcmp(v, "cp437") == 0) RunOptions.ProgramUtf8 = false;
            else if (std::strcmp(v, "utf8") == 0) RunOptions.ProgramUtf8 = true;
            else bad = "bad --door-charset value '%s' (cp437 or utf8)";
        } else if (Starts(word, "--idle=")) {
            char* end = nullptr;
            long minutes = std::strtol(word + 7, &end, 10);
            if (end == word + 7 || *end || minutes < 0 || minutes > 1440) bad = "bad --idle value '%s' (minutes 0-1440)";
            else RunOptions.IdleMinutes = static_cast<int>(minutes);
        } else if (Starts(word, "--term=")) {
            RunOptions.Term = word + 7;
            if (!RunOptions.Term[0] || std::strchr(RunOptions.Term, '/')) bad = "bad --term value '%s' (a terminfo name)";
        } else if (Starts(word, "--dir=")) {
            RunOptions.Directory = word + 6;
            if (!RunOptions.Directory[0]) bad = "bad --dir value '%s' (a folder)";
        } else if (Starts(word, "--drop-dir=")) {
            RunOptions.DropDir = word + 11;
            if (!RunOptions.DropDir[0]) bad = "bad --drop-dir value '%s' (a folder)";
        } else {
            if (std::strcmp(word, "--drive") == 0 && i + 1 < argc) argv[out++] = argv[i++];
            argv[out++] = argv[i];
            continue;
        }
        if (bad) {
            const char* value = std::strchr(word, '=') + 1;
            std::snprintf(error, errorSize, bad, value);
            return -1;
        }
    }
    for (; i < argc; ++i) argv[out++] = argv[i];
    argv[out] = nullptr;
    return out;
}

bool BuildProgramArgs(char* const* words, int count, const RunCodes& codes, const char** argv, unsigned room) {
    if (count < 1 || static_cast<unsigned>(count) + 1 > room || static_cast<unsigned>(count) > MaxArgs) return false;
    for (int w = 0; w < count; ++w) {
        char* out = Args[w];
        unsigned length = 0;
        out[0] = 0;
        for (const char* p = words[w]; *p;) {
            const Code* hit = nullptr;
            if (*p == '{')
                for (const Code& c : Codes)
                    if (Starts(p, c.Name)) hit = &c;
            if (!hit) {
                if (!Append(out, length, p, 1)) return false;
                ++p;
                continue;
            }
            char text[4200];
            if (hit->File && hit->File[0]) std::snprintf(text, sizeof text, "%s/%s", codes.DropDir, hit->File);
            else if (hit->File) std::snprintf(text, sizeof text, "%s", codes.DropDir);
            else std::snprintf(text, sizeof text, "%d", hit->Name[1] == 'n' ? codes.Node : codes.Minutes);
            if (!Append(out, length, text, static_cast<unsigned>(std::strlen(text)))) return false;
            p += std::strlen(hit->Name);
        }
        argv[w] = out;
    }
    argv[count] = nullptr;
    return true;
}
