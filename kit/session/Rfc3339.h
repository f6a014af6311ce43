#pragma once
// Date and time as RFC 3339 writes them ("2026-08-29T20:00:00Z",
// "2026-08-29T22:00:00.5+02:00"), to seconds since 1970-01-01 00:00 UTC and back.
#include <cstdint>
#include "runtime/ShortString.h"

// False, and seconds untouched, when the text is not a whole RFC 3339 date and time
// (a "T" or "t" between them; "Z", "z" or an offset of +hh:mm or -hh:mm; fractions of
// a second allowed and dropped).
bool Rfc3339ToUtc(const ShortString& text, int64_t& seconds);
// The UTC form, "YYYY-MM-DDThh:mm:ssZ" (years 0-9999).
ShortString UtcToRfc3339(int64_t seconds);
