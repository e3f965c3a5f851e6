#include "printing/LayoutText.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "database/ARecordLookup.h"
#include "database/MRecord.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "printing/AFieldTypes.h"
#include "printing/RecordFieldText.h"
#include "resources/resource_ids.h"
#include "telephony/ADialCodeTable.h"

const AFieldTagEntry theFieldTagTable[kFieldTagCount + 1] = {
    {kFieldNewline, IDS_TAG_NEWLINE},
    {kFieldBlankLine, IDS_TAG_BLANKLINE},
    {kFieldComma, IDS_TAG_COMMA},
    {kFieldCommaSpace, IDS_TAG_COMMA_SPACE},
    {kFieldSalutation, IDS_FIELD_SALUTATION},
    {kFieldFirst, IDS_IMPORT_FIRST},
    {kFieldMiddle, IDS_IMPORT_MIDDLE},
    {kFieldLast, IDS_IMPORT_LAST},
    {kFieldSuffix, IDS_FIELD_SUFFIX},
    {kFieldCommaSuffix, IDS_TAG_COMMA_SUFFIX},
    {kFieldTitle, IDS_FIELD_TITLE},
    {kFieldCompany, IDS_FIELD_COMPANY},
    {kFieldAddress, IDS_FIELD_ADDRESS},
    {kFieldAddressLine1, IDS_IMPORT_ADDRESS_LINE1},
    {kFieldAddressLine2, IDS_IMPORT_ADDRESS_LINE2},
    {kFieldAddressLine3, IDS_IMPORT_ADDRESS_LINE3},
    {kFieldCity, IDS_FIELD_CITY},
    {kFieldState, IDS_FIELD_STATE},
    {kFieldZip, IDS_FIELD_ZIP},
    {kFieldCountry, IDS_FIELD_COUNTRY},
    {kFieldDescription2, IDS_FIELD_DESCRIPTION2},
    {kFieldAddress2, IDS_FIELD_ADDRESS2},
    {kFieldCity2, IDS_FIELD_CITY2},
    {kFieldState2, IDS_FIELD_STATE2},
    {kFieldZip2, IDS_FIELD_ZIP2},
    {kFieldCountry2, IDS_FIELD_COUNTRY2},
    {kFieldDescription3, IDS_FIELD_DESCRIPTION3},
    {kFieldAddress3, IDS_FIELD_ADDRESS3},
    {kFieldCity3, IDS_FIELD_CITY3},
    {kFieldState3, IDS_FIELD_STATE3},
    {kFieldZip3, IDS_FIELD_ZIP3},
    {kFieldCountry3, IDS_FIELD_COUNTRY3},
    {kFieldFirstNote, IDS_FIELD_FIRST_NOTE},
    {kFieldSecondNote, IDS_FIELD_SECOND_NOTE},
    {kFieldCallCount, IDS_IMPORT_CALL_COUNT},
    {kFieldLastCallDate, IDS_IMPORT_LAST_CALL_DATE},
    {kFieldLastCallTime, IDS_IMPORT_LAST_CALL_TIME},
    {kFieldNextCallDate, IDS_IMPORT_NEXT_CALL_DATE},
    {kFieldNextCallTime, IDS_IMPORT_NEXT_CALL_TIME},
    {kFieldCategory, IDS_FIELD_CATEGORY},
    {kFieldPrimaryPhone, IDS_TAG_PRIMARY_PHONE},
    {kFieldPrimaryExtension, IDS_TAG_PRIMARY_EXTENSION},
    {0, 0},
};

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The byte that layouts stored by earlier versions of the program hold for a tab. It is never
// part of a UTF-8 character, so reading it back cannot mistake a real character for it.
constexpr char kStoredTabByte = '\xFE';

MString Bracketed(std::string_view inner) {
    std::string tag = "[";
    tag += Utf8ToUpper(inner);
    tag += "]";
    return MString(tag);
}

// ---- the merge ------------------------------------------------------------------------------
//
// The working text is a sequence of units: a byte of the layout (0..255), a record value
// (kValueBase + its index) or the kept-blank-line mark. Tags and bracket rules match layout
// bytes only, so a value is never taken for layout syntax and the mark can never be confused
// with a character of the user's text.

constexpr int32_t kBlankLineMark = 0x100;
constexpr int32_t kValueBase = 0x200;

class LayoutMerge {
public:
    explicit LayoutMerge(std::string_view layout) {
        m_units.reserve(layout.size() + 64);
        for (unsigned char c : layout) m_units.push_back(c);
    }

