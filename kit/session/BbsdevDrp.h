#pragma once
// BBSDEV.DRP, the drop file of today's BBSes that tells a door what the older ones
// cannot: the caller's screen size, terminal encoding, a stable user key and the time
// of logoff. Nineteen lines of UTF-8 (CR LF or LF); a newer minor version may add
// lines after them, a newer major version is another format.
#include <cstdint>
#include "runtime/ShortString.h"

// The file's fields as read, for the door and for a program that writes the file
// again from them. Texts are as the file has them (UTF-8); the session record holds
// the names in code page 437.
struct BbsdevFields {
    bool Read = false;                       // the session was read from a BBSDEV.DRP
    ShortString Version;                     // 1: "1.0"
    ShortString CommType;                    // 2: "stdio", "socket" or "local"
    int32_t Handle = -1;                     // 3: the socket's handle (socket only)
    ShortString Alias;                       // 4
    ShortString UserKey;                     // 5: stable, opaque
    int32_t ScreenWidth = 80;                // 6
    int32_t ScreenHeight = 25;               // 7
    bool Ansi = true;                        // 8
    bool Rip = false;                        // 9
    ShortString CtermVersion;                // 10: may be empty
    ShortString LogoffTime;                  // 11: RFC 3339, may be empty
    bool HasLogoff = false;
    int64_t LogoffUtc = 0;                   //     in seconds since 1970 (UTC)
    ShortString Encoding;                    // 12: an IANA name ("IBM437", "UTF-8")
    ShortString Language;                    // 13: BCP 47
    ShortString BbsSoftware;                 // 14: name and version
    ShortString BoardName;                   // 15
    ShortString SysopAlias;                  // 16
    ShortString AccessLevel;                 // 17: a number, "sysop" or "cosysop"
    int32_t Node = 1;                        // 18
    bool LocalDisplay = false;               // 19
};
extern BbsdevFields Bbsdev;

// The environment variable a BBS names the file with.
constexpr const char* BbsdevVariable = "BBSDEV_DRP";
// True when an IANA character set name ("UTF-8", "utf8", "csUTF8") is UTF-8.
bool EncodingIsUtf8(const ShortString& ianaName);
// BBSDEV_DRP's path when it is set and not empty.
bool BbsdevNamedFile(ShortString& path);
// Reads the file named (a host or DOS path), or when named is empty BBSDEV.DRP in
// DropPath, as ReadBbsdevDrp does.
void ReadBbsdevDrpAt(const ShortString& named);
// BBSDEV.DRP in DropPath, whatever BBSDEV_DRP says (AUTO's search of the folder).
void ReadBbsdevDrpInFolder();
