/*
 * Does calendar arithmetic on local date and time parts and converts them to text and back through
 * percent directives. Dates pass through a day count from 1970-01-01, which carries days across
 * months and lets two values be compared once ToGMT has shifted each by its zone. Set checks parts
 * before it stores them, while Add moves a value through Normalize. Format and Parse each run a
 * small interpreter over the format string, sharing ReadDirective, the text table and the
 * international settings. Those settings sit in one Library object, filled from WIN.INI at first
 * need and marked stale by CalTimeIniChanged. Errors go to one optional handler.
 */
#include "foundation/CalTime.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/TimeStrings.h"

namespace {

// ---- small arithmetic helpers (floor division for negative operands) ----

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division truncates toward zero, so a quotient with a remainder and operands of opposite
    // sign is one too high: -1 / 400 gives 0, corrected here to -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// For a positive b the result lies in 0 to b - 1, also when a is negative: FloorMod(-1, 12) is 11.
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int month, int64_t year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The zero length for a bad month also keeps the table index below in range.
    if (month < 1 || month > 12) return 0;
    return (month == 2 && IsLeap(year)) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a Gregorian date (any year, month 1-12, any day offset).
int64_t DaysFromCivil(int64_t y, int m, int64_t d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it moves no other month.
    y -= m <= 2;
    int64_t era = FloorDiv(y, 400);
    int64_t yoe = y - era * 400;
    // Days before the month in a March-based year, by an integer formula: March gives 0, April
    // (153 * 1 + 2) / 5 = 31. The day is simply added, so a day past the end of the month runs on
    // into the next.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 moves the origin from
    // 0000-03-01 to 1970-01-01. That date itself gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. It must keep the same March-based year and the same 719468 offset,
// or a date would not survive the round trip that Normalize makes.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the exact year of the era. Day 1460,
    // the leap day that closes the first four years, becomes 1459 and falls in year 3 instead of
    // 4.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March, 0 to 11; 10 and 11 are January and February, which is why
    // the calendar year goes up by one for them below.
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) ++y;
}

// Normalize works on a 64-bit year, and this holds the result at the limits of the 32-bit field
// instead of letting it wrap.
int32_t ClampYear(int64_t y) {
    return static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

std::tm LocalNow() {
    MClockService& clock = TheClockService();
    return clock.ToLocal(clock.Now());
}

// Standard offset of the system's zone at `epoch`, whole hours west of Greenwich.
int SystemZone(int64_t epoch) {
    MZoneInfo z = TheClockService().ZoneAt(epoch);
    // Takes the hour of summer time out of the offset, then turns east into west. An offset of
    // -14400 seconds with dst set gives 18000 / 3600 = 5; a part hour is dropped, so 19800 seconds
    // east gives -5.
    return -(z.secondsEast - (z.dst ? 3600 : 0)) / 3600;
}
int SystemZone() { return SystemZone(TheClockService().Now()); }

// ---- library state ----

CalTimeErrorHandler g_errorHandler = nullptr;

// State shared by every CalTime: the count of uses, the cached settings and the text table. While
// intlLoaded is false the contents of intl are not to be used; GetCalTimeIntl fills them first.
struct Library {
    int uses = 0;
    bool intlLoaded = false;
    CalTimeIntl intl;
    timestrings::Table table{timestrings::Image(), timestrings::kImageSize};
};

Library& Lib() {
    // Built on the first call, so code that runs during static initialisation also finds it ready.
    static Library lib;
    return lib;
}

void Report(int code, long value) {
    // The handler runs in the middle of the failing operation, before that operation returns its
    // own result.
    if (g_errorHandler) g_errorHandler(code, value);
}

// Reads the flags and letter of one directive after its '%': "l" (long) or "o" (ordinal), not
// both, then the letter. On a clash or a format that ends, `bad` is the offending character.
bool ReadDirective(const char*& f, bool& lng, bool& ord, char& d, long& bad) {
    // A repeated flag is harmless, so "%lld" reads like "%ld", while "%lod" is a clash. Since both
    // flag letters are consumed here, neither can serve as a directive letter.
    while (*f == 'l' || *f == 'o') {
        if ((*f == 'l' && ord) || (*f == 'o' && lng)) {
            bad = *f;
            return false;
        }
        (*f == 'l' ? lng : ord) = true;
        ++f;
    }
    d = *f;
    // The position stays on the terminator, so a format ending in a lone percent sign is refused
    // without reading past its end.
    if (d == 0) {
        bad = 0;
        return false;
    }
    ++f;
    return true;
}

std::string_view Text(int index) {
    // A bad index reports error 16 and yields an empty text, which Put writes as nothing and
    // HeadIs refuses to match.
    if (index < 0 || index >= static_cast<int>(timestrings::kCount)) {
        Report(kCalErrInternal, index);
        return {};
    }
    return Lib().table.Text(index);
}

// The name of a zone (whole hours west of Greenwich).
std::string ZoneName(int zone) {
    // The table holds the zones in order around kZoneGmt, twelve below it and eleven above. Set
    // also accepts -13, which takes the line below and becomes "GMT+13".
    if (zone >= -12 && zone <= 11) return std::string(Text(timestrings::kZoneGmt + zone));
    // Outside the named range: the same "GMT+h" form the table uses east of Greenwich.
    return zone < 0 ? "GMT+" + std::to_string(-zone) : "GMT-" + std::to_string(zone);
}

// The name of the Heisei era, in UTF-8.
constexpr std::string_view kEraName = "\xE5\xB9\xB3\xE6\x88\x90";

std::string_view OrdinalSuffix(long v) {
    long a = v < 0 ? -v : v;
    long tens = a % 100;
    int idx;
    // Numbers ending in 10 to 19 share the general suffix whatever their last digit: 112 leaves 12
    // and takes index 3, while 122 leaves 22 and takes index 1.
    if (tens >= 10 && tens <= 19) {
        idx = 3;
    } else {
        switch (a % 10) {
        case 1: idx = 0; break;
        case 2: idx = 1; break;
        case 3: idx = 2; break;
        default: idx = 3; break;
        }
    }
    return Text(timestrings::kSuffixSt + idx);
}

}  // namespace

