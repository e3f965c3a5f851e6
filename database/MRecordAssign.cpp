// Assignment of one text value to a record field named by text: the import field names,
// "Phone: " type [" Ext"] and "Field: " type.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/AImportFieldNames.h"
#include "database/MRecord.h"
#include "database/MRecordText.h"
#include "foundation/CalTime.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

const AImportFieldEntry* s_importFieldTable = nullptr;

using std::string_view;
constexpr size_t npos = string_view::npos;

// The longest a type name of a new telephone number or user field may be.
constexpr int kTypeNameLimit = 31;

string_view TrimBlanks(string_view v) {
    size_t b = v.find_first_not_of(' ');
    if (b == npos) return {};
    size_t e = v.find_last_not_of(' ');
    return v.substr(b, e - b + 1);
}

// The first `a` at or after `from`, else the first `b` at or after `from`.
size_t FindEither(string_view v, char a, char b, size_t from) {
    size_t p = v.find(a, from);
    return p != npos ? p : v.find(b, from);
}

int32_t ParseInt(string_view text) {
    std::string s(text);
    errno = 0;
    long n = std::strtol(s.c_str(), nullptr, 10);
    if (errno == ERANGE || n > INT32_MAX) return n < 0 ? INT32_MIN : INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

std::vector<string_view> SplitAt(string_view v, char separator) {
    std::vector<string_view> parts;
    size_t from = 0;
    for (;;) {
        size_t p = v.find(separator, from);
        if (p == npos) {
            parts.push_back(v.substr(from));
            return parts;
        }
        parts.push_back(v.substr(from, p - from));
        from = p + 1;
    }
}

// An epoch time value that fits the record's 32-bit fields, or 0 (none).
int32_t StoredTime(time_t t) {
    if (t < INT32_MIN || t > INT32_MAX) return 0;
    return static_cast<int32_t>(t);
}

// The value a date or time goes into: the field's own date-time, or 1 January 1900, 00:00:00.
CalTime BaseOf(int32_t current) {
    if (current != 0) return CalTime(static_cast<time_t>(current));
    return CalTime(0, 0, 0, 1, 1, 1900);
}

// A date "M/D/Y" replaces the date part of `current` and keeps its time of day; a missing part
// keeps the current one. A year below 100 counts from 1900.
int32_t AssignDate(int32_t current, string_view v) {
    std::vector<string_view> parts = SplitAt(v, '/');
    CalTime base = BaseOf(current);
    int month = parts.size() > 0 ? ParseInt(parts[0]) : base.GetMonth();
    int day = parts.size() > 1 ? ParseInt(parts[1]) : base.GetDay();
    int year = base.GetYear();
    if (parts.size() > 2) {
        year = ParseInt(parts[2]);
        if (year >= 0 && year < 100) year += 1900;
    }
    if (year < 1 || year > 9999) return 0;
    CalTime t(base.GetSecond(), base.GetMinute(), base.GetHour(), 1, 1, year);
    t.Add(RelTime(kUnitDays, day - 1));
    t.Add(RelTime(kUnitMonths, month - 1));
    return StoredTime(t.GetTime());
}

// A time "H:M:S" replaces the time of day of `current`; missing parts count 0.
int32_t AssignTime(int32_t current, string_view v) {
    std::vector<string_view> parts = SplitAt(v, ':');
    CalTime base = BaseOf(current);
    CalTime t(0, 0, 0, base.GetDay(), base.GetMonth(), base.GetYear());
    if (parts.size() > 2) t.Add(RelTime(kUnitSeconds, ParseInt(parts[2])));
    if (parts.size() > 1) t.Add(RelTime(kUnitMinutes, ParseInt(parts[1])));
    t.Add(RelTime(kUnitHours, ParseInt(parts[0])));
    return StoredTime(t.GetTime());
}

enum class Part { First, Middle, Last, Salutation, Suffix, Title, Company };

}  // namespace

void SetImportFieldTable(const AImportFieldEntry* table) { s_importFieldTable = table; }
const AImportFieldEntry* GetImportFieldTable() { return s_importFieldTable; }

namespace {

// Stores the pieces of one assignment into a record, in the set or the append form.
class FieldAssigner {
public:
    FieldAssigner(MRecord& record, bool append) : m_r(record), m_append(append) {}

