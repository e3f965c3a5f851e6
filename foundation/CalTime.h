#pragma once
// The Calendar Time Library: absolute dates and times (CalTime), relative spans (RelTime), the
// library's own format directives and their reverse (parsing), and the user's international
// settings (WIN.INI [Intl]) that the formats follow.
//
// Epoch time values are 64-bit (time_t); the calendar is Gregorian for every year; weekdays
// count 0 = Sunday to 6 = Saturday; zones are whole hours west of Greenwich.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A part passed as this value is "not given".
inline constexpr int kCalTimeNotGiven = -0x8000;

// Error codes reported to the library's error handler (their texts are in the TimeStrings
// table at 93 + code).
enum CalTimeError {
    kCalErrSecond = 0,
    kCalErrMinute = 1,
    kCalErrHour = 2,
    kCalErrDay = 3,
    kCalErrWeek = 4,
    kCalErrMonth = 5,
    kCalErrYear = 6,
    kCalErrWeekday = 7,
    kCalErrZone = 8,
    kCalErrUnit = 9,
    kCalErrDirective = 10,
    kCalErrPointer = 11,
    kCalErrOverflow = 12,
    kCalErrInternal = 16,
    kCalErrInit = 17,
};

// Receives (code, value). None is installed by default: errors are then silent and the caller
// sees only the operation's own result. Returns the previous handler.
using CalTimeErrorHandler = void (*)(int code, long value);
CalTimeErrorHandler SetCalTimeErrorHandler(CalTimeErrorHandler handler);

// The library's text of error `code` (a printf-style template), empty for an unknown code.
std::string_view CalTimeErrorText(int code);

// Units of RelTime.
enum CalTimeUnit { kUnitSeconds = 0, kUnitMinutes, kUnitHours, kUnitDays, kUnitWeeks, kUnitMonths, kUnitYears };

class RelTime {
public:
    RelTime() = default;
    // A span of `count` units; an unknown unit reports error 9 and gives the zero span.
    RelTime(int unit, int32_t count);
    // A span of that many seconds.
    explicit RelTime(int32_t seconds);

    RelTime& Add(const RelTime& other);
    RelTime& Subtract(const RelTime& other);
    RelTime Negate() const;
    RelTime operator+(const RelTime& other) const { return RelTime(*this).Add(other); }
    RelTime operator-(const RelTime& other) const { return RelTime(*this).Subtract(other); }
    bool IsEqual(const RelTime& other) const {
        return m_seconds == other.m_seconds && m_hours == other.m_hours && m_months == other.m_months;
    }
    bool IsZero() const { return m_seconds == 0 && m_hours == 0 && m_months == 0; }

    // hours x 3600 + seconds in unit 0 to 4 (months do not enter); another unit reports
    // error 9 and gives -1.
    double GetValue(int unit) const;

    int32_t GetSeconds() const { return m_seconds; }
    int64_t GetHours() const { return m_hours; }
    int64_t GetMonths() const { return m_months; }

private:
    int32_t m_seconds = 0;  // below one hour, -3599..3599
    int64_t m_hours = 0;    // days and weeks are stored as hours
    int64_t m_months = 0;   // years are stored as months
};

class CalTime {
public:
    // The current local date and time.
    CalTime();
    // The validated construction from parts (see Set). A value whose first construction is
    // refused holds the current local date and time.
    CalTime(int second, int minute, int hour, int day, int month, int year,
            int zone = kCalTimeNotGiven, int daylight = kCalTimeNotGiven, int calendarShift = 0);
    // The local time of an epoch time value.
    explicit CalTime(time_t epoch);

    // Sets the value from parts. A part given as kCalTimeNotGiven is taken from the current
    // local time; a zone not given is the system's standard offset. Each given part is checked
    // in the order second, minute, hour, month, year (below 100 windowed), day, zone; the
    // first failing check reports its error with the rejected value and changes nothing.
    // With a calendar shift, a day of 1582 or later is read as a Julian date.
    bool Set(int second, int minute, int hour, int day, int month, int year,
             int zone = kCalTimeNotGiven, int daylight = kCalTimeNotGiven, int calendarShift = 0);

    // The epoch time value of the value as local time (the zone does not enter). The daylight
    // flag decides only where the local time is ambiguous.
    time_t GetTime() const;