CalTimeErrorHandler SetCalTimeErrorHandler(CalTimeErrorHandler handler) {
    CalTimeErrorHandler old = g_errorHandler;
    // Null switches reporting off, and the returned handler lets a caller put the earlier one back
    // afterwards.
    g_errorHandler = handler;
    return old;
}

std::string_view CalTimeErrorText(int code) {
    if (code < 0 || code > kCalErrInit) return {};
    return Lib().table.Text(timestrings::kErrorBase + code);
}

// ---------------------------------------------------------------- RelTime

RelTime::RelTime(int unit, int32_t count) {
    // Widened first, because the largest 32-bit count times 168 or 12 would overflow an int32_t.
    int64_t c = count;
    switch (unit) {
    // Division truncates, so hours and seconds both take the sign of the count: -3700 seconds is
    // stored as -1 hour and -100 seconds.
    case kUnitSeconds: m_seconds = static_cast<int32_t>(c % 3600); m_hours = c / 3600; break;
    case kUnitMinutes: m_seconds = static_cast<int32_t>((c % 60) * 60); m_hours = c / 60; break;
    case kUnitHours: m_hours = c; break;
    case kUnitDays: m_hours = c * 24; break;
    case kUnitWeeks: m_hours = c * 168; break;
    case kUnitMonths: m_months = c; break;
    case kUnitYears: m_months = c * 12; break;
    default: Report(kCalErrUnit, unit); break;
    }
}

RelTime::RelTime(int32_t seconds) : RelTime(kUnitSeconds, seconds) {}

RelTime& RelTime::Add(const RelTime& other) {
    // Both operands are below one hour in size, so the sum carries at most one hour. Hours and
    // seconds may end with opposite signs: 1 hour plus -100 seconds is kept in just that form.
    int64_t s = int64_t(m_seconds) + other.m_seconds;
    m_hours += s / 3600;
    m_seconds = static_cast<int32_t>(s % 3600);
    m_hours += other.m_hours;
    m_months += other.m_months;
    return *this;
}

RelTime& RelTime::Subtract(const RelTime& other) {
    int64_t s = int64_t(m_seconds) - other.m_seconds;
    m_hours += s / 3600;
    m_seconds = static_cast<int32_t>(s % 3600);
    m_hours -= other.m_hours;
    m_months -= other.m_months;
    return *this;
}

// Starts from the zero span, so that seconds, hours and months all change sign together.
RelTime RelTime::Negate() const { return RelTime().Subtract(*this); }

double RelTime::GetValue(int unit) const {
    // Indexed by CalTimeUnit from seconds to weeks. Months and years have no fixed length in
    // seconds and so have no divisor.
    static const double kDiv[5] = {1.0, 60.0, 3600.0, 86400.0, 604800.0};
    if (unit < 0 || unit > 4) {
        Report(kCalErrUnit, unit);
        return -1;
    }
    double total = double(m_hours) * 3600.0 + m_seconds;
    if (total == 0) return 0;
    return total / kDiv[unit];
}

// ---------------------------------------------------------------- CalTime

void CalTime::SetNow() {
    std::tm tm = LocalNow();
    // A clock may give second 60 during a leap second; the value's seconds end at 59.
    m_second = static_cast<int8_t>(std::min(tm.tm_sec, 59));
    m_minute = static_cast<int8_t>(tm.tm_min);
    m_hour = static_cast<int8_t>(tm.tm_hour);
    m_day = static_cast<int16_t>(tm.tm_mday);
    m_month = static_cast<int8_t>(tm.tm_mon + 1);
    m_year = tm.tm_year + 1900;
    m_zone = static_cast<int8_t>(SystemZone());
    m_daylight = tm.tm_isdst > 0 ? 1 : 0;
}

CalTime::CalTime() { SetNow(); }

CalTime::CalTime(int second, int minute, int hour, int day, int month, int year, int zone, int daylight,
                 int calendarShift) {
    // Must come before Set, which leaves the fields untouched when it refuses a part; this gives
    // them a valid date to keep.
    SetNow();
    Set(second, minute, hour, day, month, year, zone, daylight, calendarShift);
}

CalTime::CalTime(time_t epoch) {
    std::tm tm = TheClockService().ToLocal(epoch);
    m_second = static_cast<int8_t>(std::min(tm.tm_sec, 59));
    m_minute = static_cast<int8_t>(tm.tm_min);
    m_hour = static_cast<int8_t>(tm.tm_hour);
    m_day = static_cast<int16_t>(tm.tm_mday);
    m_month = static_cast<int8_t>(tm.tm_mon + 1);
    m_year = tm.tm_year + 1900;
    // The zone is asked for at the given moment, not at the present one, so an old date gets the
    // standard offset that held then.
    m_zone = static_cast<int8_t>(SystemZone(epoch));
    m_daylight = tm.tm_isdst > 0 ? 1 : 0;
}