    void Name(Part part, string_view text) {
        std::string t(text);
        if (!m_append) {
            switch (part) {
            case Part::First: m_r.SetFirstName(t.c_str()); break;
            case Part::Middle: m_r.SetMiddleName(t.c_str()); break;
            case Part::Last: m_r.SetLastName(t.c_str()); break;
            case Part::Salutation: m_r.SetSalutation(t.c_str()); break;
            case Part::Suffix: m_r.SetSuffix(t.c_str()); break;
            case Part::Title: m_r.SetTitle(t.c_str()); break;
            case Part::Company: m_r.SetCompany(t.c_str()); break;
            }
            return;
        }
        AppendName(part, text);
    }

    // One blank between, then cut to the limit.
    void AppendName(Part part, string_view text) {
        std::string joined = Current(part);
        if (!joined.empty() && !text.empty()) joined += ' ';
        joined += text;
        bool saved = m_append;
        m_append = false;
        Name(part, joined);
        m_append = saved;
    }

    void Address(int a, string_view text) {
        std::string t(text);
        if (m_append)
            m_r.AppendAddress(a, t.c_str());
        else
            m_r.SetAddress(a, t.c_str());
    }
    void City(int a, string_view text) {
        std::string t(text);
        m_append ? m_r.AppendCity(a, t.c_str()) : m_r.SetCity(a, t.c_str());
    }
    void State(int a, string_view text) {
        std::string t(text);
        m_append ? m_r.AppendState(a, t.c_str()) : m_r.SetState(a, t.c_str());
    }
    void Zip(int a, string_view text) {
        std::string t(text);
        m_append ? m_r.AppendZip(a, t.c_str()) : m_r.SetZip(a, t.c_str());
    }
    void Country(int a, string_view text) {
        std::string t(text);
        m_append ? m_r.AppendCountry(a, t.c_str()) : m_r.SetCountry(a, t.c_str());
    }
    void Note(int which, string_view text) {
        std::string t(text);
        if (m_append) {
            t = std::string(which == 0 ? m_r.GetFirstNote() : m_r.GetSecondNote()) + t + "\r\n";
        }
        which == 0 ? m_r.SetFirstNote(t.c_str()) : m_r.SetSecondNote(t.c_str());
    }

    // First Middle Last (the first blank, else comma, ends the first name) or, with
    // `lastFirst`, Last First Middle (the first comma, else blank, ends the last name).
    void SplitName(string_view v, bool lastFirst) {
        const Part lead = lastFirst ? Part::Last : Part::First;
        const Part mid = lastFirst ? Part::First : Part::Middle;
        const Part tail = lastFirst ? Part::Middle : Part::Last;
        size_t p = lastFirst ? FindEither(v, ',', ' ', 0) : FindEither(v, ' ', ',', 0);
        if (p == npos || p == 0) {
            Name(Part::Last, v);
            return;
        }
        Name(lead, v.substr(0, p));
        while (p + 1 < v.size() && v[p + 1] == ' ') ++p;
        size_t n = p + 1;
        size_t q = FindEither(v, ' ', ',', n);
        if (q != npos) {
            Name(mid, v.substr(n, q - n));
            if (q < v.size()) Name(tail, v.substr(q + 1));
        } else if (p < v.size()) {
            Name(lastFirst ? Part::First : Part::Last, v.substr(std::min(n, v.size())));
        }
    }

    // Two parts at the first blank, else the first comma.
    void SplitTwo(string_view v, Part first, Part second) {
        size_t p = FindEither(v, ' ', ',', 0);
        if (p == npos || p == 0) {
            Name(first, v);
            return;
        }
        Name(first, v.substr(0, p));
        Name(second, v.substr(p + 1));
    }

    void SplitCityStateZip(int a, string_view v) {
        size_t p = FindEither(v, ',', ' ', 0);
        if (p == npos || p == 0) {
            City(a, v);
            return;
        }
        City(a, v.substr(0, p));
        while (p + 1 < v.size() && v[p + 1] == ' ') ++p;
        size_t r = v.rfind(' ');
        if (r == npos) r = v.rfind(',');
        size_t n = p + 1;
        if (r != npos && p < r) {
            State(a, v.substr(n, r - n));
            if (r < v.size()) Zip(a, v.substr(r + 1));
        } else if (p < v.size()) {
            State(a, v.substr(std::min(n, v.size())));
        }
    }

    void SplitZipCity(int a, string_view v) {
        size_t p = FindEither(v, ' ', ',', 0);
        if (p == npos || p == 0) {
            Zip(a, v);
            return;
        }
        Zip(a, v.substr(0, p));
        City(a, v.substr(p + 1));
    }