    // A replacement is built with StartFill, then Literal (layout bytes) and Value (a record
    // value, kept whole), and used by FillTagWithBuilt.
    void StartFill() { m_fill.clear(); }
    LayoutMerge& Literal(std::string_view text) {
        for (unsigned char c : text) m_fill.push_back(c);
        return *this;
    }
    LayoutMerge& Value(std::string_view value) {
        if (!value.empty()) {
            m_values.emplace_back(value);
            m_fill.push_back(kValueBase + static_cast<int32_t>(m_values.size() - 1));
        }
        return *this;
    }

    // Replaces every occurrence of `tag` by "[" value "]".
    void FillTag(std::string_view tag, std::string_view value) {
        m_fill.clear();
        Literal("[").Value(value).Literal("]");
        ReplaceWithFill(tag);
    }
    // Replaces every occurrence of `tag` by the replacement built with Literal and Value.
    void FillTagWithBuilt(std::string_view tag) { ReplaceWithFill(tag); }

    bool Contains(std::string_view pattern) const { return FindBytes(pattern, 0) != npos; }

    // Replaces every occurrence of the layout bytes `pattern` by `replacement`, going on
    // behind each insertion.
    void ReplaceBytes(std::string_view pattern, std::string_view replacement) {
        m_fill.clear();
        Literal(replacement);
        ReplaceWithFill(pattern);
    }
    void ReplaceByMark(std::string_view pattern) {
        m_fill.assign(1, kBlankLineMark);
        ReplaceWithFill(pattern);
    }