bool CalTime::Set(int second, int minute, int hour, int day, int month, int year, int zone, int daylight,
                  int calendarShift) {
    const int NG = kCalTimeNotGiven;
    std::tm now{};
    // The clock is read once for all missing parts, so they belong to the same moment. The zone is
    // not in this test because it comes from SystemZone.
    if (second == NG || minute == NG || hour == NG || day == NG || month == NG || year == NG || daylight == NG)
        now = LocalNow();

    if (second != NG && (second < 0 || second > 59)) return Report(kCalErrSecond, second), false;
    if (minute != NG && (minute < 0 || minute > 59)) return Report(kCalErrMinute, minute), false;
    if (hour != NG && (hour < 0 || hour > 23)) return Report(kCalErrHour, hour), false;
    if (month != NG && (month < 1 || month > 12)) return Report(kCalErrMonth, month), false;
    if (year != NG) {
        // Negative years are refused before windowing, so WindowYear sees 0 or more here and
        // changes just the years 0 to 99.
        if (year < 0) return Report(kCalErrYear, year), false;
        year = WindowYear(year);
    }
    // Month and year are settled before the day is checked, because they set its limit: 29
    // February is accepted or refused by the year that will be stored.
    int m = month != NG ? month : now.tm_mon + 1;
    int y = year != NG ? year : now.tm_year + 1900;
    if (day != NG && (day < 1 || day > DaysIn(m, y))) return Report(kCalErrDay, day), false;
    if (zone != NG && (zone < -13 || zone > 11)) return Report(kCalErrZone, zone), false;

    // All checks are done by this point. A new check belongs above this line, or a refused call
    // would leave the value half changed.
    m_second = static_cast<int8_t>(second != NG ? second : std::min(now.tm_sec, 59));
    m_minute = static_cast<int8_t>(minute != NG ? minute : now.tm_min);
    m_hour = static_cast<int8_t>(hour != NG ? hour : now.tm_hour);
    m_day = static_cast<int16_t>(day != NG ? day : now.tm_mday);
    m_month = static_cast<int8_t>(m);
    m_year = y;
    m_zone = static_cast<int8_t>(zone != NG ? zone : SystemZone());
    m_daylight = daylight != NG ? (daylight != 0) : (now.tm_isdst > 0);

    if (calendarShift && day != NG && m_year >= 1582) {
        // Julian to Gregorian: the calendars drift apart by one day each century year that is
        // not a Gregorian leap year, counted from the end of February.
        int shift;
        auto upTo = [&](int y) { return m_year < y || (m_year == y && m_month <= 2); };
        if (upTo(1700)) shift = 10;
        else if (upTo(1800)) shift = 11;
        else if (upTo(1900)) shift = 12;
        else shift = 13;
        // The day may run past the month for a moment. Julian 5 October 1582 becomes 15 October
        // directly, while 20 February 1900 becomes day 32, which Normalize carries to 4 March.
        m_day = static_cast<int16_t>(m_day + shift);
        Normalize();
    }
    return true;
}

time_t CalTime::GetTime() const {
    std::tm tm{};
    tm.tm_sec = m_second;
    tm.tm_min = m_minute;
    tm.tm_hour = m_hour;
    tm.tm_mday = m_day;
    tm.tm_mon = m_month - 1;
    tm.tm_year = m_year - 1900;
    tm.tm_wday = GetWeekday();
    tm.tm_yday = GetDayOfYear() - 1;
    tm.tm_isdst = m_daylight ? 1 : 0;
    // Keeps the parts as they were before the call, both to compare the daylight flag that comes
    // back and to start the second attempt from the same local time.
    std::tm asked = tm;
    MClockService& clock = TheClockService();
    time_t t = clock.MakeLocal(tm);
    // A flag that does not hold on that date (a value moved across a change of season, or
    // given one) would shift the result by the saving; the date's own rule decides then.
    if (t != time_t(-1) && tm.tm_isdst != asked.tm_isdst) {
        asked.tm_isdst = -1;
        t = clock.MakeLocal(asked);
    }
    return t;
}

// Places a two-digit year in the hundred years from 50 before the current one to 49 after it. In
// 2024, 74 gives a difference of -50 and becomes 1974, while 73 gives -49 and becomes 2073. Years
// from 100 up and negative years pass unchanged.
int CalTime::WindowYear(int year) {
    if (year >= 100 || year < 0) return year;
    std::tm now = LocalNow();
    int Y = now.tm_year + 1900;
    int c = Y / 100, r = Y % 100;
    int d = r - year;
    if (d > 50) ++c;
    else if (d <= -50) --c;
    return c * 100 + year;
}

int CalTime::IsLeapYear(int year) const {
    if (year == kCalTimeNotGiven) year = m_year;
    if (year < 0) {
        Report(kCalErrYear, year);
        return -1;
    }
    return IsLeap(WindowYear(year)) ? 1 : 0;
}

// Comparing with 1 makes the -1 of a refused year count as no leap year, so a negative year
// reports its error and gives 365.
int CalTime::GetDaysInYear(int year) const { return IsLeapYear(year) == 1 ? 366 : 365; }

int CalTime::GetDaysInMonth(int month, int year) const {
    if (month == kCalTimeNotGiven) month = m_month;
    if (month < 1 || month > 12) {
        Report(kCalErrMonth, month);
        return -1;
    }
    if (month == 2) return IsLeapYear(year) == 1 ? 29 : 28;
    // February is handled above, so the fixed year does not affect the result; the other months
    // have the same length in every year.
    return DaysIn(month, 2001);
}

