// PCBOARD.SYS and the caller's record in USERS: the byte layout, blank padding,
// the record number and every way the two files fail.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include "tests/session/DropBench.h"

namespace {

// PCBOARD.SYS as PCBoard writes it: fixed-width blank-padded texts, binary words.
struct PcboardSys {
    uint8_t Bytes[128];
    PcboardSys() {
        std::memset(Bytes, ' ', sizeof Bytes);
        Text(0, "-1");          // display on
        Text(2, " 0");          // printer off
        Text(10, "1");          // error-corrected
        Text(11, "Y");          // graphics
        Text(12, "A");
        Text(13, "38400");      // the port's rate: not used
        Text(18, " 9600");      // the connect rate
        Word(23, 2);            // the caller's record in USERS
        Text(25, "JOHN      ");
        Text(35, "SECRET      ");
        Word(47, 615);
        Word(49, 12);
        Text(51, "10:15");
        Word(56, 120);
        Text(84, "JOHN SMITH");
        Word(109, 90);          // minutes left
        Bytes[111] = 3;         // node
        Text(112, "23:59");
        Text(117, "0");
        Text(118, "0");
        Text(125, "2");         // port
        Bytes[127] = 0;
    }
    void Text(unsigned at, const char* text) { std::memcpy(Bytes + at, text, std::strlen(text)); }
    void Word(unsigned at, int16_t value) {
        Bytes[at] = static_cast<uint8_t>(value & 0xFF);
        Bytes[at + 1] = static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF);
    }
    std::string File() const { return std::string(reinterpret_cast<const char*>(Bytes), sizeof Bytes); }
};

// USERS with three 400-byte records: Alice, John, Zoe.
std::string Users(unsigned records = 3) {
    const char* names[] = {"ALICE", "JOHN SMITH", "ZOE"};
    const char* cities[] = {"OMAHA, NE", "SPRINGFIELD, IL", "Z\x81RICH"};
    const char* phones[] = {"402-555-0000", "217-555-1234", "044-555-1111"};
    std::string file;
    for (unsigned i = 0; i < records; ++i) {
        std::string record(400, ' ');
        record.replace(0, std::strlen(names[i % 3]), names[i % 3]);
        record.replace(25, std::strlen(cities[i % 3]), cities[i % 3]);
        record.replace(61, std::strlen(phones[i % 3]), phones[i % 3]);
        record[107] = static_cast<char>(i % 3 == 1 ? 210 : 10 + i);
        file += record;
    }
    return file;
}

SessionRecord John() {
    SessionRecord r = Configured("node1");
    r.ComPort = 2;
    r.ErrorCorrected = true;
    r.NodeNumber = 3;
    r.BaudRate = 9600;
    r.UserName = r.UserAlias = "JOHN SMITH";
    r.UserCity = "SPRINGFIELD, IL";
    r.AnsiGraphics = true;
    r.SecurityLevel = 210;
    r.TimeLimit = 90;
    r.UserPhone = "217-555-1234";
    return r;
}

DropRun ReadPcboard(const ScratchFolder& folder, const std::string& pcboard, const std::string& users) {
    folder.Write("KALMO1.CFG", Configuration("PCB", "node1"));
    folder.Folder("node1");
    folder.Write("node1/PCBOARD.SYS", pcboard);
    folder.Write("node1/USERS", users);
    return ReadDrop(folder.Path);
}

TEST(PcboardSys, FixtureFillsExactlyItsFields) {
    ScratchFolder folder;
    DropRun run = ReadPcboard(folder, PcboardSys().File(), Users());
    ASSERT_TRUE(run.Returned) << run.Message();
    EXPECT_EQ(Describe(run.Record), Describe(John()));
    EXPECT_EQ(run.Message(), "");
}

