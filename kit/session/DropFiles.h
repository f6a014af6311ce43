#pragma once
// The drop-file readers: each fills the session record from its file in DropPath
// or ends the program with its own message.
#include "runtime/ShortString.h"
// The name of the drop file read, as the drop folder holds it ("" before one was found).
extern ShortString DropFileFound;
bool FileExists(const ShortString& name);   // the file exists and opens for reading and writing
// The drop path as messages and the sysop's check show it. A Linux path (one that
// starts with "/", or holds "/" and no backslash) is shown as written, ending in "/"
// before a file name; a DOS path (C:\BBS\NODE1, NODE1) in capitals with its backslash.
// What is opened is unaffected.
ShortString ShownDropPath(const ShortString& dropPath);
bool IsLinuxPath(const ShortString& dropPath);      // the drop path is written as a Linux path
ShortString TrimBlanks(const ShortString& text);    // without leading and trailing blanks
void ReadDoorSys();      // DOOR.SYS (GAP, Renegade, Telegard, Nexus)
void ReadDorinfo();      // DORINFO1.DEF (RBBS), or the node's DORINFO<n>.DEF
void ReadCallinfo();     // CALLINFO.BBS (Wildcat)
void ReadSfdoors();      // SFDOORS.DAT (Spitfire)
void ReadPcboardSys();   // PCBOARD.SYS with the USERS file (PCBoard)
void ReadChainTxt();     // CHAIN.TXT (WWIV)
void ReadTribbsSys();    // TRIBBS.SYS (TriBBS)
void ReadDoor32Sys();    // DOOR32.SYS, with the caller's socket when it names one
// BBSDEV.DRP: the file BBSDEV_DRP names, else BBSDEV.DRP in DropPath.
void ReadBbsdevDrp();
// The BBSDEV.DRP that BBSDEV_DRP names, else the first drop file of any kind found in
// DropPath, read by its own reader.
void ReadAnyDropFile();
