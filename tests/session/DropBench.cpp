#include "tests/session/DropBench.h"
#include <sys/mman.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kit/link/LocalConsole.h"
#include "kit/session/BbsdevDrp.h"
#include "kit/session/Configuration.h"
#include "kit/session/DropFiles.h"
#include "runtime/Halt.h"


namespace {
// Shared with the bench's forked child: the record it saw.
struct SharedRun {
    bool Returned;
    SessionRecord Record;
    ShortString Found;
    BbsdevFields Bbsdev;
};

SharedRun* Shared() {
    static SharedRun* shared = [] {
        void* memory = mmap(nullptr, sizeof(SharedRun), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) std::abort();
        return static_cast<SharedRun*>(memory);
    }();
    return shared;
}

std::string Shown(const ShortString& s) {
    std::string out;
    for (unsigned i = 0; i < s.Length; ++i) {
        uint8_t c = s.Chars[i];
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, c == '\\' ? "\\\\" : "\\x%02X", c);
            out += hex;
        }
    }
    return "\"" + out + "\"";
}
}  // namespace

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const std::string& line : lines) out += line + end;
    return out;
}

std::string Configuration(const std::string& type, const std::string& dropPath) {
    return Lines({type, dropPath, "Kalmora Test BBS", "Sam Sysop", "0"});
}

std::string DropRun::Message() const {
    for (int row = 1; row <= 25; ++row) {
        std::string text = Result.Row(row);
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.starts_with("\xFE")) return text;
    }
    return "";
}

DropRun ReadDrop(const std::string& workDir, const std::vector<std::string>& hostOptions,
                 const std::vector<std::pair<std::string, std::string>>& env) {
    SharedRun* shared = Shared();
    std::memset(static_cast<void*>(shared), 0, sizeof *shared);
    BenchSetup setup;
    setup.Args = hostOptions;
    setup.Args.push_back("KALMO1.CFG");
    setup.WorkDir = workDir;
    setup.Env = env;
    DropRun run;
    run.Result = RunOnBench(setup, [shared] {
        ConsoleStart();
        ReadConfiguration();
        shared->Record = Session;
        shared->Found = DropFileFound;
        shared->Bbsdev = Bbsdev;
        shared->Returned = true;
        Halt(0);
    });
    run.Returned = shared->Returned;
    run.Record = shared->Record;
    run.Bbsdev = shared->Bbsdev;
    run.Found = std::string(reinterpret_cast<const char*>(shared->Found.Chars), shared->Found.Length);
    return run;
}

SessionRecord Configured(const std::string& dropPath) {
    SessionRecord record;
    record.DropPath = WithBackslash(dropPath).c_str();
    record.BBSName = "Kalmora Test BBS";
    record.SysopName = "Sam Sysop";
    return record;
}

SessionRecord CallerRecord(const std::string& dropPath, const std::string& name, const std::string& alias,
                           int16_t level, int16_t minutes, int16_t node, int16_t port, int32_t rate) {
    SessionRecord r = Configured(dropPath);
    r.UserName = name.c_str();
    r.UserAlias = alias.c_str();
    r.SecurityLevel = level;
    r.TimeLimit = minutes;
    r.NodeNumber = node;
    r.ComPort = port;
    r.BaudRate = rate;
    return r;
}

std::string WithBackslash(const std::string& dropPath) {
    return dropPath.ends_with("\\") ? dropPath : dropPath + "\\";
}

std::string Describe(const SessionRecord& r) {
    std::string out;
    auto line = [&out](const char* name, const std::string& value) { out += std::string(name) + ": " + value + "\n"; };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    line("UserName", Shown(r.UserName));
    line("FirstName", Shown(r.FirstName));
    line("UserCity", Shown(r.UserCity));
    line("UserPhone", Shown(r.UserPhone));
    line("AnsiGraphics", flag(r.AnsiGraphics));
    line("SecurityLevel", std::to_string(r.SecurityLevel));
    line("BaudRate", std::to_string(r.BaudRate));
    line("TimeLimit", std::to_string(r.TimeLimit));
    line("BBSName", Shown(r.BBSName));
    line("SysopName", Shown(r.SysopName));
    line("LockedBaud", std::to_string(r.LockedBaud));
    line("DropPath", Shown(r.DropPath));
    line("UserAlias", Shown(r.UserAlias));
    line("ErrorCorrected", flag(r.ErrorCorrected));
    line("NodeNumber", std::to_string(r.NodeNumber));
    line("IrqOverride", std::to_string(r.IrqOverride));
    line("CtsFlow", flag(r.CtsFlow));
    line("XonXoff", flag(r.XonXoff));
    line("ComPort", std::to_string(r.ComPort));
    return out;
}