// Counts from 1, so 1 March 2023 is 31 + 28 + 1 = 60. GetTime takes one off for tm_yday, and
// GetWeekOfYear builds its seven-day weeks on it from 1 January.
int CalTime::GetDayOfYear() const {
    int n = m_day;
    for (int m = 1; m < m_month; ++m) n += DaysIn(m, m_year);
    return n;
}

int CalTime::GetWeekday() const {
    // Zeller's congruence, with floor division and modulo so that century terms that make the
    // sum negative still give the right day.
    int64_t m = m_month, y = m_year;
    // The formula counts January and February as months 13 and 14 of the year before.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    int64_t J = FloorDiv(y, 100), K = FloorMod(y, 100);
    int64_t h = FloorMod(m_day + (26 * (m + 1)) / 10 + K + K / 4 + FloorDiv(J, 4) - 2 * J, 7);
    // The formula gives 0 for Saturday and 1 for Sunday; moving 0 to 7 and taking one off gives 0
    // for Sunday to 6 for Saturday. For 1 January 1970 the sum is 89, h is 5 and the result is 4,
    // Thursday.
    if (h == 0) h = 7;
    return static_cast<int>(h - 1);
}

CalTime& CalTime::Add(const RelTime& span) {
    if (!span.IsZero()) Normalize(&span);
    return *this;
}

// The order matters: months move first, then the time of day passes whole days on to the date,
// then the day is fitted to the month reached. The work is done in 64 bits, and the date is stored
// at the end.
void CalTime::Normalize(const RelTime* span) {
    int64_t m = m_month, d = m_day, s = m_second;
    int64_t year = m_year;
    if (span) {
        // Whole days go to the date and the remaining hours to the seconds, both with the sign of
        // the span: -25 hours is -1 day and -3600 seconds.
        d += span->GetHours() / 24;
        s += span->GetSeconds() + (span->GetHours() % 24) * 3600;
        m += span->GetMonths();
    }
    // Counted from zero so that floor division carries the year: one month before January is month
    // 0, which gives a year carry of -1 and month 12.
    year += FloorDiv(m - 1, 12);
    int month = static_cast<int>(FloorMod(m - 1, 12) + 1);

    int64_t t = s + int64_t(m_hour) * 3600 + int64_t(m_minute) * 60;
    int64_t q = t / 86400, r = t % 86400;
    // A time before midnight borrows a day: t = -3600 becomes 82800 seconds with q = -1, which is
    // 23:00 on the day before.
    if (r < 0) {
        r += 86400;
        --q;
    }
    m_hour = static_cast<int8_t>(r / 3600);
    m_minute = static_cast<int8_t>((r % 3600) / 60);
    m_second = static_cast<int8_t>(r % 60);
    d += q;

    // A span of months alone stops at the end of a shorter month, so 31 January 2023 plus one
    // month is 28 February. With hours or seconds in the span this is skipped, and the extra days
    // carry on into March.
    if (span && span->GetMonths() != 0 && span->GetHours() == 0 && span->GetSeconds() == 0) {
        int last = DaysIn(month, year);
        if (d > last) d = last;
    }
    // Day carry: the day counts from the first of the month, forwards or backwards.
    if (d < 1 || d > DaysIn(month, year)) {
        int64_t y2;
        int m2, d2;
        // Going through the day count handles a move of any length in one step. Day 0 is the last
        // day of the month before.
        CivilFromDays(DaysFromCivil(year, month, 1) + d - 1, y2, m2, d2);
        year = y2;
        month = m2;
        d = d2;
    }
    m_year = ClampYear(year);
    m_month = static_cast<int8_t>(month);
    m_day = static_cast<int16_t>(d);
}

// Zones count hours west, so the zone is added: 20:00 in zone 5 becomes 01:00 on the next day. The
// date and time parts move, while the copy's zone field stays as it was.
CalTime CalTime::ToGMT() const {
    CalTime c(*this);
    if (m_zone != 0 || m_daylight != 0) c.Add(RelTime(kUnitHours, m_zone));
    return c;
}

namespace {
// Takes the parts as they stand, without the zone, so callers must pass values already moved by
// ToGMT. The day count is 64-bit, so even the clamped extreme years fit.
int64_t SecondsOf(const CalTime& c) {
    return DaysFromCivil(c.GetYear(), c.GetMonth(), c.GetDay()) * 86400 + c.GetHour() * 3600 +
           c.GetMinute() * 60 + c.GetSecond();
}
}  // namespace

// Compares moments instead of fields: 12:00 in zone 5 equals 17:00 in zone 0 on the same date.
bool CalTime::IsEqual(const CalTime& other) const { return SecondsOf(ToGMT()) == SecondsOf(other.ToGMT()); }

bool CalTime::IsBefore(const CalTime& other) const { return SecondsOf(ToGMT()) < SecondsOf(other.ToGMT()); }

// Positive when this value is the later one, and held in hours and seconds without months. From 28
// February 2023 23:00 to 1 March 01:00 in one zone there is 1 day and -79200 seconds, so 24 - 22 =
// 2 hours.
RelTime CalTime::Difference(const CalTime& other) const {
    CalTime a = ToGMT(), b = other.ToGMT();
    int64_t days = DaysFromCivil(a.m_year, a.m_month, a.m_day) - DaysFromCivil(b.m_year, b.m_month, b.m_day);
    int64_t secs = (a.m_hour - b.m_hour) * 3600 + (a.m_minute - b.m_minute) * 60 + (a.m_second - b.m_second);
    // RelTime takes a 32-bit count, so a larger distance in days stops at that limit instead of
    // wrapping.
    RelTime r(kUnitDays, static_cast<int32_t>(std::clamp<int64_t>(days, INT32_MIN, INT32_MAX)));
    r.Add(RelTime(kUnitSeconds, static_cast<int32_t>(secs)));
    return r;
}

