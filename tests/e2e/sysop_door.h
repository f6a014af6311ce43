#pragma once
// The real KALMO on a sysop terminal in tmux, with the caller on a TCP connection the
// door makes to the test (--com1=connect:127.0.0.1:PORT) and a DOOR.SYS naming COM1.
#include "tests/e2e/shell_util.h"
#include "tests/support/ScratchFolder.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace sysop_e2e {

using e2e::Shell;
using e2e::HaveTmux;

struct Door {
    std::unique_ptr<ScratchFolder> scratch;
    std::string dir;
    std::string server;   // tmux -L name
    int listener = -1;
    int caller = -1;
    int leaked = -1;        // the other end of a socket the door inherits and never uses
    std::string received;   // every byte the caller got

    // Starts the door with COMSPEC set as given; returns false when the door never
    // connected its caller link. inherited: the caller's connection is made by the
    // shell that starts the door and handed to it as descriptor 5 (--com1=fd:5), as a
    // BBS hands a door its socket; otherwise the door connects (--com1=connect:).
    // leak: the door also inherits a connected socket it is not told about (descriptor
    // 7), as a BBS in stdio mode leaks the caller's socket into the door.
    bool Start(const std::string& comspec, bool inherited = false, bool leak = false) {
        scratch = std::make_unique<ScratchFolder>("kalmo-sysop-e2e");
        dir = scratch->Path;
        server = "kalmo-sysop-" + std::to_string(getpid()) + "-" + dir.substr(dir.size() - 6);
        std::ofstream(dir + "/KALMO1.CFG") << "GAP\r\nD:\\\r\nThe Test BBS\r\nTest Sysop\r\n0\r\n";
        std::ofstream doorSys(dir + "/DOOR.SYS");
        const char* lines[38] = {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "Ann Caller",
                                 "Springfield", "555-1234", "555-1234", "SECRET", "20", "5", "01/01/26",
                                 "3600", "60", "GR", "25", "N", "", "", "", "", "", "", "", "", "",
                                 "", "", "", "", "Ann", "", "N"};
        for (const char* line : lines) doorSys << line << "\r\n";
        doorSys.close();

        int port = Listen(listener);
        int leakPort = leak ? Listen(leaked) : 0;
        if (port < 0 || leakPort < 0) return false;

        // The door's process id goes to the file "pid" (the shell that writes it becomes the door).
        std::ostringstream command;
        command << "cd '" << dir << "' && ";
        if (inherited) command << "exec 5<>/dev/tcp/127.0.0.1/" << port << " && ";
        if (leak) command << "exec 7<>/dev/tcp/127.0.0.1/" << leakPort << " && ";
        command << "COMSPEC='" << comspec << "' PS1='shell$ ' sh -c 'echo $$ > pid; exec \"$@\"' door '"
                << KALMO_BINARY_DIR << "/KALMO' --drive=D='" << dir << "' --com1="
                << (inherited ? "fd:5" : "connect:127.0.0.1:" + std::to_string(port))
                << " KALMO1.CFG; echo \"exit $?\" > '" << dir << "/exit'; sleep 600";
        std::string tmux = "tmux -L " + server + " -f /dev/null new-session -d -x 80 -y 25 -s door " +
                           Quote("bash -c " + Quote(command.str()));
        if (std::system(tmux.c_str()) != 0) return false;

        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) return false;
        caller = accept(listener, nullptr, nullptr);
        fcntl(caller, F_SETFL, O_NONBLOCK);
        return caller >= 0;
    }

    ~Door() {
        if (!server.empty()) e2e::KillTmuxServer(server);
        if (caller >= 0) close(caller);
        if (listener >= 0) close(listener);
        if (leaked >= 0) close(leaked);
    }

    // A listening TCP socket on loopback; its port, -1 when there is none.
    static int Listen(int& fd) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return -1;
        return ntohs(address.sin_port);
    }

    static std::string Quote(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    // The sysop's terminal as text, one line a row (UTF-8).
    std::string Screen() const { return Shell("tmux -L " + server + " capture-pane -p -t door"); }
    std::string ScreenRow(int row) const {   // 1-based
        std::istringstream lines(Screen());
        std::string line;
        for (int i = 1; std::getline(lines, line); ++i)
            if (i == row) return line;
        return "";
    }
    void Keys(const std::string& keys) const { std::system(("tmux -L " + server + " send-keys -t door " + keys).c_str()); }
    void Type(const std::string& text) const { Keys("-l " + Quote(text)); }

    void Send(const std::string& bytes) const {
        if (write(caller, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("caller write");
    }
    void Drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(caller, buffer, sizeof buffer)) > 0) received.append(buffer, n);
    }

    // Polls (the caller's link and the terminal) until the condition holds; false after 60 s.
    bool WaitFor(const std::function<bool()>& condition) {
        for (int i = 0; i < 1200; ++i) {
            Drain();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Drain();
        return false;
    }
    bool WaitScreen(const std::string& text) {
        return WaitFor([&] { return Screen().find(text) != std::string::npos; });
    }
    bool WaitCaller(const std::string& text, size_t from = 0) {
        return WaitFor([&] { return received.find(text, from) != std::string::npos; });
    }
    // A file the door or its shell wrote in the door's folder (empty while there is none).
    std::string File(const std::string& name) const {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    pid_t Pid() const { return static_cast<pid_t>(std::atoi(File("pid").c_str())); }
    std::string ExitLine() const {
        std::ifstream in(dir + "/exit");
        std::string line;
        std::getline(in, line);
        return line;
    }
    bool WaitExit() {
        return WaitFor([&] { return !ExitLine().empty(); });
    }
};

}  // namespace sysop_e2e