TEST(PcboardSys, Bytes) {
    struct Case {
        const char* Name;
        std::function<void(PcboardSys&)> Edit;
        std::function<void(SessionRecord&)> Change;
    } cases[] = {
        {"rate padded on both sides", [](PcboardSys& p) { p.Text(18, " 240 "); }, [](SessionRecord& r) { r.BaudRate = 240; }},
        {"rate left-aligned", [](PcboardSys& p) { p.Text(18, "2400 "); }, [](SessionRecord& r) { r.BaudRate = 2400; }},
        {"rate a word: local", [](PcboardSys& p) { p.Text(18, "LOCAL"); }, [](SessionRecord& r) { r.BaudRate = 0; }},
        {"rate all blanks", [](PcboardSys& p) { p.Text(18, "     "); }, [](SessionRecord& r) { r.BaudRate = 0; }},
        {"rate with a NUL", [](PcboardSys& p) { p.Bytes[22] = 0; }, [](SessionRecord& r) { r.BaudRate = 0; }},
        {"port blank", [](PcboardSys& p) { p.Text(125, " "); }, [](SessionRecord& r) { r.ComPort = -16; }},
        {"port NUL", [](PcboardSys& p) { p.Bytes[125] = 0; }, [](SessionRecord& r) { r.ComPort = -48; }},
        {"port 0xFF", [](PcboardSys& p) { p.Bytes[125] = 0xFF; }, [](SessionRecord& r) { r.ComPort = 207; }},
        {"not error-corrected", [](PcboardSys& p) { p.Text(10, "0"); }, [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"error-corrected blank", [](PcboardSys& p) { p.Text(10, " "); }, [](SessionRecord& r) { r.ErrorCorrected = false; }},
        {"no graphics", [](PcboardSys& p) { p.Text(11, "N"); }, [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"graphics lower case", [](PcboardSys& p) { p.Text(11, "y"); }, [](SessionRecord& r) { r.AnsiGraphics = false; }},
        {"node above 127", [](PcboardSys& p) { p.Bytes[111] = 200; }, [](SessionRecord& r) { r.NodeNumber = 200; }},
        {"minutes negative", [](PcboardSys& p) { p.Word(109, -5); }, [](SessionRecord& r) { r.TimeLimit = -5; }},
        {"name padded on both sides", [](PcboardSys& p) { p.Text(84, "   JOHN  Q  SMITH        "); },
         [](SessionRecord& r) { r.UserName = r.UserAlias = "JOHN  Q  SMITH"; }},
        {"name padded with NULs", [](PcboardSys& p) { std::memset(p.Bytes + 88, 0, 21); p.Text(84, "JOHN"); },
         [](SessionRecord& r) {
             std::string name = std::string("JOHN") + std::string(21, '\0');   // only blanks are trimmed
             r.UserName = r.UserAlias = ShortString(reinterpret_cast<const uint8_t*>(name.data()), name.size());
         }},
        {"record 1", [](PcboardSys& p) { p.Word(23, 1); },
         [](SessionRecord& r) { r.UserCity = "OMAHA, NE"; r.UserPhone = "402-555-0000"; r.SecurityLevel = 10; }},
        {"record 3, the last", [](PcboardSys& p) { p.Word(23, 3); },
         [](SessionRecord& r) { r.UserCity = "Z\x81RICH"; r.UserPhone = "044-555-1111"; r.SecurityLevel = 12; }},
    };
    for (const Case& c : cases) {
        PcboardSys pcboard;
        c.Edit(pcboard);
        ScratchFolder folder;
        DropRun run = ReadPcboard(folder, pcboard.File(), Users());
        ASSERT_TRUE(run.Returned) << c.Name << ": " << run.Message();
        SessionRecord expected = John();
        c.Change(expected);
        EXPECT_EQ(Describe(run.Record), Describe(expected)) << c.Name;
    }
}

// Nothing is assigned unless both records were read whole.
TEST(PcboardSys, Failures) {
    const std::string pcboardRead = "\xFE ERROR reading from file: NODE1\\PCBOARD.SYS!";
    const std::string usersRead = "\xFE ERROR reading from file: NODE1\\USERS!";
    auto record = [](int16_t n) { PcboardSys p; p.Word(23, n); return p.File(); };
    struct Case {
        const char* Name;
        std::string Pcboard, Users;
        std::string Message;
    } cases[] = {
        {"PCBOARD.SYS of 127 bytes", PcboardSys().File().substr(0, 127), Users(), pcboardRead},
        {"PCBOARD.SYS empty", "", Users(), pcboardRead},
        {"record beyond USERS", record(4), Users(), usersRead},
        {"record partly beyond USERS", record(3), Users().substr(0, 1000), usersRead},
        {"USERS empty", record(1), "", usersRead},
        {"record 0", record(0), Users(), usersRead},
        {"record negative", record(-1), Users(), usersRead},
        {"record most negative", record(-32768), Users(), usersRead},
        {"record huge", record(32767), Users(), usersRead},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        DropRun run = ReadPcboard(folder, c.Pcboard, c.Users);
        EXPECT_FALSE(run.Returned) << c.Name;
        EXPECT_EQ(run.Result.ExitCode, 0) << c.Name;
        EXPECT_EQ(run.Message(), c.Message) << c.Name;
    }
}

// USERS.SYS, PCBoard's door user file, as Synchronet writes it beside PCBOARD.SYS: a
// 40-byte header (version 145, the record number, the fixed record's size 218, ...),
// then the fixed record: NUL-ended texts, name 26 bytes, city 25, password 13, two
// phones of 14, ..., the security level a 16-bit word at 105.
std::string UsersSys(uint16_t sizeOfRec = 218, uint16_t level = 90) {
    std::string file(40 + 218, '\0');
    auto word = [&](size_t at, uint16_t value) {
        file[at] = static_cast<char>(value & 0xFF);
        file[at + 1] = static_cast<char>(value >> 8);
    };
    auto text = [&](size_t at, const char* value) { file.replace(at, std::strlen(value), value); };
    word(0, 145);
    word(2, 7);            // record number: low word of a long
    word(6, sizeOfRec);
    word(8, 1);
    word(10, 7);
    word(12, 5);
    text(40 + 0, "JOHN SMITH");
    text(40 + 26, "SPRINGFIELD, IL");
    text(40 + 51, "SECRET");
    text(40 + 64, "217-555-1234");
    text(40 + 78, "217-555-9999");
    file[40 + 101] = 'Z';
    word(40 + 105, level);
    return file;
}

// Without USERS the caller's record comes from USERS.SYS, whatever record number
// PCBOARD.SYS holds; USERS, when there, is still the one read.
TEST(PcboardSys, UsersSysWhenUsersIsAbsent) {
    struct Case {
        const char* Name;
        std::string UsersSys;
        bool WithUsers;
        int16_t PcboardRecord;
        std::string Message;   // "" = read
        int16_t Level;
        const char* Phone;
    } cases[] = {
        {"USERS.SYS alone", UsersSys(), false, 2, "", 90, "217-555-1234"},
        {"record number beyond any USERS", UsersSys(), false, 9, "", 90, "217-555-1234"},
        {"a level above 255", UsersSys(218, 300), false, 2, "", 300, "217-555-1234"},
        {"USERS wins", UsersSys(), true, 2, "", 210, "217-555-1234"},
        {"header only", UsersSys().substr(0, 40), false, 2, "\xFE ERROR reading from file: NODE1\\USERS.SYS!", 0, ""},
        {"record cut short", UsersSys().substr(0, 40 + 100), false, 2, "\xFE ERROR reading from file: NODE1\\USERS.SYS!", 0, ""},
        {"fixed record too small", UsersSys(50), false, 2, "\xFE ERROR reading from file: NODE1\\USERS.SYS!", 0, ""},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("PCB", "node1"));
        PcboardSys pcboard;
        pcboard.Word(23, c.PcboardRecord);
        folder.Write("node1/PCBOARD.SYS", pcboard.File());
        folder.Write("node1/USERS.SYS", c.UsersSys);
        if (c.WithUsers) folder.Write("node1/USERS", Users());
        DropRun run = ReadDrop(folder.Path);
        SCOPED_TRACE(c.Name);
        if (!c.Message.empty()) {
            EXPECT_FALSE(run.Returned);
            EXPECT_EQ(run.Message(), c.Message);
            continue;
        }
        ASSERT_TRUE(run.Returned) << run.Message();
        SessionRecord expected = John();
        expected.SecurityLevel = c.Level;
        expected.UserPhone = c.Phone;
        EXPECT_EQ(Describe(run.Record), Describe(expected));
        EXPECT_EQ(run.Found, "PCBOARD.SYS");
    }
}

TEST(PcboardSys, MissingFiles) {
    {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("PCB", "node1"));
        folder.Write("node1/USERS", Users());
        EXPECT_EQ(ReadDrop(folder.Path).Message(), "\xFE ERROR: NODE1\\PCBOARD.SYS not found!");
    }
    {
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("PCB", "node1"));
        folder.Write("node1/pcboard.sys", PcboardSys().File());
        DropRun run = ReadDrop(folder.Path);
        EXPECT_FALSE(run.Returned);
        EXPECT_EQ(run.Message(), "\xFE ERROR: NODE1\\USERS not found!");
    }
    {
        // USERS is tested by its capital name and opened by the small one: a folder
        // called "users" next to the file is an open failure.
        ScratchFolder folder;
        folder.Write("KALMO1.CFG", Configuration("PCB", "node1"));
        folder.Write("node1/pcboard.sys", PcboardSys().File());
        folder.Write("node1/USERS", Users());
        folder.Folder("node1/users");
        EXPECT_EQ(ReadDrop(folder.Path).Message(), "\xFE ERROR opening file:  NODE1\\USERS!");
    }
}

}  // namespace
