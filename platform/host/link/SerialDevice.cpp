// A real serial port with a modem: the UART's divisor latch and line control become the
// termios speed and format, MCR's DTR and RTS the modem lines; CTS and carrier are read
// back from the port. Closing keeps DTR up (no HUPCL), so the BBS keeps the caller.
// A port with no modem lines to read (a pty, some USB adapters) or a link marked
// nomodem (a 3-wire cable) has CTS, DSR and carrier up, as a line without hardware
// handshake would; its hang-up is the device closing, or a signal.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "platform/Host.h"
#include "platform/host/link/HostLink.h"

namespace {

speed_t SpeedFor(uint32_t rate) {
    struct { uint32_t Rate; speed_t Speed; } table[] = {
        {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},   {200, B200},
        {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400}, {4800, B4800},
        {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    // The nearest standard speed at or below the rate (14400 runs at 9600, 16800 at 9600).
    speed_t best = B50;
    for (auto& entry : table)
        if (entry.Rate <= rate) best = entry.Speed;
    return best;
}

}  // namespace

bool DeviceOpen(HostLink& link) {
    int fd = open(link.Path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int why = errno;
        // Serial devices belong to the group dialout on Debian.
        LinkOpenFailed(link, link.Path, why, why == EACCES || why == EPERM ? "is the door's user in group dialout?" : nullptr);
        return false;
    }
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        // A file, a pipe or the null device: no port, and nothing of the call goes there.
        close(fd);
        char line[320];
        std::snprintf(line, sizeof line, "\xFE %s is not a serial port or terminal", link.Path);
        HostLog(ShortString(line));
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;        // carrier is read with TIOCMGET, not by the line discipline
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(fd, TCSANOW, &t);
    link.InFd = link.OutFd = fd;
    link.OwnIn = true;
    int lines = 0;
    if (!link.NoModem && ioctl(fd, TIOCMGET, &lines) != 0) {
        link.NoModem = true;
        char line[320];
        std::snprintf(line, sizeof line, "\xFE %s has no modem lines to read: CTS, DSR and carrier taken as up",
                      link.Path);
        HostLog(ShortString(line));
    }
    return true;
}

void DeviceLineChanged(HostLink& link, uint16_t divisor, uint8_t lcr, uint8_t mcr) {
    int fd = link.InFd;
    struct termios t;
    if (divisor != 0 && tcgetattr(fd, &t) == 0) {
        speed_t speed = SpeedFor(115200u / divisor);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        static constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
        t.c_cflag |= sizes[lcr & 3];
        if (lcr & 0x04) t.c_cflag |= CSTOPB;
        if (lcr & 0x08) t.c_cflag |= PARENB;
        if ((lcr & 0x08) && !(lcr & 0x10)) t.c_cflag |= PARODD;
        tcsetattr(fd, TCSANOW, &t);
    }
    int lines = 0;
    if (!link.NoModem && ioctl(fd, TIOCMGET, &lines) == 0) {
        lines &= ~(TIOCM_DTR | TIOCM_RTS);
        if (mcr & 0x01) lines |= TIOCM_DTR;
        if (mcr & 0x02) lines |= TIOCM_RTS;
        ioctl(fd, TIOCMSET, &lines);
    }
}

uint8_t DeviceModemLines(HostLink& link) {
    if (link.NoModem) return 0x10 | 0x20 | 0x80;
    int lines = 0;
    if (ioctl(link.InFd, TIOCMGET, &lines) != 0) return 0;
    uint8_t msr = 0;
    if (lines & TIOCM_CTS) msr |= 0x10;
    if (lines & TIOCM_DSR) msr |= 0x20;
    if (lines & TIOCM_RNG) msr |= 0x40;
    if (lines & TIOCM_CAR) msr |= 0x80;
    return msr;
}

void DeviceClose(HostLink& link) {
    // HUPCL is off: closing the descriptor leaves DTR as the driver left it.
    (void)link;
}
