// The real KALMO, headless (standard input not a terminal), on configuration files that
// stop it at start-up: each ends with its message in the log on standard error and
// exit code 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/Text.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string log;
    std::string out;
};

std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

struct DoorConfig : ::testing::Test {
    ScratchFolder scratch{"kalmo-config"};
    const std::string dir = scratch.Path;
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }

    // KALMO with these parameters in the temp folder, standard input from the null
    // device, standard error to a file.
    Outcome Run(const std::vector<std::string>& params) {
        std::string kalmo = std::string(KALMO_BINARY_DIR) + "/KALMO";
        std::string logPath = dir + "/stderr.txt", outPath = dir + "/stdout.txt";
        pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int in = open("/dev/null", O_RDONLY);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(kalmo.c_str())};
            for (const auto& p : params) argv.push_back(const_cast<char*>(p.c_str()));
            argv.push_back(nullptr);
            alarm(20);   // a door that never ends is a failure, not a hung test
            execv(kalmo.c_str(), argv.data());
            _exit(127);
        }
        Outcome o;
        int status = 0;
        waitpid(child, &status, 0);
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.log = Slurp(logPath);
        o.out = Slurp(outPath);
        return o;
    }
};

TEST_F(DoorConfig, StartUpErrorsAndTheirMessages) {
    struct {
        const char* name;
        const char* file;      // KALMO1.CFG's bytes (nullptr: no file)
        std::vector<std::string> params;
        const char* message;   // the log line, UTF-8: "■" is the small square
    } cases[] = {
        {"no parameter", nullptr, {}, "■ ERROR: Config file name not specified on command line!\nsee kalmo --help"},
        {"missing file", nullptr, {"NOPE.CFG"}, "■ ERROR: Unable to open file 'NOPE.CFG'!"},
        {"a folder", nullptr, {"."}, "■ ERROR: Unable to open file '.'!"},
        {"line 5 a word", "GAP\r\nC:\\BBS\r\nBBS\r\nSysop\r\nfast\r\n", {"KALMO1.CFG"},
         "■ Error in configuration file 'KALMO1.CFG'!"},
        {"line 5 a word, local logon", "GAP\r\n\r\n\r\n\r\n19200x\r\n", {"KALMO1.CFG", "/L"},
         "■ Error in configuration file 'KALMO1.CFG'!"},
        // A byte-order mark and blanks after the keyword are no part of it.
        {"blanks after the type", "GAP \t \r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n", {"KALMO1.CFG"},
         "■ ERROR: C:\\BBS\\DOOR.SYS not found!"},
        {"a byte-order mark first", "\xEF\xBB\xBFgap\r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n", {"KALMO1.CFG"},
         "■ ERROR: C:\\BBS\\DOOR.SYS not found!"},
        {"both, on an invalid type", "\xEF\xBB\xBFwildcat \r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n", {"KALMO1.CFG"},
         "■ Error in configuration--invalid BBS type 'WILDCAT'!"},
        {"a blank before the type still counts", " GAP\r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n", {"KALMO1.CFG"},
         "■ Error in configuration--invalid BBS type ' GAP'!"},
        {"empty file", "", {"KALMO1.CFG"}, "■ Error in configuration--invalid BBS type ''!"},
        {"LF line ends", "wildcat\nC:\\BBS\nBBS\nSysop\n0\n", {"KALMO1.CFG"},
         "■ Error in configuration--invalid BBS type 'WILDCAT'!"},
    };
    for (auto& c : cases) {
        fs::remove(dir + "/KALMO1.CFG");
        if (c.file) Write("KALMO1.CFG", c.file);
        Outcome o = Run(c.params);
        EXPECT_EQ(o.exitCode, 0) << c.name << "\n" << o.log;
        EXPECT_EQ(o.log.substr(0, o.log.find("\n\xE2\x96\xA0 Door ended")), c.message) << c.name << "\n" << o.log;
        EXPECT_EQ(o.log.find('\a'), std::string::npos) << c.name;   // the bell is for the console
        EXPECT_EQ(CountOf(o.log, "Door ended"), 1) << c.name << "\n" << o.log;
    }
}

TEST_F(DoorConfig, IrqCheckedAfterTheDropFile) {
    // A local DOOR.SYS (COM0:) on drive C:, mapped to the temp folder.
    std::string doorSys;
    for (int line = 1; line <= 38; ++line) doorSys += (line == 1 ? "COM0:" : line == 10 ? "ANN CALLER" : "0") + std::string("\r\n");
    fs::create_directory(dir + "/BBS");
    Write("BBS/DOOR.SYS", doorSys);
    Write("KALMO1.CFG", "GAP\r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n");
    Outcome bad = Run({"--drive=C=" + dir, "KALMO1.CFG", "16"});
    EXPECT_EQ(bad.exitCode, 0);
    EXPECT_EQ(bad.log.substr(0, bad.log.find('\n')), "■ ERROR: Invalid Nonstandard IRQ!") << bad.log;
    Outcome negative = Run({"--drive=C=" + dir, "KALMO1.CFG", "-1"});
    EXPECT_EQ(negative.log.substr(0, negative.log.find('\n')), "■ ERROR: Invalid Nonstandard IRQ!") << negative.log;

    // A remote ANSI caller's drop file: the port is never opened, and the log says only why.
    std::string remoteSys;
    for (int line = 1; line <= 38; ++line)
        remoteSys += (line == 1 ? "COM1:" : line == 2 ? "38400" : line == 4 ? "1" : line == 10 ? "ANN CALLER"
                      : line == 20 ? "GR" : "0") + std::string("\r\n");
    Write("BBS/DOOR.SYS", remoteSys);
    Outcome remote = Run({"--drive=C=" + dir, "KALMO1.CFG", "16"});
    EXPECT_EQ(remote.log, "■ ERROR: Invalid Nonstandard IRQ!\n■ Door ended on node 1: start-up error\n");
}

