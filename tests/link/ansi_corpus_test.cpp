// Real ANSI art rendered on the door's window.
#include "screen_fixture.h"

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(KALMO_CORPUS_DIR)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ans") == 0) files.push_back(name);
        }
        closedir(dir);
    }
    return files;
}

std::string ReadCorpus(const std::string& name) {
    std::ifstream in(std::string(KALMO_CORPUS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using AnsiCorpus = ScreenTest;

// The bulk path (runs of glyphs written in one piece) must render exactly what the
// byte-at-a-time state machine renders, and neither may touch the status rows.
TEST_F(AnsiCorpus, EveryFileRendersTheSameByteByByteAndStaysInTheWindow) {
    std::vector<std::string> files = CorpusFiles();
    ASSERT_FALSE(files.empty()) << "no ANSI corpus at " KALMO_CORPUS_DIR;
    for (const std::string& name : files) {
        std::string art = ReadCorpus(name);
        SetUp();
        // Looked at after every byte, so that no scroll or blank is owed for long.
        for (char c : art) {
            LocalAnsiChar(static_cast<uint8_t>(c));
            Video();
        }
        std::vector<uint8_t> slow(Video(), Video() + 4000);
        uint8_t slowX = WhereX(), slowY = WhereY(), slowAttr = CurrentAttribute;
        ShortString slowState = AnsiState;
        ExpectStatusRowsUntouched();

        // In one piece, and in pieces of 1 to 13 bytes that split sequences anywhere.
        for (unsigned piece : {0u, 1u}) {
            SetUp();
            if (piece == 0) {
                Ansi(art);
            } else {
                for (size_t at = 0; at < art.size(); at += piece, piece = piece % 13 + 1) Ansi(art.substr(at, piece));
            }
            EXPECT_TRUE(std::equal(slow.begin(), slow.end(), Video())) << name << (piece ? " in pieces" : "");
            EXPECT_EQ(WhereX(), slowX) << name;
            EXPECT_EQ(WhereY(), slowY) << name;
            EXPECT_EQ(CurrentAttribute, slowAttr) << name;
            EXPECT_TRUE(AnsiState == slowState) << name;
            ExpectStatusRowsUntouched();
        }
    }
}

TEST_F(AnsiCorpus, KnownCells) {
    std::string lpsearch = ReadCorpus("wwiv-lpsearch.ans");
    std::string mainmenu = ReadCorpus("magicka-mainmenu.ans");
    ASSERT_FALSE(lpsearch.empty() || mainmenu.empty()) << "no ANSI corpus at " KALMO_CORPUS_DIR;

    // Clear, bright blue frame top of exactly 80 cells (the cursor wraps at once), then
    // the side bar and a bright yellow text on row 2; "ESC[s LF ESC[u" cancels the LF.
    Ansi(lpsearch.substr(0, lpsearch.find("for a specific")));
    EXPECT_EQ(CharAt(1, 1), 0xDA);
    EXPECT_EQ(AttrAt(1, 1), 0x09);
    EXPECT_EQ(CharAt(80, 1), 0xBF);
    EXPECT_EQ(CharAt(1, 2), 0xB3);
    EXPECT_EQ(RowText(2, 3, 22), "Option [A] searches ");
    EXPECT_EQ(AttrAt(3, 2), 0x0E);
    EXPECT_EQ(WhereX(), 23);
    EXPECT_EQ(WhereY(), 2);

    // CR LF, 7 columns right, then bright black on light grey.
    SetUp();
    Ansi(mainmenu.substr(0, 40));
    EXPECT_EQ(CharAt(8, 2), 0xDF);
    EXPECT_EQ(AttrAt(8, 2), 0x78);
    EXPECT_EQ(AttrAt(9, 2), 0x07);
}

}  // namespace
