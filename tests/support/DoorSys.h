#pragma once
// A DOOR.SYS the way a BBS writes it (38 lines, CR LF), with the fields the door uses:
// the COM line, the connect rate, line 4, the caller's name, the security level, the
// minutes left and the graphics code; every other line a placeholder.
#include <string>

inline std::string DoorSysFile(const std::string& port, const std::string& rate, const std::string& line4,
                               const std::string& graphics, const std::string& minutesLeft = "45") {
    std::string lines[38];
    for (auto& l : lines) l = "x";
    lines[0] = port;
    lines[1] = rate;
    lines[3] = line4;
    lines[9] = "ANN CALLER";
    lines[14] = "100";
    lines[18] = minutesLeft;
    lines[19] = graphics;
    std::string out;
    for (auto& l : lines) out += l + "\r\n";
    return out;
}
