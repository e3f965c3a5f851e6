/*
 * Builds the indicator texts from CalTime formats, longest first, and falls back to shorter ones
 * while the caller's measuring function refuses them. Without that function the longest text
 * stands; the shortest is returned even if it does not fit either.
 */
#include "foundation/MDilText.h"

std::string DilTimeText(const CalTime& now, const MTextFits& fits) {
    std::string text = now.Format("%T %p");
    if (fits && !fits(text)) text = now.Format("%T");
    return text;
}

std::string ShortenDateText(const CalTime& date, const std::string& text, const char* longDirective,
                            const char* shortDirective) {
    std::string longForm = date.Format(longDirective);
    // An empty long form would be found at position 0 and put the short form in front of the text.
    if (longForm.empty()) return text;
    size_t at = text.find(longForm);
    if (at == std::string::npos) return text;
    std::string result = text;
    result.replace(at, longForm.size(), date.Format(shortDirective));
    return result;
}

std::string DilDateText(const CalTime& today, const MTextFits& fits) {
    std::string text = today.Format("%lD");
    if (!fits) return text;
    static const char* const kSteps[][2] = {{"%lW", "%W"}, {"%lM", "%M"}, {"%ly", "%y"}};
    for (const auto& step : kSteps) {
        if (fits(text)) break;
        text = ShortenDateText(today, text, step[0], step[1]);
    }
    return text;
}

std::string DilTimerText(uint32_t seconds, const MTextFits& fits) {
    // 90061 seconds become 3661 and show as 01:01:01.
    seconds %= 24 * 3600;
    int s = static_cast<int>(seconds % 60);
    int m = static_cast<int>(seconds / 60 % 60);
    int h = static_cast<int>(seconds / 3600);
    CalTime today;
    CalTime count(s, m, h, today.GetDay(), today.GetMonth(), today.GetYear());
    std::string text = count.Format("%lH:%ln:%ls");
    if (fits && !fits(text)) text = count.Format("%ln:%ls");
    return text;
}