TEST_F(DoorConfig, HelpVersionAndUnknownOptions) {
    Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    std::string text = help.out + help.log;
    for (const char* part : {"KALMO [host options] <config file> [/L | IRQ]", "Example: KALMO KALMO1.CFG /L",
                             "--console=", "--check"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE((version.out + version.log).find("1.0"), std::string::npos);
    Outcome shortHelp = Run({"-h"});
    EXPECT_EQ(shortHelp.exitCode, 0);
    EXPECT_EQ(shortHelp.out, help.out) << "-h is --help";
    // An option after the configuration file is a usage error, never an IRQ or ignored:
    // the door would run without its log.
    for (std::vector<std::string> params : {std::vector<std::string>{"KALMO1.CFG", "--log=x.log"},
                                            {"KALMO1.CFG", "/L", "--com1=listen:2323"}, {"KALMO1.CFG", "1", "--mode7"}}) {
        SCOPED_TRACE(params.back());
        Outcome late = Run(params);
        EXPECT_EQ(late.exitCode, 2);
        EXPECT_EQ(late.log, "KALMO: " + params.back() + " after the configuration file: options go before it\n"
                            "Usage: KALMO [host options] <config file> [/L | IRQ]\nTry 'KALMO --help'.\n");
        EXPECT_EQ(late.out, "");
        EXPECT_FALSE(fs::exists(dir + "/x.log"));
    }
    Outcome unknown = Run({"--bogus", "KALMO1.CFG"});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(unknown.log.find("--bogus"), std::string::npos) << unknown.log;
    // Options that go with another one are refused alone, not ignored.
    for (std::vector<std::string> params : {std::vector<std::string>{"--take"},
                                            {"--take", "KALMO1.CFG"}, {"--doors", "--take"}}) {
        SCOPED_TRACE(params.back());
        Outcome alone = Run(params);
        EXPECT_EQ(alone.exitCode, 2);
        EXPECT_NE(alone.log.find("--take goes with --attach"), std::string::npos) << alone.log;
        EXPECT_EQ(alone.out, "");
    }
}

// A socket link's address is checked when the door starts, with a message that names
// what is wrong: a port beyond TCP's, a host name (only addresses and localhost).
TEST_F(DoorConfig, SocketLinkAddressesAreCheckedAtStart) {
    struct Case {
        const char* Spec;
        const char* Message;
    } cases[] = {
        {"--com1=listen:99999", "KALMO: --com1: 99999 is not a TCP port (1-65535)"},
        {"--com2=listen:127.0.0.1:70000", "KALMO: --com2: 70000 is not a TCP port (1-65535)"},
        {"--com1=connect:127.0.0.1:99999", "KALMO: --com1: 99999 is not a TCP port (1-65535)"},
        {"--com1=connect:127.0.0.1:0", "KALMO: --com1: 0 is not a TCP port (1-65535)"},
        {"--com1=connect:bbs.example.org:23", "KALMO: --com1: bbs.example.org is not an address"},
        {"--com1=listen:nohost.invalid:2323", "KALMO: --com1: nohost.invalid is not an address"},
        // Port 0 would listen on a random port that nobody could be told of.
        {"--com1=listen:0", "KALMO: --com1: 0 is not a TCP port (1-65535)"},
        {"--com2=listen:127.0.0.1:0", "KALMO: --com2: 0 is not a TCP port (1-65535)"},
    };
    for (const Case& c : cases) {
        Outcome o = Run({c.Spec, "KALMO1.CFG"});
        EXPECT_EQ(o.exitCode, 2) << c.Spec << "\n" << o.log;
        EXPECT_EQ(o.log.substr(0, o.log.find('\n')).substr(0, std::string(c.Message).size()), c.Message) << o.log;
    }
}

// The modem-line options belong to a serial device: on any other link they are a
// usage error, not an option quietly ignored.
TEST_F(DoorConfig, ModemLineOptionsAreForASerialDeviceOnly) {
    struct Case {
        const char* Spec;
        const char* Message;
    } cases[] = {
        {"--com1=stdio,nomodem", "KALMO: --com1: nomodem is for a serial device"},
        {"--com2=fd:0,rtscts", "KALMO: --com2: rtscts is for a serial device"},
        {"--com1=listen:2323,telnet,nomodem", "KALMO: --com1: nomodem is for a serial device"},
        {"--com1=/dev/null,nomodem,bogus", "KALMO: --com1: unknown link option 'bogus'"},
    };
    for (const Case& c : cases) {
        Outcome o = Run({c.Spec, "KALMO1.CFG"});
        EXPECT_EQ(o.exitCode, 2) << c.Spec << "\n" << o.log;
        EXPECT_EQ(o.log.substr(0, o.log.find('\n')), c.Message) << o.log;
    }
}

}  // namespace
