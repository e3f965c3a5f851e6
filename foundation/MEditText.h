#pragma once
// Text rules of the library's edit controls that do not need a window: the lines of an edit
// as a list and back, and the integer edit's creation text, accepted keys and value check.
#include <string>
#include <string_view>
#include <vector>

class MArray;

// The texts of an array of strings in order (null or non-string elements give empty texts),
// and back: each text added as a new string, with `unique` only when no equal string
// (case-sensitive) is there yet.
std::vector<std::string> StringsOf(const MArray& array);
void AddStrings(MArray& array, const std::vector<std::string>& texts, bool unique);

// Longest line an edit gives back, in characters; longer lines are cut there.
inline constexpr size_t kEditLineLimit = 1023;

// The lines of an edit's text (lines end at LF, CR LF or CR). Characters 0x03, CR and LF are
// removed from each line and lines are cut at kEditLineLimit characters. With `unique`, empty
// lines are left out and a line equal (case-sensitive) to an earlier one is not added again.
// An empty text gives no lines at all.
std::vector<std::string> SplitEditLines(std::string_view text, bool unique);

// The text of an edit showing these lines: each line followed by a line break, the last too;
// a byte 0xFE (how lists keep a TAB in INI values) becomes a TAB.
std::string JoinEditLines(const std::vector<std::string>& lines);

// An integer edit's creation text "min:max|text".
struct MEditIntCreation {
    bool hasRange = false;  // both numbers were given
    int minimum = 0;
    int maximum = 0;
    std::string visibleText;  // what the control shows; empty without a range
};
MEditIntCreation ParseEditIntCreationText(std::string_view text);

// The number of characters an integer edit with that range takes (the longer of the two
// numbers' decimal forms, at least 1).
int EditIntTextLimit(int minimum, int maximum);

// Whether the integer edit takes a typed character: digits, '.', backspace; '+' and '-' only
// with signAllowed; otherwise only the first character of either separator.
bool EditIntAcceptsKey(char32_t ch, bool signAllowed, std::u32string_view decimalSeparator,
                       std::u32string_view thousandsSeparator);

// Whether a whole text may stand in the integer edit: empty, exactly "-", or a text whose
// leading decimal number (optional sign and digits; no digits count as 0) lies in
// minimum..maximum. Numbers of any length are compared exactly.
bool EditIntTextInRange(std::string_view text, int minimum, int maximum);