    // "Type rest": a new telephone number or user field under a type name made unique among
    // the record's entries ("Home", "Home01", ...).
    void NewTypedEntry(string_view v, bool phone) {
        size_t p = v.find(' ');
        std::string name;
        string_view rest;
        if (p != npos && p > 0) {
            name = std::string(RecordText::CutChars(v.substr(0, p), kTypeNameLimit));
            rest = v.substr(p + 1);
        } else {
            name = MString(static_cast<int>(IDS_UNKNOWN_TYPE)).ToStdString();
            rest = v;
        }
        std::string unique = name;
        std::string base(RecordText::CutChars(name, 28));
        for (int k = 1; Exists(unique, phone); ++k) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%.2d", k);
            unique = base + digits;
        }
        std::string value(rest);
        if (phone)
            m_r.GetPhoneList().AddOrReplace(APhoneRecord(-1, unique.c_str(), 0, 0, 0, value.c_str(), ""));
        else
            m_r.GetFieldList().AddOrReplace(AFieldRecord(-1, unique.c_str(), 0, value.c_str()));
    }

    void Categories(string_view v) {
        MStringArray fields(false, true);
        std::string text(v);
        fields.SplitQuotedFields(text.c_str(), ',', false);
        // "Customers, Hardware" names HARDWARE, not " HARDWARE": a name's surrounding blanks
        // would make a second category that only looks like the first.
        for (int i = 0; i < fields.GetSize(); ++i) {
            std::string name = static_cast<const MString*>(fields.GetAt(i))->GetText();
            size_t begin = name.find_first_not_of(" \t");
            if (begin == std::string::npos) continue;
            size_t end = name.find_last_not_of(" \t");
            m_r.AddCategory(name.substr(begin, end - begin + 1).c_str());
        }
    }

private:
    bool Exists(const std::string& name, bool phone) const {
        return phone ? m_r.GetPhoneList().FindByName(name.c_str()) >= 0
                     : m_r.GetFieldList().FindByName(name.c_str()) >= 0;
    }

    std::string Current(Part part) const {
        switch (part) {
        case Part::First: return m_r.GetFirstName();
        case Part::Middle: return m_r.GetMiddleName();
        case Part::Last: return m_r.GetLastName();
        case Part::Salutation: return m_r.GetSalutation();
        case Part::Suffix: return m_r.GetSuffix();
        case Part::Title: return m_r.GetTitle();
        case Part::Company: return m_r.GetCompany();
        }
        return {};
    }

    MRecord& m_r;
    bool m_append;
};

}  // namespace