// ---------------------------------------------------------------- library uses and settings

namespace {

// WIN.INI [Intl], its keys read in one pass of the file.
void LoadIntl() {
    // The list must hold each key that BuildCalTimeIntl looks up; one missing here would come back
    // as absent and take its default. The values are matched to the keys by position.
    static const std::vector<std::string_view> keys = {"iTime", "s1159", "s2359", "sShortDate",
                                                       "sLongDate", "iTLZero", "sTime"};
    const std::vector<std::optional<std::string>> values =
        FindProfileStrings(theWinIni.GetPath().View(), "Intl", keys, kProfileReadLimit);
    Library& lib = Lib();
    lib.intl = BuildCalTimeIntl([&](const char* key) -> std::optional<std::string> {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == std::string_view(key)) return values[i];
        return std::nullopt;
    });
    lib.intlLoaded = true;
}

}  // namespace

bool CalTimeLibraryOpen(bool keepTexts) {
    Library& lib = Lib();
    // Counted before the table is checked, so an open that returns false still needs its close, as
    // CalTime::Format does.
    ++lib.uses;
    if (!lib.table.Valid()) {
        Report(kCalErrInit, 0);
        return false;
    }
    (void)keepTexts;  // the texts are compiled in and always kept
    return true;
}

void CalTimeLibraryClose() {
    Library& lib = Lib();
    // A close without a matching open leaves the count at zero.
    if (lib.uses > 0) --lib.uses;
}

void InitCalTimeLibrary() {
    if (CalTimeLibraryOpen(true)) LoadIntl();
}

// The reference points at the shared object, whose contents are replaced when settings are loaded
// or set, so take it afresh for each use instead of keeping it.
const CalTimeIntl& GetCalTimeIntl() {
    if (!Lib().intlLoaded) LoadIntl();
    return Lib().intl;
}

void SetCalTimeIntl(CalTimeIntl intl) {
    Library& lib = Lib();
    lib.intl = std::move(intl);
    // Marks the given settings as loaded, or the next GetCalTimeIntl would replace them with those
    // of the file.
    lib.intlLoaded = true;
}

void CalTimeIniChanged(const char* section) {
    // Just drops the mark; the file is read when GetCalTimeIntl is next called, so several changes
    // in a row cost one reading.
    if (section == nullptr || Utf8CompareNoCase(section, "Intl") == 0) Lib().intlLoaded = false;
}

// Handles the picture run by run: "dddd, MMMM d, yyyy" becomes "%lW, %lM %d, %ly", and "M/d/yy"
// becomes "%m/%d/%y". The room counts the characters of the result, not those of the picture.
std::string ConvertDatePicture(std::string_view picture, int room) {
    std::string out;
    bool quoted = false;
    size_t i = 0;
    auto full = [&] { return static_cast<int>(out.size()) >= room; };
    while (i < picture.size()) {
        char c = picture[i];
        // The quote itself is dropped. Without a closing quote, the rest of the picture is taken
        // as plain text.
        if (c == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && std::strchr("dMywWGn", c) != nullptr) {
            size_t k = 0;
            while (i + k < picture.size() && picture[i + k] == c) ++k;
            i += k;
            // Two letters ask for a leading zero and four or more for the full form, so "dd" is
            // "%ld" and "dddd" is "%lW". Three letters stay short, and "yy" is left out because
            // plain "%y" already writes two digits.
            bool isLong = (k == 2 && c != 'y') || k >= 4;
            char letter;
            switch (c) {
            case 'd': letter = k <= 2 ? 'd' : 'W'; break;
            case 'M': letter = k <= 2 ? 'm' : 'M'; break;
            case 'w': letter = 'W'; break;
            case 'n': letter = 'j'; break;
            case 'G': letter = (k == 2) ? 0 : 'J'; break;
            default: letter = c; break;  // y, W
            }
            if (letter == 0) continue;
            int need = isLong ? 3 : 2;
            if (room - static_cast<int>(out.size()) < need) return std::string();
            out += '%';
            if (isLong) out += 'l';
            out += letter;
            continue;
        }
        // Other text is copied; a percent sign is doubled so that it stays text and can never
        // form a directive of its own.
        if (c == '%') {
            // The pair is written whole or not at all, since a single percent sign at the end
            // would be read as an unfinished directive.
            if (room - static_cast<int>(out.size()) < 2) break;
            out += "%%";
        } else {
            if (full()) break;
            out += c;
        }
        ++i;
    }
    return out;
}

