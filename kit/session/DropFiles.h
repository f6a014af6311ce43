#pragma once
// The drop-file readers: each fills the session record from its file in DropPath
// or ends the program with its own message.
#include "runtime/ShortString.h"
bool FileExists(const ShortString& name);
ShortString TrimBlanks(const ShortString& text);
void ReadDoorSys();
void ReadDorinfo();
void ReadCallinfo();
void ReadSfdoors();
void ReadPcboardSys();
void ReadChainTxt();
void ReadTribbsSys();
