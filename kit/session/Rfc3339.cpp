// RFC 3339 date and time to and from seconds since 1970 (UTC), with the civil-calendar
// day count of the proleptic Gregorian calendar.
#include "kit/session/Rfc3339.h"

namespace {

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count as the last months of the year before, so a leap day falls at the
    // very end of the shifted year.
    year -= month <= 2;
    // Rounds down instead of toward zero: year -1 falls in era -1, which keeps yearOfEra within
    // 0-399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March is month 0 here and February 11; (153 * m + 2) / 5 gives the days before month m: 0
    // for March, 31 for April, 61 for May.
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years hold 146097 days; 719468 is the day count from 0000-03-01 to 1970-01-01, which
    // itself therefore gives 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

unsigned DaysInMonth(int64_t year, unsigned month) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// count decimal digits at position (0-based) into value; false when they are not there.
bool Digits(const ShortString& text, unsigned& position, unsigned count, unsigned& value) {
    value = 0;
    for (unsigned i = 0; i < count; ++i, ++position) {
        if (position >= text.Length) return false;
        uint8_t c = text.Chars[position];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool Literal(const ShortString& text, unsigned& position, uint8_t c) {
    // The position moves only on a match, so a caller can try 'T' and then 't' at the same place.
    if (position >= text.Length || text.Chars[position] != c) return false;
    ++position;
    return true;
}

void Put(ShortString& out, unsigned value, unsigned width) {
    char digits[4];
    // Fills from the right, so 7 in width 2 gives "07"; width must not exceed the 4 places of
    // digits.
    for (unsigned i = width; i-- > 0; value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    out.Append(reinterpret_cast<const uint8_t*>(digits), width);
}

}  // namespace

bool Rfc3339ToUtc(const ShortString& text, int64_t& seconds) {
    unsigned at = 0, year, month, day, hour, minute, second;
    if (!Digits(text, at, 4, year) || !Literal(text, at, '-') || !Digits(text, at, 2, month) ||
        !Literal(text, at, '-') || !Digits(text, at, 2, day))
        return false;
    if (!Literal(text, at, 'T') && !Literal(text, at, 't')) return false;
    if (!Digits(text, at, 2, hour) || !Literal(text, at, ':') || !Digits(text, at, 2, minute) ||
        !Literal(text, at, ':') || !Digits(text, at, 2, second))
        return false;
    // The month is tested before DaysInMonth runs, because it indexes the table there.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)   // 60: a leap second
        return false;
    if (Literal(text, at, '.')) {
        unsigned start = at;
        while (at < text.Length && text.Chars[at] >= '0' && text.Chars[at] <= '9') ++at;
        if (at == start) return false;
    }
    int64_t offset = 0;
    if (!Literal(text, at, 'Z') && !Literal(text, at, 'z')) {
        if (at >= text.Length || (text.Chars[at] != '+' && text.Chars[at] != '-')) return false;
        int sign = text.Chars[at++] == '-' ? -1 : 1;
        unsigned offsetHour, offsetMinute;
        if (!Digits(text, at, 2, offsetHour) || !Literal(text, at, ':') || !Digits(text, at, 2, offsetMinute) ||
            offsetHour > 23 || offsetMinute > 59)
            return false;
        // A zone ahead of UTC gives a positive offset, subtracted below: 22:00:00+02:00 gives 7200
        // and so 20:00:00 UTC.
        offset = sign * static_cast<int64_t>(offsetHour * 3600 + offsetMinute * 60);
    }
    if (at != text.Length) return false;
    seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

ShortString UtcToRfc3339(int64_t seconds) {
    // Rounds down before 1970 so that rest stays within 0-86399: -1 gives day -1 and rest 86399,
    // which is 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    // The civil date of a day count (the inverse of DaysFromCivil).
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing, so that a leap day stays in its own year: day 1460
    // gives 1459 / 365 = 3, not 4.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Undoes the month formula of DaysFromCivil: dayOfYear 306 gives mp 10, which is January, and
    // day 1.
    unsigned mp = (5 * dayOfYear + 2) / 153;
    unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    unsigned month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
    if (year < 0) year = 0;
    if (year > 9999) year = 9999;
    ShortString out;
    Put(out, static_cast<unsigned>(year), 4);
    out += '-';
    Put(out, month, 2);
    out += '-';
    Put(out, day, 2);
    out += 'T';
    Put(out, static_cast<unsigned>(rest / 3600), 2);
    out += ':';
    Put(out, static_cast<unsigned>(rest / 60 % 60), 2);
    out += ':';
    Put(out, static_cast<unsigned>(rest % 60), 2);
    out += 'Z';
    return out;
}