    // The bracket and line rules, then the text with every value in place.
    std::string Finish() {
        ReplaceBytes("[,][]", "");
        ReplaceBytes("[, ][]", "");
        ReplaceBytes("[,]", ",");
        ReplaceBytes("[, ]", ", ");
        ReplaceBytes("[]", "");
        ReplaceBytes("][", " ");
        ReplaceBytes("[", "");
        ReplaceBytes("]", "");

        // Line rules on the whole text, values included: every run of line ends becomes one
        // and leading line ends go; a kept blank line survives through its mark.
        std::vector<int32_t> flat;
        flat.reserve(m_units.size());
        for (int32_t u : m_units) {
            if (u >= kValueBase) {
                for (unsigned char c : m_values[static_cast<size_t>(u - kValueBase)])
                    flat.push_back(c);
            } else {
                flat.push_back(u);
            }
        }
        std::vector<int32_t> lines;
        lines.reserve(flat.size());
        for (size_t i = 0; i < flat.size(); ++i) {
            bool lineEnd = flat[i] == '\r' && i + 1 < flat.size() && flat[i + 1] == '\n';
            if (lineEnd) {
                size_t n = lines.size();
                bool afterLineEnd = n >= 2 && lines[n - 2] == '\r' && lines[n - 1] == '\n';
                if (!afterLineEnd && n > 0) {
                    lines.push_back('\r');
                    lines.push_back('\n');
                }
                // Line ends at the very start are dropped; one after another collapse.
                ++i;
                continue;
            }
            lines.push_back(flat[i]);
        }
        std::string text;
        text.reserve(lines.size());
        for (int32_t u : lines)
            if (u != kBlankLineMark) text.push_back(static_cast<char>(u));
        return text;
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t FindBytes(std::string_view pattern, size_t from) const {
        if (pattern.empty() || m_units.size() < pattern.size()) return npos;
        size_t last = m_units.size() - pattern.size();
        for (size_t i = from; i <= last; ++i) {
            if (m_units[i] != static_cast<unsigned char>(pattern[0])) continue;
            size_t k = 1;
            while (k < pattern.size() && m_units[i + k] == static_cast<unsigned char>(pattern[k]))
                ++k;
            if (k == pattern.size()) return i;
        }
        return npos;
    }

    void ReplaceWithFill(std::string_view pattern) {
        size_t at = FindBytes(pattern, 0);
        if (at == npos) return;
        std::vector<int32_t> out;
        out.reserve(m_units.size() + m_fill.size());
        size_t from = 0;
        while (at != npos) {
            out.insert(out.end(), m_units.begin() + static_cast<std::ptrdiff_t>(from),
                       m_units.begin() + static_cast<std::ptrdiff_t>(at));
            out.insert(out.end(), m_fill.begin(), m_fill.end());
            from = at + pattern.size();
            at = FindBytes(pattern, from);
        }
        out.insert(out.end(), m_units.begin() + static_cast<std::ptrdiff_t>(from), m_units.end());
        m_units.swap(out);
    }

    std::vector<int32_t> m_units;
    std::vector<int32_t> m_fill;
    std::vector<std::string> m_values;
};

// The value of one tag table row for the table pass; false for the rows the pass leaves alone.
bool TagValue(int32_t type, MRecord& record, LayoutMerge& merge) {
    auto value = [&merge](std::string_view text) {
        merge.StartFill();
        merge.Literal("[").Value(text).Literal("]");
        return true;
    };
    switch (type) {
    case kFieldSalutation: return value(record.GetSalutation());
    case kFieldFirst: return value(record.GetFirstName());
    case kFieldMiddle: return value(record.GetMiddleName());
    case kFieldLast: return value(record.GetLastName());
    case kFieldSuffix: return value(record.GetSuffix());
    case kFieldTitle: return value(record.GetTitle());
    case kFieldCompany: return value(record.GetCompany());
    case kFieldCommaSuffix: {
        // "[LAST][, SUFFIX]" reads "Smith, Jr." with a suffix and "Smith" without one.
        merge.StartFill();
        merge.Literal("[");
        MString suffix(record.GetSuffix());
        if (!suffix.IsEmpty()) merge.Literal("], ").Value(suffix.View());
        merge.Literal("]");
        return true;
    }
    case kFieldAddress: return value(record.GetAddress(0));
    case kFieldCity: return value(record.GetCity(0));
    case kFieldState: return value(record.GetState(0));
    case kFieldZip: return value(record.GetZip(0));
    case kFieldCountry: return value(record.GetCountry(0));
    case kFieldAddress2: return value(record.GetAddress(1));
    case kFieldCity2: return value(record.GetCity(1));
    case kFieldState2: return value(record.GetState(1));
    case kFieldZip2: return value(record.GetZip(1));
    case kFieldCountry2: return value(record.GetCountry(1));
    case kFieldAddress3: return value(record.GetAddress(2));
    case kFieldCity3: return value(record.GetCity(2));
    case kFieldState3: return value(record.GetState(2));
    case kFieldZip3: return value(record.GetZip(2));
    case kFieldCountry3: return value(record.GetCountry(2));
    case kFieldDescription2: return value(record.GetAddressDescription(0));
    case kFieldDescription3: return value(record.GetAddressDescription(1));
    case kFieldAddressLine1: return value(GetAddressLine(record, 1).View());
    case kFieldAddressLine2: return value(GetAddressLine(record, 2).View());
    case kFieldAddressLine3: return value(GetAddressLine(record, 3).View());
    case kFieldFirstNote: return value(record.GetFirstNote());
    case kFieldSecondNote: return value(record.GetSecondNote());
    case kFieldCategory: {
        std::string names;
        for (int i = 0; i < record.GetCategoryCount(); ++i) {
            if (i) names += ',';
            names += record.GetCategory(i);
        }
        return value(names);
    }
    case kFieldCallCount: return value(std::to_string(record.GetCallCount()));
    case kFieldLastCallDate: return value(FormatRecordTime(record.GetLastCall(), "%D").View());
    case kFieldLastCallTime: return value(FormatRecordTime(record.GetLastCall(), "%T %p").View());
    case kFieldNextCallDate: return value(FormatRecordTime(record.GetNextCall(), "%D").View());
    case kFieldNextCallTime: return value(FormatRecordTime(record.GetNextCall(), "%T %p").View());
    case kFieldPrimaryPhone: return value(record.GetPrimaryPhoneNumber(false).View());
    case kFieldPrimaryExtension: return value(record.GetPrimaryPhoneExtension().View());
    case kFieldCommaSpace:
        merge.StartFill();
        merge.Literal("[, ]");
        return true;
    default:
        return false;  // newline, BlankLine and "," stay for the bracket rules
    }
}

}  // namespace

MString GetFieldTag(int32_t id) { return Bracketed(MString(static_cast<int>(id)).View()); }

MString GetPhoneTag(const char* typeName) {
    return Bracketed((MString(IDS_PREFIX_PHONE) + typeName).View());
}

MString GetPhoneExtensionTag(const char* typeName) {
    return Bracketed((MString(IDS_PREFIX_PHONE) + typeName + MString(IDS_SUFFIX_EXT)).View());
}

MString GetUserFieldTag(const char* typeName) {
    return Bracketed((MString(IDS_PREFIX_FIELD) + typeName).View());
}

