#include "telephony/ADialString.h"

#include <string_view>

#include "foundation/MIniFile.h"
#include "resources/resource_ids.h"
#include "telephony/ADialCodeTable.h"

namespace {

bool StartsWith(const MString& text, const MString& start) {
    return !start.IsEmpty() && text.View().substr(0, start.GetLength()) == start.View();
}

void ReplaceUntilGone(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) {
        text.replace(at, from.size(), to);
    }
}

void TrimRightBlanks(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

MString Setting(const MIniFile& ini, const char* key, const char* defaultText) {
    MString* value = ini.GetString(MString(IDS_SECTION_MODEM_SETTINGS).GetText(), key, defaultText);
    MString result = value ? *value : MString(defaultText);
    delete value;
    return result;
}

}  // namespace

ADialSettings ADialSettings::Read(const MIniFile& ini) {
    ADialSettings s;
    s.prefix = Setting(ini, MString(IDS_MODEM_KEY_PREFIX).GetText(), "");
    s.longDistance = Setting(ini, MString(IDS_MODEM_KEY_LONG_DISTANCE).GetText(), "");
    s.international = Setting(ini, MString(IDS_MODEM_KEY_INTERNATIONAL).GetText(), "0");
    s.suffix = Setting(ini, MString(IDS_MODEM_KEY_SUFFIX).GetText(), "");
    s.countryCode = Setting(ini, MString(IDS_DDE_KEY_COUNTRY_CODE).GetText(), "");
    s.areaCode = Setting(ini, MString(IDS_MODEM_KEY_AREA_CODE).GetText(), "");
    s.dialAlpha = ini.GetBool(MString(IDS_SECTION_MODEM_SETTINGS).GetText(),
                              MString(IDS_MODEM_KEY_DIAL_ALPHA).GetText(), true);
    return s;
}

void NormalizeNumber(MString& number) {
    if (number.IsEmpty()) return;
    std::string text = number.ToStdString();
    // Each rule again until none applies, as one fold can make another pair.
    for (bool changed = true; changed;) {
        std::string before = text;
        ReplaceUntilGone(text, "()", "");
        ReplaceUntilGone(text, "[]", "");
        ReplaceUntilGone(text, "--", "-");
        ReplaceUntilGone(text, "  ", " ");
        changed = text != before;
    }
    if (!text.empty() && text.front() == '-') text.erase(0, 1);
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    number = std::string_view(text);
}

void StripCountryCode(MString& number, const MString& countryCode) {
    std::string text = number.ToStdString();
    TrimRightBlanks(text);
    if (!text.empty() && !countryCode.IsEmpty()) {
        std::string plus = "+" + countryCode.ToStdString();
        std::string bracket = "[" + countryCode.ToStdString() + "]";
        size_t at = text.find(plus);
        if (at != std::string::npos) text.erase(at, plus.size());
        else if ((at = text.find(bracket)) != std::string::npos) text.erase(at, bracket.size());
    }
    number = std::string_view(text);
}

void StripAreaCode(MString& number, const MString& areaCode) {
    std::string text = number.ToStdString();
    TrimRightBlanks(text);
    if (!text.empty() && !areaCode.IsEmpty()) {
        std::string code = areaCode.ToStdString();
        std::string bracketed = "(" + code + ")";
        size_t at = text.find(bracketed);
        if (at != std::string::npos) {
            text.erase(at, bracketed.size());
        } else if ((at = text.find(code)) != std::string::npos &&
                   static_cast<long>(at) < static_cast<long>(text.size()) - 9) {
            text.erase(at, code.size());
        }
    }
    number = std::string_view(text);
}

void LettersToDigits(MString& number) {
    static const char kKeypad[] = "22233344455566677778889999";  // A..Z; Q and Z stay letters
    std::string text = number.ToStdString();
    for (char& c : text) {
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'Z' || upper == 'Q' || upper == 'Z') continue;
        c = kKeypad[upper - 'A'];
    }
    number = std::string_view(text);
}

MString ComposeDialString(const MIniFile& ini, const ADialSettings& s, const char* number) {
    MString dial;
    if (!number || !*number) return dial;
    if (number[0] == '=') {
        MString rest(number + 1);
        ApplyDialCodes(ini, rest, nullptr);
        return rest;
    }
    MString copy(number);
    ApplyDialCodes(ini, copy, nullptr);
    NormalizeNumber(copy);
    StripCountryCode(copy, s.countryCode);
    const bool international =
        copy.View().find('[') != std::string_view::npos || copy.View().find('+') != std::string_view::npos;
    StripAreaCode(copy, s.areaCode);
    NormalizeNumber(copy);
    if (!copy.IsEmpty()) {
        if (!(StartsWith(copy, s.prefix))) {
            dial += s.prefix;
            const bool longNumber = copy.CountAlphaNumeric() > 8;
            if (international) {
                if (!s.international.IsEmpty() && longNumber && !StartsWith(copy, s.international)) {
                    dial += s.international;
                }
            } else if (!s.longDistance.IsEmpty() && longNumber &&
                       !StartsWith(copy, s.international) && !StartsWith(copy, s.longDistance)) {
                dial += s.longDistance;
            }
        }
    }
    dial += copy;
    if (!s.suffix.IsEmpty()) {
        std::string_view d = dial.View();
        std::string_view suffix = s.suffix.View();
        if (d.size() < suffix.size() || d.substr(d.size() - suffix.size()) != suffix) dial += s.suffix;
    }
    return dial;
}
