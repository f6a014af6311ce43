// PCBOARD.SYS, PCBoard's 128-byte binary record, and the caller's 400-byte record
// in the BBS's user file USERS.
#include "kit/session/DropFiles.h"
#include "kit/session/DropFilesFrame.h"
#include "kit/session/Session.h"
#include "platform/Dos.h"
#include "runtime/Number.h"

static constexpr uint16_t PcboardRecordSize = 128;
static constexpr uint16_t UsersRecordSize = 400;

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

void ReadPcboardSys() {
    static uint8_t pcboard[PcboardRecordSize];
    static uint8_t user[UsersRecordSize];

    ShortString pcboardName = DropFileName("pcboard.sys");
    if (!FileExists(pcboardName)) DropFileError(DropNotFoundPrefix, "PCBOARD.SYS not found!");
    ShortString usersTested = DropFileName("USERS");
    if (!FileExists(usersTested)) DropFileError(DropNotFoundPrefix, "USERS not found!");
    NoteDropFileFound(pcboardName);

    int16_t handle = -1;
    if (DosOpen(pcboardName, DosOpenReadWrite, handle) != 0) DropFileError(DropOpenFailedPrefix, "PCBOARD.SYS!");
    if (!ReadRecord(handle, 0, pcboard, PcboardRecordSize)) DropFileError(DropReadFailedPrefix, "PCBOARD.SYS!");

    if (DosOpen(DropFileName("users"), DosOpenReadWrite, handle) != 0) DropFileError(DropOpenFailedPrefix, "USERS!");
    // Records count from 1; a number of 0 or less lies before the file and fails.
    int32_t recordNumber = Word(pcboard, 23);
    int32_t offset = (recordNumber - 1) * UsersRecordSize;
    if (!ReadRecord(handle, offset, user, UsersRecordSize)) DropFileError(DropReadFailedPrefix, "USERS!");

    Session.ComPort = static_cast<int16_t>(pcboard[125] - '0');   // a blank gives -16: no port
    Session.ErrorCorrected = pcboard[10] == '1';
    Session.NodeNumber = pcboard[111];
    Session.BaudRate = TextToNumber(Field(pcboard, 18, 5));        // a word gives 0: local
    Session.UserName = Field(pcboard, 84, 25);
    Session.UserAlias = Session.UserName;
    Session.UserCity = Field(user, 25, 24);
    Session.AnsiGraphics = pcboard[11] == 'Y';
    Session.SecurityLevel = user[107];
    Session.TimeLimit = Word(pcboard, 109);
    Session.UserPhone = Field(user, 61, 13);
}
