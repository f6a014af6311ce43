#pragma once
// Kalmora, the door kit: everything a door program uses, in one header.
//     #include <kalmora/kalmora.h>
// Built with `c++ -std=c++20 door.cpp $(pkg-config --cflags --libs kalmora)`, or with
// CMake's find_package(Kalmora CONFIG) and the target Kalmora::kit. The guide is
// door-kit.md (share/doc/kalmora/docs/). The headers below name one another from the
// kit's root ("kit/link/Output.h"); that root is include/kalmora/ on the include path.

// Short strings, text files, numbers, the command tail, halt and run-time errors.
#include "runtime/Halt.h"
#include "runtime/Number.h"
#include "runtime/Params.h"
#include "runtime/ShortString.h"
#include "runtime/TextFile.h"

// What the PC, DOS and the host give a program: files, time, the log, host options.
#include "platform/Dos.h"
#include "platform/Host.h"
#include "platform/Pc.h"

// The session record, the one start-up call, the configuration and drop files.
#include "kit/session/BbsdevDrp.h"
#include "kit/session/CallEnd.h"
#include "kit/session/Check.h"
#include "kit/session/Configuration.h"
#include "kit/session/DropFiles.h"
#include "kit/session/Session.h"
#include "kit/session/StartDoor.h"
#include "kit/session/Startup.h"

// Output to both screens, the local console and screen memory, the serial driver.
#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"
#include "kit/link/Output.h"
#include "kit/link/ScreenMemory.h"
#include "kit/link/SerialDriver.h"

// Input with the time limits, the status bar, the sysop keys, chat, showing a file.
#include "kit/interaction/Chat.h"
#include "kit/interaction/Input.h"
#include "kit/interaction/ShowFile.h"
#include "kit/interaction/StatusLine.h"
#include "kit/interaction/SysopKeys.h"
