// The real KALMO on a serial device, with a pty pair standing in for the port and its
// cable: the door opens the slave as it would /dev/ttyS0, the test is the caller's
// terminal on the master. A pty has no modem lines to read, like a 3-wire cable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/e2e/link_door.h"

namespace {

using link_e2e::Question;

// The link door with COM1 on a pty's slave at 2400 bit/s; the test's end of the
// caller's line is the master.
struct DeviceDoor : link_e2e::Door {
    int slave = -1;
    std::string slaveName;

    DeviceDoor() {
        folder.Write("1.ans", "\x1B[1;33mSCREEN ON THE PORT");
        folder.Write("BBS/DOOR.SYS", DoorSysFile("COM1:", "2400", "1", "GR"));
        char name[128];
        if (openpty(&caller, &slave, name, nullptr, nullptr) == 0) {
            slaveName = name;
            fcntl(caller, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~DeviceDoor() {
        if (slave >= 0) close(slave);
    }

    // The door with COM1 on the pty's slave; standard input/output on /dev/null and
    // standard error (the log) in a file.
    void Spawn(const std::string& options = "") {
        captureLog = true;
        Door::Spawn(slaveName + options);
    }
};

// The whole call on the port: banner, "Y", the screen, a key, exit 0; the line the door
// programmed (2400 bit/s from the divisor, 8N1, HUPCL clear, CLOCAL set) is the device's while it runs; the
// missing modem lines are told once.
TEST(SerialDevice, CallOnAPortWithoutModemLines) {
    DeviceDoor door;
    ASSERT_FALSE(door.slaveName.empty()) << "no pty";
    // As a serial port's driver starts it: HUPCL on, CLOCAL off.
    struct termios start{};
    ASSERT_EQ(tcgetattr(door.slave, &start), 0);
    start.c_cflag = (start.c_cflag | HUPCL) & ~tcflag_t(CLOCAL);
    ASSERT_EQ(tcsetattr(door.slave, TCSANOW, &start), 0);
    door.Spawn();
    ASSERT_TRUE(door.Until(Question)) << door.received;
    EXPECT_NE(door.received.find("\x1B[2J"), std::string::npos) << "the banner's clear screen";
    struct termios line{};
    ASSERT_EQ(tcgetattr(door.slave, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B2400));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B2400));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(line.c_cflag & (PARENB | CSTOPB));
    // DTR stays up when the door closes the port (no HUPCL), and the port opens and
    // reads whatever its carrier says (CLOCAL).
    EXPECT_FALSE(line.c_cflag & HUPCL) << "HUPCL would drop DTR at the end";
    EXPECT_TRUE(line.c_cflag & CLOCAL);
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
    close(door.caller);
    door.caller = -1;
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
        EXPECT_EQ(FileText(file), kept);
        std::string log = door.Log();
        EXPECT_NE(log.find(door.slaveName + " is not a serial port or terminal"), std::string::npos) << log;
        EXPECT_EQ(log.find("has no modem lines"), std::string::npos) << log;
    }
}

}  // namespace