CalTimeIntl BuildCalTimeIntl(const IntlLookup& lookup) {
    CalTimeIntl r;
    // A key that is present but empty keeps its empty text here, and just a missing key takes the
    // default; number below treats both as missing.
    auto text = [&](const char* key, std::string def, size_t maxChars) {
        std::optional<std::string> v = lookup(key);
        std::string s = v ? *v : def;
        return s.substr(0, Utf8PrefixBytes(s, maxChars));
    };
    auto number = [&](const char* key, int def) {
        std::optional<std::string> v = lookup(key);
        return v && !v->empty() ? static_cast<int>(ProfileTextToInt(*v)) : def;
    };
    // Must be read first, because the defaults of both day markers depend on it: with a 24-hour
    // clock they are empty, and "%p" then writes nothing.
    r.hour24 = number("iTime", 0) != 0;
    r.am = text("s1159", r.hour24 ? "" : "AM", 14);
    r.pm = text("s2359", r.hour24 ? "" : "PM", 14);
    r.shortDate = ConvertDatePicture(text("sShortDate", "M/d/yy", 45), 15);
    r.longDate = ConvertDatePicture(text("sLongDate", "dddd, MMMM d, yyyy", 45), 31);
    bool lead = number("iTLZero", 0) != 0;
    std::string sep = text("sTime", ":", 1);
    // A percent sign as separator has to be doubled. Otherwise "%h" + "%" + "%ln" would read as
    // the hour, a percent sign and the plain letters "ln".
    if (sep == "%") sep = "%%";
    // The leading-zero setting affects just the hour; minutes and seconds have two digits in
    // either case. With a 24-hour clock, a leading zero and a colon the result is "%lH:%ln".
    std::string t = std::string("%") + (lead ? "l" : "") + (r.hour24 ? "H" : "h") + sep + "%ln";
    r.time = t;
    r.timeSeconds = t + sep + "%ls";
    return r;
}

// ---------------------------------------------------------------- Format

struct CalTimeFormatter {
    const CalTime& t;
    const CalTimeIntl& intl;
    char* buf;
    int cap;  // characters that fit, the terminator aside
    int len = 0;
    int error = -1;

    bool Put(std::string_view s) {
        // A text goes in whole or not at all, so the output is never cut inside a name or a
        // multi-byte character. The value reported is the length written so far.
        if (len + static_cast<int>(s.size()) > cap) {
            Fail(kCalErrOverflow, len);
            return false;
        }
        std::memcpy(buf + len, s.data(), s.size());
        len += static_cast<int>(s.size());
        return true;
    }
    void Fail(int code, long value) {
        // Keeps the first error, so one call to Format reports a single error from its run.
        if (error < 0) {
            error = code;
            Report(code, value);
        }
    }
    // Decimal digits of v, at least `digits` of them (a minus sign before them), as printf's
    // "%.*ld" writes them.
    static std::string_view Decimal(char (&tmp)[24], long v, int digits) {
        // Digits are written backwards from the end of the caller's array, and the returned view
        // points into it, so it must be used while that array lives. With two digits asked, 7
        // gives "07" and -5 gives "-05".
        char* end = tmp + sizeof tmp;
        char* p = end;
        // The size is taken in unsigned arithmetic, because negating the lowest long would
        // overflow.
        unsigned long a = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            *--p = static_cast<char>('0' + a % 10);
            a /= 10;
        } while (a != 0);
        while (end - p < digits) *--p = '0';
        if (v < 0) *--p = '-';
        return std::string_view(p, static_cast<size_t>(end - p));
    }
    bool Number(long v, bool lng, bool ord) {
        char tmp[24];
        if (!Put(Decimal(tmp, v, lng ? 2 : 1))) return false;
        return !ord || Put(OrdinalSuffix(v));
    }

    // Works through the format from left to right and stops at the first failure. Depth is 0 for
    // the caller's format and 1 inside "%D" or "%T". No terminator is written here;
    // CalTime::Format adds it or discards the text.
    bool Run(const char* f, int depth) {
        while (*f) {
            if (*f != '%') {
                const char* e = f;
                while (*e && *e != '%') ++e;
                if (!Put(std::string_view(f, e - f))) return false;
                f = e;
                continue;
            }
            ++f;
            bool lng = false, ord = false;
            char d = 0;
            if (long bad = 0; !ReadDirective(f, lng, ord, d, bad)) {
                Fail(kCalErrDirective, bad);
                return false;
            }
            bool ok;
            switch (d) {
            case '%': ok = Put("%"); break;
            case 'D':
            case 'T': {
                if (depth > 0) {  // the settings' formats never nest; refuse rather than loop
                    Fail(kCalErrDirective, d);
                    return false;
                }
                const std::string& sub = d == 'D' ? (lng ? intl.longDate : intl.shortDate)
                                                  : (lng ? intl.timeSeconds : intl.time);
                ok = Run(sub.c_str(), depth + 1);
                break;
            }
            case 'H': ok = Number(t.GetHour(), lng, ord); break;
            case 'h': {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                int h = t.GetHour() % 12;
                ok = Number(h == 0 ? 12 : h, lng, ord);
                break;
            }
            case 'n': ok = Number(t.GetMinute(), lng, ord); break;
            case 's': ok = Number(t.GetSecond(), lng, ord); break;
            case 'd': ok = Number(t.GetDay(), lng, ord); break;
            case 'm': ok = Number(t.GetMonth(), lng, ord); break;
            case 'w': ok = Number(t.GetWeekOfYear(), lng, ord); break;
            // The first year of the era is 1989, so 1989 gives 1; years before it give 0 or a
            // negative number, which Parse can read back.
            case 'j': ok = Number(t.GetYear() - 1988L, lng, ord); break;
            case 'J': ok = Put(kEraName); break;
            case 'y': {
                char tmp[24];
                // The short form writes the last two digits, so 2005 gives "05"; the long form
                // writes the whole year in at least four digits. The floor modulo keeps the two
                // digits free of a sign for negative years.
                std::string_view digits = lng ? Decimal(tmp, t.GetYear(), 4) : Decimal(tmp, long(FloorMod(t.GetYear(), 100)), 2);
                ok = Put(digits) && (!ord || Put(OrdinalSuffix(t.GetYear())));
                break;
            }
            case 'M': ok = Put(Text((lng ? timestrings::kLongMonth : timestrings::kShortMonth) + t.GetMonth() - 1)); break;
            case 'W': ok = Put(Text((lng ? timestrings::kLongWeekday : timestrings::kShortWeekday) + t.GetWeekday())); break;
            case 'Z': ok = Put(ZoneName(t.GetZone())); break;
            case 'p': {
                // With a 24-hour clock the second text is used for all hours, so it acts as a
                // fixed ending for the time.
                const std::string& s = (t.GetHour() >= 12 || intl.hour24) ? intl.pm : intl.am;
                if (s.empty()) {
                    ok = true;
                } else if (lng) {
                    // The long form puts a blank before the marker. An empty marker is dealt with
                    // above, so it leaves no stray blank.
                    ok = Put(" " + s);
                } else {
                    ok = Put(s);
                }
                break;
            }
            default:
                // The cast keeps a byte above 127 from being reported as a negative value.
                Fail(kCalErrDirective, static_cast<unsigned char>(d));
                return false;
            }
            if (!ok) return false;
        }
        return true;
    }
};

