#pragma once
// What the console, interpreter and screen-memory tests share: a clean console with the
// door's window (rows 1-23), and a look at video memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"
#include "platform/Pc.h"
#include "platform/pc/Keyboard.h"

inline uint8_t* Video() { return VideoMemory(0xB800); }
inline uint8_t CharAt(int column, int row) { return Video()[((row - 1) * 80 + column - 1) * 2]; }
inline uint8_t AttrAt(int column, int row) { return Video()[((row - 1) * 80 + column - 1) * 2 + 1]; }
// Columns from..to of a row as text.
inline std::string RowText(int row, int from = 1, int to = 80) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(CharAt(c, row));
    return s;
}
inline void Ansi(const std::string& bytes) {
    LocalAnsiWriteBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

struct ScreenTest : ::testing::Test {
    void SetUp() override {
        // Keys left over (an empty poll would idle, so the buffer is looked at directly).
        while (!KeyboardEmpty())
            if (ConsoleReadKey() == 0) ConsoleReadKey();
        AnsiState.Clear();
        SavedRow = SavedColumn = 1;
        SetWindow(1, 1, 80, 25);
        CurrentAttribute = 0x4F;   // the status rows' colour: anything outside the window shows up
        ClearWindow();
        SetWindow(1, 1, 80, 23);
        CurrentAttribute = 7;
        ClearWindow();
    }
    // Rows 24-25 are still as SetUp left them.
    static void ExpectStatusRowsUntouched() {
        for (int row = 24; row <= 25; ++row)
            for (int c = 1; c <= 80; ++c) {
                ASSERT_EQ(CharAt(c, row), ' ') << "column " << c << " row " << row;
                ASSERT_EQ(AttrAt(c, row), 0x4F) << "column " << c << " row " << row;
            }
    }
};
