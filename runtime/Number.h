#pragma once
// Whole-text number conversion and decimal formatting.
#include <cstdint>
#include "runtime/ShortString.h"

// Converts a whole text to a 32-bit integer: leading blanks skipped, an optional
// "+" or "-", then decimal digits, or "$" and hexadecimal digits. Anything else
// anywhere (a trailing blank included), no digit at all, or a value outside 32 bits
// makes the text invalid: the result is 0 and ok (when given) is false.
int32_t TextToNumber(const ShortString& text, bool* ok = nullptr);

// The decimal text of a value: a minus sign when negative, no leading zeros or blanks.
ShortString NumberToText(int32_t value);

// The decimal text right-aligned in a field of width (wider values take what they need).
ShortString NumberToText(int32_t value, unsigned width);
