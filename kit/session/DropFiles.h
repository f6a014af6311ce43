#pragma once
// The drop-file readers: each fills the session record from its file in DropPath
// or ends the program with its own message.
#include "runtime/ShortString.h"
// The name of the drop file read, as the drop folder holds it ("" before one was found).
extern ShortString DropFileFound;
bool FileExists(const ShortString& name);
// The drop path as messages and the sysop's check show it. A Linux path (one that
// starts with "/", or holds "/" and no backslash) is shown as written, ending in "/"
// before a file name; a DOS path (C:\BBS\NODE1, NODE1) in capitals with its backslash.
// What is opened is unaffected.
ShortString ShownDropPath(const ShortString& dropPath);
bool IsLinuxPath(const ShortString& dropPath);
ShortString TrimBlanks(const ShortString& text);
void ReadDoorSys();
void ReadDorinfo();
void ReadCallinfo();
void ReadSfdoors();
void ReadPcboardSys();
void ReadChainTxt();
void ReadTribbsSys();
void ReadDoor32Sys();
// BBSDEV.DRP: the file BBSDEV_DRP names, else BBSDEV.DRP in DropPath.
void ReadBbsdevDrp();
// The BBSDEV.DRP that BBSDEV_DRP names, else the first drop file of any kind found in
// DropPath, read by its own reader.
void ReadAnyDropFile();
