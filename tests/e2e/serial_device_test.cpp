// The real KALMO on a serial device, with a pty pair standing in for the port and its
// cable: the door opens the slave as it would /dev/ttyS0, the test is the caller's
// terminal on the master. A pty has no modem lines to read, like a 3-wire cable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string Question = "\x1B[31m]\x1B[0;37;40m\r\n\x1B[0;1;31;40m";

struct DeviceDoor {
    std::string dir;
    int master = -1, slave = -1;
    std::string slaveName;
    pid_t pid = -1;
    std::string received;

    DeviceDoor() {
        char pattern[] = "/tmp/kalmo-device-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directory(dir + "/BBS");
        std::ofstream(dir + "/KALMO1.CFG") << "GAP\r\nC:\\BBS\\\r\nTest BBS\r\nThe Sysop\r\n0\r\n";
        std::ofstream(dir + "/kalmo.dat") << "1\r\n";
        std::ofstream(dir + "/1.ans", std::ios::binary) << "\x1B[1;33mSCREEN ON THE PORT";
        std::ofstream sys(dir + "/BBS/DOOR.SYS");
        for (int i = 1; i <= 38; ++i) {
            const char* line = i == 1 ? "COM1:" : i == 2 ? "2400" : i == 4 ? "1" : i == 10 ? "ANN CALLER" : i == 15 ? "100"
                             : i == 19 ? "45" : i == 20 ? "GR" : "x";
            sys << line << "\r\n";
        }
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            slaveName = name;
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~DeviceDoor() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        std::filesystem::remove_all(dir);
    }

    // The door with COM1 on the pty's slave; standard input/output on /dev/null and
    // standard error (the log) in a file.
    void Spawn(const std::string& options = "") {
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDWR);
            int log = open((dir + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(log, 2);
            std::string binary = std::string(KALMO_BINARY_DIR) + "/KALMO";
            std::vector<std::string> args = {binary, "--drive=C=" + dir, "--com1=" + slaveName + options, "KALMO1.CFG"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // Reads the master until `text` has arrived (true) or 10 s pass (false).
    bool Until(const std::string& text) {
        auto end = Clock::now() + std::chrono::seconds(10);
        while (received.find(text) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            received.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    void Send(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The exit code within `seconds`; -1 while the door still runs.
    int Exit(int seconds = 10) {
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    std::string Log() const {
        std::ifstream in(dir + "/log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The whole call on the port: banner, "Y", the screen, a key, exit 0; the line the door
// programmed (2400 bit/s from the divisor, 8N1) is the device's while it runs; the
// missing modem lines are told once.
TEST(SerialDevice, CallOnAPortWithoutModemLines) {
    DeviceDoor door;
    ASSERT_FALSE(door.slaveName.empty()) << "no pty";
    door.Spawn();
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_NE(door.received.find("\x1B[2J"), std::string::npos) << "the banner's clear screen";
    struct termios line{};
    ASSERT_EQ(tcgetattr(door.slave, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B2400));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B2400));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(line.c_cflag & (PARENB | CSTOPB));
    door.Send("Y\r");
    ASSERT_TRUE(door.Until("Please Press Any Key")) << door.received;
    EXPECT_NE(door.received.find("\x1B[1;33mSCREEN ON THE PORT"), std::string::npos);
    door.Send("k");
    EXPECT_EQ(door.Exit(), 0);
    std::string log = door.Log();
    size_t told = log.find("has no modem lines to read");
    EXPECT_NE(told, std::string::npos) << log;
    EXPECT_EQ(log.find("has no modem lines to read", told + 1), std::string::npos) << "told once";
}

// nomodem: the lines are not asked for (nothing to tell), and the call goes as on a
// 3-wire cable; the terminal going away from the far side ends the door at once.
TEST(SerialDevice, NoModemCallEndsWhenTheFarSideCloses) {
    DeviceDoor door;
    ASSERT_FALSE(door.slaveName.empty()) << "no pty";
    door.Spawn(",nomodem");
    ASSERT_TRUE(door.Until(Question)) << door.received;
    close(door.master);
    door.master = -1;
    EXPECT_EQ(door.Exit(3), 0);
    std::string log = door.Log();
    EXPECT_EQ(log.find("has no modem lines"), std::string::npos) << log;
    EXPECT_NE(log.find("Door ended"), std::string::npos) << log;
}

// A device path that names no terminal (a sysop's slip: the log, a file, the null
// device) is no port: nothing is written to it, the log says why, and the call ends
// as with a port that cannot be opened.
TEST(SerialDevice, APathThatIsNoTerminalIsNeverWrittenTo) {
    for (bool regular : {true, false}) {
        SCOPED_TRACE(regular ? "a file" : "/dev/null");
        DeviceDoor door;
        std::string file = door.dir + "/kalmo.log";
        const std::string kept = "2026-12-22 08:00:00 node 1 the sysop's log\n";
        std::ofstream(file, std::ios::binary) << kept;
        door.slaveName = regular ? file : "/dev/null";
        door.Spawn();
        EXPECT_EQ(door.Exit(), 0);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
        std::string log = door.Log();
        EXPECT_NE(log.find(door.slaveName + " is not a serial port or terminal"), std::string::npos) << log;
        EXPECT_EQ(log.find("has no modem lines"), std::string::npos) << log;
    }
}

}  // namespace