void BuildFieldTagEntries(ARecordLookup* database, MStringArray& entries) {
    for (const AFieldTagEntry* row = theFieldTagTable; row->type != 0; ++row)
        entries.Add(MStringHandle(new MString(static_cast<int>(row->id))).Get());
    if (!database) return;
    MStringArray names;
    names.SetRefCount(0);
    database->GetPhoneTypeNames(names);
    MString phone(IDS_PREFIX_PHONE), ext(IDS_SUFFIX_EXT);
    for (int i = 0; i < names.GetSize(); ++i) {
        const MString* name = names.GetStringAt(i);
        if (!name) continue;
        entries.Add(MStringHandle(new MString(phone + *name)).Get());
        entries.Add(MStringHandle(new MString(phone + *name + ext)).Get());
    }
    names.SetSize(0);
    database->GetFieldTypeNames(names);
    MString field(IDS_PREFIX_FIELD);
    for (int i = 0; i < names.GetSize(); ++i) {
        const MString* name = names.GetStringAt(i);
        if (name) entries.Add(MStringHandle(new MString(field + *name)).Get());
    }
}

MString GetFieldTagInsertText(int index, const char* entryText) {
    if (index < 0) return MString();
    if (index == 0) return MString(kLineEnd);
    return Bracketed(entryText ? entryText : "");
}

int MergeLayoutText(ARecordLookup* database, MString& out, int size, MRecord& record,
                    const char* layout) {
    LayoutMerge merge(layout ? layout : "");

    // The tag table, in table order. The tags never change during a run: built once.
    static const std::vector<std::string> tags = [] {
        std::vector<std::string> all;
        for (const AFieldTagEntry* row = theFieldTagTable; row->type != 0; ++row)
            all.push_back(GetFieldTag(row->id).ToStdString());
        return all;
    }();
    for (int i = 0; i < kFieldTagCount; ++i) {
        const std::string& tag = tags[static_cast<size_t>(i)];
        if (!merge.Contains(tag)) continue;
        if (TagValue(theFieldTagTable[i].type, record, merge)) merge.FillTagWithBuilt(tag);
    }

    // The record's telephones: the number without its dial codes, then the extension. Both
    // stay empty when the user may not see telephone numbers.
    const APhoneRecordList& phones = record.GetPhoneList();
    bool phonesVisible = record.GetPhoneCount() == phones.GetCount();
    for (int n = 0; n < phones.GetCount(); ++n) {
        const APhoneRecord* phone = phones.GetAt(n);
        MString number, extension;
        if (phonesVisible) {
            number = record.GetPhoneNumber(n);
            ApplyDialCodes(theIniFile, number, "");
            extension = phone->m_extension;
        }
        merge.FillTag(GetPhoneTag(phone->m_typeName.GetText()).View(), number.View());
        merge.FillTag(GetPhoneExtensionTag(phone->m_typeName.GetText()).View(), extension.View());
    }
    MStringArray names;
    names.SetRefCount(0);
    if (database) {
        database->GetPhoneTypeNames(names);
        for (int i = 0; i < names.GetSize(); ++i) {
            const MString* name = names.GetStringAt(i);
            if (!name) continue;
            merge.FillTag(GetPhoneTag(name->GetText()).View(), "");
            merge.FillTag(GetPhoneExtensionTag(name->GetText()).View(), "");
        }
    }

    // The record's user fields, then the database's other field types.
    const AFieldRecordList& fields = record.GetFieldList();
    for (int n = 0; n < fields.GetCount(); ++n) {
        const AFieldRecord* field = fields.GetAt(n);
        merge.FillTag(GetUserFieldTag(field->m_typeName.GetText()).View(),
                      record.GetUserFieldText(n).View());
    }
    if (database) {
        names.SetSize(0);
        database->GetFieldTypeNames(names);
        for (int i = 0; i < names.GetSize(); ++i) {
            const MString* name = names.GetStringAt(i);
            if (name) merge.FillTag(GetUserFieldTag(name->GetText()).View(), "");
        }
    }

    static const std::string blankLineTag = GetFieldTag(IDS_TAG_BLANKLINE).ToStdString();
    merge.ReplaceByMark(blankLineTag);
    std::string text = merge.Finish();
    if (size < 0 || Utf8Length(text) > static_cast<size_t>(size)) return 0;
    out = text;
    return 1;
}

bool ReadLayoutText(const char* section, MString& out, const char* defaultText) {
    return ReadLayoutText(theIniFile, section, out, defaultText);
}

