// PCBOARD.SYS, PCBoard's 128-byte binary record, and the caller's 400-byte record
// in the BBS's user file USERS; or, where USERS is not in the drop folder, the
// caller's record in USERS.SYS, the user file PCBoard writes for doors (Synchronet
// writes it with PCBOARD.SYS).
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "platform/Dos.h"
#include "runtime/Number.h"

static constexpr uint16_t PcboardRecordSize = 128;
static constexpr uint16_t UsersRecordSize = 400;

// USERS.SYS: a 40-byte header (version, record number, the size of the fixed record
// that follows, conference and application sizes, an "updated" flag), then the caller's
// fixed record. Its texts end at a NUL or at the end of their field.
static constexpr uint16_t UsersSysHeaderSize = 40;
static constexpr unsigned UsersSysSizeOfRec = 6;        // 16-bit: bytes in the fixed record
static constexpr unsigned UsersSysCity = 26, UsersSysCityLength = 25;
static constexpr unsigned UsersSysPhone = 64, UsersSysPhoneLength = 14;   // business / data phone
static constexpr unsigned UsersSysLevel = 105;           // 16-bit security level
static constexpr uint16_t UsersSysNeeded = UsersSysLevel + 2;   // of the fixed record

// Reads one whole record at a byte offset into buffer and closes the file.
// False on any error: open is checked by the caller, so here seek, a short read,
// read or close.
static bool ReadRecord(int16_t handle, int32_t offset, uint8_t* buffer, uint16_t size) {
    bool ok = true;
    int32_t position = 0;
    if (offset < 0 || DosSeek(handle, offset, 0, position) != 0 || position != offset) ok = false;
    uint16_t done = 0;
    if (ok && (DosRead(handle, buffer, size, done) != 0 || done != size)) ok = false;
    if (DosClose(handle) != 0) ok = false;
    return ok;
}

static int16_t Word(const uint8_t* record, unsigned offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(record[offset] | record[offset + 1] << 8));
}

// A fixed-width field, taken byte for byte and trimmed of blanks.
static ShortString Field(const uint8_t* record, unsigned offset, unsigned length) {
    return TrimBlanks(ShortString(record + offset, length));
}

// A USERS.SYS text field: up to its NUL, trimmed of blanks.
static ShortString ZeroEndedField(const uint8_t* record, unsigned offset, unsigned length) {
    unsigned used = 0;
    while (used < length && record[offset + used] != 0) ++used;
    return TrimBlanks(ShortString(record + offset, used));
}

void ReadPcboardSys() {
    static uint8_t pcboard[PcboardRecordSize];
    static uint8_t user[UsersRecordSize];

    ShortString pcboardName = DropFileName("pcboard.sys");
    if (!FileExists(pcboardName))
        DropFileError(DropNotFoundPrefix, "PCBOARD.SYS not found!", RefusedDropFileNote(pcboardName));
    ShortString usersTested = DropFileName("USERS");
    bool usersSys = !FileExists(usersTested) && FileExists(DropFileName("USERS.SYS"));
    if (!usersSys && !FileExists(usersTested))
        DropFileError(DropNotFoundPrefix, "USERS not found!", RefusedDropFileNote(usersTested));
    NoteDropFileFound(pcboardName);

    int16_t handle = -1;
    if (DosOpen(pcboardName, DosOpenReadWrite, handle) != 0) DropFileError(DropOpenFailedPrefix, "PCBOARD.SYS!");
    if (!ReadRecord(handle, 0, pcboard, PcboardRecordSize)) DropFileError(DropReadFailedPrefix, "PCBOARD.SYS!");

    ShortString city, phone;
    int16_t level = 0;
    if (usersSys) {
        // The caller's own record, whatever PCBOARD.SYS's record number says.
        static uint8_t header[UsersSysHeaderSize];
        if (DosOpen(DropFileName("users.sys"), DosOpenReadWrite, handle) != 0)
            DropFileError(DropOpenFailedPrefix, "USERS.SYS!");
        uint16_t done = 0;
        bool ok = DosRead(handle, header, UsersSysHeaderSize, done) == 0 && done == UsersSysHeaderSize;
        ok = ok && static_cast<uint16_t>(Word(header, UsersSysSizeOfRec)) >= UsersSysNeeded;
        if (!ok) {
            DosClose(handle);
            DropFileError(DropReadFailedPrefix, "USERS.SYS!");
        }
        if (!ReadRecord(handle, UsersSysHeaderSize, user, UsersSysNeeded)) DropFileError(DropReadFailedPrefix, "USERS.SYS!");
        city = ZeroEndedField(user, UsersSysCity, UsersSysCityLength);
        phone = ZeroEndedField(user, UsersSysPhone, UsersSysPhoneLength);
        level = Low16(Word(user, UsersSysLevel));
    } else {
        if (DosOpen(DropFileName("users"), DosOpenReadWrite, handle) != 0) DropFileError(DropOpenFailedPrefix, "USERS!");
        // Records count from 1; a number of 0 or less lies before the file and fails.
        int32_t recordNumber = Word(pcboard, 23);
        int32_t offset = (recordNumber - 1) * UsersRecordSize;
        if (!ReadRecord(handle, offset, user, UsersRecordSize)) DropFileError(DropReadFailedPrefix, "USERS!");
        city = Field(user, 25, 24);
        phone = Field(user, 61, 13);
        level = user[107];
    }

    Session.ComPort = static_cast<int16_t>(pcboard[125] - '0');   // a blank gives -16: no port
    Session.ErrorCorrected = pcboard[10] == '1';
    Session.NodeNumber = pcboard[111];
    Session.BaudRate = TextToNumber(Field(pcboard, 18, 5));        // a word gives 0: local
    Session.UserName = Field(pcboard, 84, 25);
    Session.UserAlias = Session.UserName;
    Session.UserCity = city;
    Session.AnsiGraphics = pcboard[11] == 'Y';
    Session.SecurityLevel = level;
    Session.TimeLimit = Word(pcboard, 109);
    Session.UserPhone = phone;
}