int CalTime::Format(char* buffer, int size, const char* format) const {
    if (buffer == nullptr || size <= 0) {
        Report(kCalErrPointer, 0);
        return 0;
    }
    // Emptied before anything else can fail, so each later error leaves a terminated, empty text.
    buffer[0] = 0;
    if (format == nullptr) {
        Report(kCalErrPointer, 0);
        return 0;
    }
    bool texts = CalTimeLibraryOpen(true);
    int result = 0;
    if (texts) {
        // One character is held back for the terminator, which is why writing at f.len below stays
        // inside the buffer.
        CalTimeFormatter f{*this, GetCalTimeIntl(), buffer, size - 1};
        if (f.Run(format, 0)) {
            buffer[f.len] = 0;
            result = f.len;
        } else {
            buffer[0] = 0;
        }
    }
    // Runs on the failure paths of the open and of the run as well, to balance the count.
    CalTimeLibraryClose();
    return result;
}

std::string CalTime::Format(const char* format, int room) const {
    // One character more than the room, for the terminator that the buffer version writes; resize
    // then cuts the string to the text. A negative room passes a size of 0 or less, which is
    // refused as error 11 and gives an empty string.
    std::string out(static_cast<size_t>(std::max(room, 0)) + 1, '\0');
    int n = Format(out.data(), room + 1, format);
    out.resize(static_cast<size_t>(n));
    return out;
}

// ---------------------------------------------------------------- Parse

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII letters fold; every other byte stands for itself.
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive match of `word` at the head of `s` (ASCII letters fold; other bytes exact).
bool HeadIs(std::string_view s, std::string_view word) {
    // An empty word never matches, so an empty marker or table text is not taken as found.
    if (word.empty() || s.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(s[i]) != Lower(word[i])) return false;
    return true;
}

}  // namespace

// Collects what the text says without touching the CalTime, so a failed parse has nothing to undo.
// A part not read stays at kCalTimeNotGiven, and when a format names a part twice the later
// reading wins.
struct CalTimeParser {
    const CalTimeIntl& intl;
    std::string_view s;
    size_t pos = 0;
    int second = kCalTimeNotGiven, minute = kCalTimeNotGiven, hour = kCalTimeNotGiven;
    int day = kCalTimeNotGiven, month = kCalTimeNotGiven, year = kCalTimeNotGiven;
    int zone = kCalTimeNotGiven, era = kCalTimeNotGiven;
    bool hour12 = false;
    int ampm = -1;  // 0 AM, 1 PM

    std::string_view Rest() const { return s.substr(pos); }
    void SkipBlanks() {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
    }
    // Reads at most maxDigits digits, so numbers may stand without a separator: "%h%n" on "0512"
    // gives 5 and 12. At least one digit is required, and the limits used here, up to 5, keep the
    // sum far from overflow.
    bool Number(int maxDigits, bool sign, int& out) {
        SkipBlanks();
        bool neg = false;
        if (sign && pos < s.size() && s[pos] == '-') {
            neg = true;
            ++pos;
        }
        size_t start = pos;
        long v = 0;
        while (pos < s.size() && static_cast<int>(pos - start) < maxDigits && s[pos] >= '0' && s[pos] <= '9')
            v = v * 10 + (s[pos++] - '0');
        if (pos == start) return false;
        out = static_cast<int>(neg ? -v : v);
        return true;
    }
    // The suffix is optional, and any of the four is accepted whatever the number was.
    void Suffix() {
        for (int i = 0; i < 4; ++i) {
            std::string_view t = Text(timestrings::kSuffixSt + i);
            if (HeadIs(Rest(), t)) {
                pos += t.size();
                return;
            }
        }
    }
    // The longest of texts [first, first + count) at the head; -1 when none.
    int Name(int first, int count) {
        int best = -1;
        size_t bestLen = 0;
        for (int i = 0; i < count; ++i) {
            std::string_view t = Text(first + i);
            // The longest match is needed because one name may begin another: "GMT+11" also starts
            // with "GMT+1", and taking the shorter would leave a digit behind.
            if (t.size() > bestLen && HeadIs(Rest(), t)) {
                best = i;
                bestLen = t.size();
            }
        }
        if (best >= 0) pos += bestLen;
        return best;
    }