    static int WindowYear(int year);
    // 1 or 0; a negative year reports error 6 and gives -1. kCalTimeNotGiven = the value's year.
    int IsLeapYear(int year = kCalTimeNotGiven) const;
    int GetDaysInYear(int year = kCalTimeNotGiven) const;
    // 28..31; a month outside 1-12 reports error 5 and gives -1.
    int GetDaysInMonth(int month = kCalTimeNotGiven, int year = kCalTimeNotGiven) const;
    int GetDayOfYear() const;
    int GetWeekday() const;
    int GetWeekOfYear() const { return (GetDayOfYear() - 1) / 7 + 1; }

    CalTime& Add(const RelTime& span);
    CalTime& Subtract(const RelTime& span) { return Add(span.Negate()); }
    CalTime operator+(const RelTime& span) const { return CalTime(*this).Add(span); }
    CalTime operator-(const RelTime& span) const { return CalTime(*this).Subtract(span); }
    // Brings every part into range after arithmetic, moved by `span` when one is given.
    void Normalize(const RelTime* span = nullptr);

    CalTime ToGMT() const;
    bool IsEqual(const CalTime& other) const;
    bool IsBefore(const CalTime& other) const;
    RelTime Difference(const CalTime& other) const;

    // Writes the value through the library's directives into buffer (size counts the
    // terminator). Returns the length written; 0 with an empty buffer after an error (an
    // invalid directive: error 10; a text that does not fit whole: error 12).
    int Format(char* buffer, int size, const char* format) const;
    // The same into a string; `room` is the most characters the text may have.
    std::string Format(const char* format, int room = 255) const;

    // Reads `text` by the same directives. Parts the format does not name keep the value's
    // own; the parts read are set through Set (so checked and windowed). Blanks in the format
    // match any run of blanks; names match without regard to case; %p is optional. The whole
    // text must be used (trailing blanks aside). On failure the value is unchanged.
    bool Parse(std::string_view text, const char* format);

    int GetSecond() const { return m_second; }
    int GetMinute() const { return m_minute; }
    int GetHour() const { return m_hour; }
    int GetDay() const { return m_day; }
    int GetMonth() const { return m_month; }
    int GetYear() const { return m_year; }
    int GetZone() const { return m_zone; }
    bool IsDaylight() const { return m_daylight != 0; }

private:
    friend struct CalTimeFormatter;
    friend struct CalTimeParser;
    void SetNow();

    int8_t m_second = 0;
    int8_t m_minute = 0;
    int8_t m_hour = 0;
    int16_t m_day = 1;
    int8_t m_month = 1;
    int32_t m_year = 1970;
    int8_t m_zone = 0;
    uint8_t m_daylight = 0;
};

// The international settings the formats follow.
struct CalTimeIntl {
    bool hour24 = false;
    std::string am = "AM";
    std::string pm = "PM";
    std::string shortDate = "%m/%d/%y";          // converted, at most 15 characters
    std::string longDate = "%lW, %lM %d, %ly";   // converted, at most 31 characters
    std::string time = "%h:%ln";
    std::string timeSeconds = "%h:%ln:%ls";
};

// Where the settings come from: the text of [Intl] `key`, or nothing when the key is missing.
using IntlLookup = std::function<std::optional<std::string>(const char* key)>;

// Builds the settings from the keys "iTime", "s1159", "s2359", "sShortDate", "sLongDate",
// "iTLZero" and "sTime", with the defaults for missing keys.
CalTimeIntl BuildCalTimeIntl(const IntlLookup& lookup);

// Converts a date picture (d, M, y, w, W, G, n runs; quoted text) into directives, into at most
// `room` characters. A directive that does not fit empties the whole result; other text past
// the room is dropped.
std::string ConvertDatePicture(std::string_view picture, int room);

// The library's uses. The international settings are read from WIN.INI [Intl] at the first
// need and kept until a change notice; InitCalTimeLibrary reads them at once.
void InitCalTimeLibrary();
bool CalTimeLibraryOpen(bool keepTexts);
void CalTimeLibraryClose();

// The international settings in force (read on first need).
const CalTimeIntl& GetCalTimeIntl();

// The settings in force from now on (the change notice's reading of WIN.INI).
void SetCalTimeIntl(CalTimeIntl intl);

// A change of WIN.INI section `section` (null = unknown section): the settings are read again
// at their next use when it is "Intl" (any case) or null. Writes through theWinIni send it
// themselves, so their own next format follows; every other change of the file reaches the
// library through the change notice of MWinIniIntl.h.
void CalTimeIniChanged(const char* section);
