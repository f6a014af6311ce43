#pragma once
// KALMO --doors: the doors of this user that are running, found in the socket folder
// and asked all at once within the answer's bound.
#include <string>
#include <vector>

struct DoorInfo {
    std::string Path;     // its socket
    std::string Node;     // as glyphs
    std::string Caller;   // as glyphs
    std::string Program;  // the door program's name, printable ASCII ("" from a door that does not say)
    int Minutes = 0;
    long Pid = 0;
};

struct DoorScan {
    std::vector<DoorInfo> Doors;      // by node, then process
    std::vector<std::string> Notes;   // doors that do not answer, or answer with a refusal
    bool FolderUsable = true;         // else FolderNote says why and what to do
    std::string FolderNote;
};

// Asks every door socket of the folder (stale ones of dead doors are removed).
DoorScan ScanDoors();

// The lines of KALMO --doors.
void PrintDoor(const DoorInfo& door);
void PrintNotes(const DoorScan& scan);
// Doors started without XDG_RUNTIME_DIR (a BBS's service may be) are in the /tmp folder.
void HintOtherFolder();