    bool Run(const char* f, int depth) {
        while (*f) {
            // A blank in the format also matches no blank at all, so "%d %M" reads text with or
            // without the space.
            if (IsBlank(*f)) {
                SkipBlanks();
                ++f;
                continue;
            }
            if (*f != '%') {
                if (pos >= s.size() || (s[pos] != *f && Lower(s[pos]) != Lower(*f))) return false;
                ++pos;
                ++f;
                continue;
            }
            ++f;
            bool lng = false, ord = false;
            char d = 0;
            if (long bad = 0; !ReadDirective(f, lng, ord, d, bad)) {
                Report(kCalErrDirective, bad);
                return false;
            }
            int v = 0;
            switch (d) {
            case '%':
                if (pos >= s.size() || s[pos] != '%') return false;
                ++pos;
                break;
            case 'D':
            case 'T': {
                if (depth > 0) {
                    Report(kCalErrDirective, d);
                    return false;
                }
                const std::string& sub = d == 'D' ? (lng ? intl.longDate : intl.shortDate)
                                                  : (lng ? intl.timeSeconds : intl.time);
                if (!Run(sub.c_str(), depth + 1)) return false;
                break;
            }
            case 'H':
            case 'h':
            case 'n':
            case 's':
            case 'd':
            case 'm':
            case 'w':
                // The long flag makes no difference here: "5" and "05" are both accepted for
                // either form.
                if (!Number(2, false, v)) return false;
                if (ord) Suffix();
                switch (d) {
                case 'H': hour = v; hour12 = false; break;
                case 'h': hour = v; hour12 = true; break;
                case 'n': minute = v; break;
                case 's': second = v; break;
                case 'd': day = v; break;
                case 'm': month = v; break;
                default: break;  // the week follows from the date
                }
                break;
            case 'y':
                if (!Number(lng ? 5 : 4, false, v)) return false;
                if (ord) Suffix();
                year = v;
                break;
            case 'j':
                // The sign is allowed because Format writes a negative number for years before the
                // era, such as -3 for 1985.
                if (!Number(4, true, v)) return false;
                if (ord) Suffix();
                era = v;
                break;
            case 'J':
                SkipBlanks();
                if (!HeadIs(Rest(), kEraName)) return false;
                pos += kEraName.size();
                break;
            case 'M': {
                SkipBlanks();
                // Long names are tried before short ones, since a short name that begins the long
                // one would match and leave the rest of the word unread. Either form is accepted,
                // with or without the long flag.
                int i = Name(timestrings::kLongMonth, 12);
                if (i < 0) i = Name(timestrings::kShortMonth, 12);
                if (i < 0) return false;
                month = i + 1;
                break;
            }
            case 'W': {
                SkipBlanks();
                // The weekday must be a known name, but it is not stored or compared with the
                // date.
                int i = Name(timestrings::kLongWeekday, 7);
                if (i < 0) i = Name(timestrings::kShortWeekday, 7);
                if (i < 0) return false;
                break;
            }
            case 'Z': {
                SkipBlanks();
                // The 24 zone names start at zone -12, so position 17 gives zone 5.
                int i = Name(timestrings::kZoneGmt - 12, 24);
                if (i < 0) return false;
                zone = i - 12;
                break;
            }
            case 'p': {
                size_t save = pos;
                SkipBlanks();
                std::string_view am = intl.am, pm = intl.pm;
                // The longer text first, so that one that begins like the other still matches.
                bool pmFirst = pm.size() >= am.size();
                if (pmFirst && HeadIs(Rest(), pm)) { pos += pm.size(); ampm = 1; }
                else if (HeadIs(Rest(), am)) { pos += am.size(); ampm = 0; }
                else if (!pmFirst && HeadIs(Rest(), pm)) { pos += pm.size(); ampm = 1; }
                else pos = save;
                break;
            }
            default:
                Report(kCalErrDirective, static_cast<unsigned char>(d));
                return false;
            }
        }
        return true;
    }
};

bool CalTime::Parse(std::string_view text, const char* format) {
    if (format == nullptr) {
        Report(kCalErrPointer, 0);
        return false;
    }
    CalTimeParser p{GetCalTimeIntl(), text};
    if (!p.Run(format, 0)) return false;
    p.SkipBlanks();
    // Text left over after the format means failure, so a match of the beginning alone is not
    // enough.
    if (p.pos != text.size()) return false;

    int hour = p.hour;
    // A marker counts when the hour came from "%h" and the settings use a 12-hour clock. Then 12
    // AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Otherwise the hour goes to Set as it was
    // read.
    if (hour != kCalTimeNotGiven && p.hour12 && p.ampm >= 0 && !GetCalTimeIntl().hour24) {
        if (hour < 1 || hour > 12) return Report(kCalErrHour, hour), false;
        hour = hour % 12 + (p.ampm == 1 ? 12 : 0);
    }
    int year = p.year;
    // A year read by "%y" wins over an era year; era year 1 gives 1989.
    if (year == kCalTimeNotGiven && p.era != kCalTimeNotGiven) year = p.era + 1988;
    // Filling the gaps with the value's own parts keeps Set from taking them from the current
    // time. Set then makes its checks before storing, so a part out of range leaves the value as
    // it was.
    auto own = [](int parsed, int mine) { return parsed != kCalTimeNotGiven ? parsed : mine; };
    return Set(own(p.second, m_second), own(p.minute, m_minute), own(hour, m_hour), own(p.day, m_day),
               own(p.month, m_month), own(year, m_year), own(p.zone, m_zone), m_daylight);
}