bool MRecord::SetFieldByName(const char* name, const char* value, bool append) {
    MRecordIgnoreRights ignore(*this);

    const std::string v(TrimBlanks(value ? value : ""));
    if (v.empty()) return true;
    const string_view fieldName(name ? name : "");
    FieldAssigner put(*this, append);

    int32_t type = 0;
    if (!fieldName.empty() && s_importFieldTable) {
        // An import hands the same few names for every record: each name's answer is kept
        // (per thread, for the table it was found in).
        thread_local const AImportFieldEntry* cachedTable = nullptr;
        thread_local std::unordered_map<std::string, int32_t> cachedTypes;
        if (cachedTable != s_importFieldTable) {
            cachedTypes.clear();
            cachedTable = s_importFieldTable;
        }
        std::string key(fieldName);
        if (auto it = cachedTypes.find(key); it != cachedTypes.end()) {
            type = it->second;
        } else {
            for (const AImportFieldEntry* row = s_importFieldTable; row->type != 0 || row->id != 0; ++row) {
                const char* rowName = FindResourceString(row->id);
                if (rowName && Utf8CompareNoCase(rowName, fieldName) == 0) {
                    type = row->type;
                    break;
                }
            }
            // Names come from a short list; a caller naming endless different fields (a
            // script) does not grow the cache without bound.
            if (cachedTypes.size() >= 512) cachedTypes.clear();
            cachedTypes.emplace(std::move(key), type);
        }
    }
    if (type != 0) {
        switch (type) {
        case kImportFirstMiddleLast: put.SplitName(v, false); break;
        case kImportFirstMiddleLastSuffix: {
            size_t c = v.rfind(',');
            string_view rest = v;
            if (c != npos && c > 0) {
                string_view suffix = string_view(v).substr(c + 1);
                suffix.remove_prefix(std::min(suffix.find_first_not_of(' '), suffix.size()));
                put.AppendName(Part::Suffix, suffix);
                rest = string_view(v).substr(0, c);
            }
            put.SplitName(rest, false);
            break;
        }
        case kImportLastFirstMiddleComma:
        case kImportLastFirstMiddle: put.SplitName(v, true); break;
        case kImportFirst: put.Name(Part::First, v); break;
        case kImportMiddle: put.Name(Part::Middle, v); break;
        case kImportLast: put.Name(Part::Last, v); break;
        case kImportFirstMiddle: put.SplitTwo(v, Part::First, Part::Middle); break;
        case kImportFirstLast: put.SplitTwo(v, Part::First, Part::Last); break;
        case kImportSalutation: put.Name(Part::Salutation, v); break;
        case kImportSuffix: put.Name(Part::Suffix, v); break;
        case kImportTitle: put.Name(Part::Title, v); break;
        case kImportCompany: put.Name(Part::Company, v); break;
        case kImportAddress:
        case kImportAddressLine1: put.Address(0, v); break;
        case kImportAddressLine2:
        case kImportAddressLine3: AppendAddress(0, v.c_str()); break;
        case kImportCityStateZip: put.SplitCityStateZip(0, v); break;
        case kImportCityStateZip2: put.SplitCityStateZip(1, v); break;
        case kImportCityStateZip3: put.SplitCityStateZip(2, v); break;
        case kImportZipCity: put.SplitZipCity(0, v); break;
        case kImportZipCity2: put.SplitZipCity(1, v); break;
        case kImportZipCity3: put.SplitZipCity(2, v); break;
        case kImportCity: put.City(0, v); break;
        case kImportState: put.State(0, v); break;
        case kImportZip: put.Zip(0, v); break;
        case kImportCountry: put.Country(0, v); break;
        case kImportAddress2: put.Address(1, v); break;
        case kImportCity2: put.City(1, v); break;
        case kImportState2: put.State(1, v); break;
        case kImportZip2: put.Zip(1, v); break;
        case kImportCountry2: put.Country(1, v); break;
        case kImportAddress3: put.Address(2, v); break;
        case kImportCity3: put.City(2, v); break;
        case kImportState3: put.State(2, v); break;
        case kImportZip3: put.Zip(2, v); break;
        case kImportCountry3: put.Country(2, v); break;
        case kImportDescription2: SetAddressDescription(0, v.c_str()); break;
        case kImportDescription3: SetAddressDescription(1, v.c_str()); break;
        case kImportFirstNote: put.Note(0, v); break;
        case kImportSecondNote: put.Note(1, v); break;
        case kImportCallCount: SetCallCount(ParseInt(v)); break;
        case kImportLastCallDate: SetLastCall(AssignDate(m_lastCall, v)); break;
        case kImportNextCallDate: SetNextCall(AssignDate(m_nextCall, v)); break;
        case kImportLastCallTime: SetLastCall(AssignTime(m_lastCall, v)); break;
        case kImportNextCallTime: SetNextCall(AssignTime(m_nextCall, v)); break;
        case kImportCategory: put.Categories(v); break;
        case kImportPhoneTypeNumber: put.NewTypedEntry(v, true); break;
        case kImportFieldTypeValue: put.NewTypedEntry(v, false); break;
        default: break;  // Blank, Ignore
        }
        return true;
    }

    // The resource texts themselves, found once and read in place: an import asks for them at
    // every column.
    auto text = [](long id) {
        const char* t = FindResourceString(id);
        return string_view(t ? t : "");
    };
    static const string_view phonePrefix = text(IDS_PREFIX_PHONE);
    static const string_view fieldPrefix = text(IDS_PREFIX_FIELD);
    static const string_view ext = text(IDS_SUFFIX_EXT);
    if (!phonePrefix.empty() && fieldName.starts_with(phonePrefix)) {
        string_view typeName = fieldName.substr(phonePrefix.size());
        bool isExtension = !ext.empty() && typeName.ends_with(ext);
        if (isExtension) typeName.remove_suffix(ext.size());
        std::string type(typeName);
        int i = m_phones.FindByName(type.c_str());
        APhoneRecord entry = i >= 0 ? *m_phones.GetAt(i) : APhoneRecord(-1, type.c_str(), 0, 0, 0, "", "");
        (isExtension ? entry.m_extension : entry.m_number) += v.c_str();
        m_phones.AddOrReplace(entry);
        return true;
    }
    if (!fieldPrefix.empty() && fieldName.starts_with(fieldPrefix)) {
        std::string type(fieldName.substr(fieldPrefix.size()));
        int i = m_fields.FindByName(type.c_str());
        AFieldRecord entry(-1, type.c_str(), 0, "");
        if (i >= 0) GetUserField(i, entry);
        entry.m_value += v.c_str();
        m_fields.AddOrReplace(entry);
        return true;
    }

    std::string note = std::string(GetFirstNote()) + v + "\r\n";
    SetFirstNote(note.c_str());
    return false;
}