bool ReadLayoutText(const MIniFile& ini, const char* section, MString& out,
                    const char* defaultText) {
    if (section && *section && !ini.GetFullPath().empty()) {
        // Lines are read whole, however long: a layout reads back exactly as it was saved.
        std::vector<std::string> lines;
        for (const MProfileEntry& entry : ReadProfileEntries(ini.GetFullPath(), section)) {
            const std::string& key = entry.first;
            if (!key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
                lines.push_back(entry.second);
        }
        if (!lines.empty()) {
            std::string text;
            for (const std::string& line : lines) {
                text += line;
                text += kLineEnd;
            }
            std::replace(text.begin(), text.end(), kStoredTabByte, '\t');
            out = text;
            return true;
        }
    }
    if (defaultText) {
        out = defaultText;
        return true;
    }
    return false;
}

bool WriteLayoutText(const MIniFile& ini, const char* section, const char* text) {
    std::string path = ini.GetFullPath();
    if (path.empty() || !section || !*section) return false;
    MStringArray lines;
    lines.SetRefCount(0);
    lines.SplitLines(text ? text : "", 0);
    if (lines.GetSize() == 0) return DeleteProfileSection(path, section);
    // Tabs are stored as they are: the INI file keeps them (a value with a blank or a tab at an
    // end is written inside quotes).
    std::vector<MProfileEntry> entries;
    for (int i = 0; i < lines.GetSize(); ++i) {
        const MString* line = lines.GetStringAt(i);
        entries.emplace_back(std::to_string(i), line ? line->ToStdString() : std::string());
    }
    return ReplaceProfileSection(path, section, entries);
}

void BuildDefaultLabelLayout(MString& out) {
    auto text = [](int id) { return MString(id); };
    MString layout = "[" + text(IDS_IMPORT_FIRST) + "][" + text(IDS_IMPORT_MIDDLE) + "][" +
                     text(IDS_IMPORT_LAST) + "]\r\n[" + text(IDS_FIELD_COMPANY) + "]\r\n[" +
                     text(IDS_FIELD_ADDRESS) + "]\r\n[" + text(IDS_FIELD_CITY) + "], [" +
                     text(IDS_FIELD_STATE) + "][" + text(IDS_FIELD_ZIP) + "]\r\n[" +
                     text(IDS_FIELD_COUNTRY) + "]";
    out = Utf8ToUpper(layout.View());
}

int32_t ParseDecimal(const char* text, int32_t scale) {
    if (!text) return 0;
    std::string_view whole(text);
    if (Utf8Length(whole) > 60) return 0;
    MStringHandle separator(theWinIni.GetString("intl", "sDecimal", "."));
    std::string_view sep = separator && !separator->IsEmpty() ? separator->View() : ".";
    if (sep.size() > 31) sep = sep.substr(0, 31);

    std::string_view fraction;
    size_t at = whole.find(sep);
    if (at != std::string_view::npos) {
        fraction = whole.substr(at + sep.size());
        whole = whole.substr(0, at);
    }

    // The whole part the way atol reads it; any minus sign before its digits makes the number
    // negative, which measures never are.
    size_t i = 0;
    while (i < whole.size() && (whole[i] == ' ' || (whole[i] >= '\t' && whole[i] <= '\r'))) ++i;
    if (i < whole.size() && (whole[i] == '-' || whole[i] == '+')) {
        if (whole[i] == '-') return 0;
        ++i;
    }
    int64_t wholeValue = 0;
    for (; i < whole.size() && whole[i] >= '0' && whole[i] <= '9'; ++i) {
        wholeValue = wholeValue * 10 + (whole[i] - '0');
        if (wholeValue > INT32_MAX) return 0;
    }

    // The fraction's leading digits, cut or padded with zeros to the scale's number of places.
    int places = scale < 100 ? 1 : scale < 1000 ? 2 : scale < 10000 ? 3 : 4;
    int64_t fractionValue = 0;
    size_t k = 0;
    for (int p = 0; p < places; ++p) {
        int digit = 0;
        if (k < fraction.size() && fraction[k] >= '0' && fraction[k] <= '9') digit = fraction[k++] - '0';
        else k = fraction.size();  // the digits end here: pad with zeros
        fractionValue = fractionValue * 10 + digit;
    }
    int64_t result = wholeValue * scale + fractionValue;
    if (result < 0) return 0;
    return result > INT32_MAX ? INT32_MAX : static_cast<int32_t>(result);
}

int32_t CentimetersToInches(int32_t value) {
    return static_cast<int32_t>((static_cast<int64_t>(value) * 3937 + 5) / 10000);
}
