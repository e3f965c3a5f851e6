#include "printing/LayoutText.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
// (kSlotBase + the number of its slot) or the kept-blank-line mark. Tags and bracket rules match
// layout bytes only, so a value is never taken for layout syntax and the mark can never be
// confused with a character of the user's text.
//
// Each tag the layout holds is replaced by its fill: layout bytes ("[", "]", "], ", "[, ]")
// around the record's value, which is left out when empty. What the tags and bracket rules make
// of the layout therefore depends on the record only through which values are empty (and, for
// the telephone and user-field tags, on the type names the record has): a prepared layout keeps
// that outcome for each such pattern, and a record of a pattern met before only has its values
// put in and the line rules run.

constexpr int32_t kBlankLineMark = 0x100;
constexpr int32_t kSlotBase = 0x200;
// Patterns kept by one prepared layout; more are rare (they differ only where values are empty).
constexpr size_t kMostPatterns = 512;

// A piece of a fill: layout bytes, or the value in slot `slot`.
struct FillPart {
    std::string_view literal;
    int slot = -1;
};

class LayoutMerge {
public:
    explicit LayoutMerge(std::string_view layout) {
        m_units.reserve(layout.size() + 64);
        for (unsigned char c : layout) m_units.push_back(c);
    }

    // Replaces every occurrence of the layout bytes `tag` by the fill; a slot whose value is
    // empty adds nothing.
    void Fill(std::string_view tag, const FillPart* parts, size_t count, const std::vector<std::string>& values) {
        m_fill.clear();
        for (size_t i = 0; i < count; ++i) {
            if (parts[i].slot < 0) {
                for (unsigned char c : parts[i].literal) m_fill.push_back(c);
            } else if (!values[static_cast<size_t>(parts[i].slot)].empty()) {
                m_fill.push_back(kSlotBase + parts[i].slot);
            }
        }
        ReplaceWithFill(tag);
    }
    void ReplaceByMark(std::string_view pattern) {
        m_fill.assign(1, kBlankLineMark);
        ReplaceWithFill(pattern);
    }
    // The bracket rules, in order; the units then hold the text with every value still a slot.
    std::vector<int32_t> BracketRules() {
        ReplaceBytes("[,][]", "");
        ReplaceBytes("[, ][]", "");
        ReplaceBytes("[,]", ",");
        ReplaceBytes("[, ]", ", ");
        ReplaceBytes("[]", "");
        ReplaceBytes("][", " ");
        ReplaceBytes("[", "");
        ReplaceBytes("]", "");
        return std::move(m_units);
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // Replaces every occurrence of the layout bytes `pattern` by `replacement`, going on
    // behind each insertion.
    void ReplaceBytes(std::string_view pattern, std::string_view replacement) {
        m_fill.clear();
        for (unsigned char c : replacement) m_fill.push_back(c);
        ReplaceWithFill(pattern);
    }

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
};

bool HoldsBytes(std::string_view layout, std::string_view pattern) {
    return !pattern.empty() && layout.find(pattern) != std::string_view::npos;
}

// The value of a tag table row that fills "[" value "]", the others' kinds, and what of a
// record each one shows.
enum class TagFill { kValue, kCommaSuffix, kCommaSpace, kNone };

TagFill FillOf(int32_t type) {
    switch (type) {
    case kFieldCommaSuffix: return TagFill::kCommaSuffix;
    case kFieldCommaSpace: return TagFill::kCommaSpace;
    case kFieldNewline:
    case kFieldBlankLine:
    case kFieldComma: return TagFill::kNone;  // left for the bracket rules
    default: return TagFill::kValue;
    }
}

// The text of a "[" value "]" row of the tag table.
std::string TagValue(int32_t type, MRecord& record) {
    switch (type) {
    case kFieldSalutation: return record.GetSalutation();
    case kFieldFirst: return record.GetFirstName();
    case kFieldMiddle: return record.GetMiddleName();
    case kFieldLast: return record.GetLastName();
    case kFieldSuffix: return record.GetSuffix();
    case kFieldTitle: return record.GetTitle();
    case kFieldCompany: return record.GetCompany();
    case kFieldAddress: return record.GetAddress(0);
    case kFieldCity: return record.GetCity(0);
    case kFieldState: return record.GetState(0);
    case kFieldZip: return record.GetZip(0);
    case kFieldCountry: return record.GetCountry(0);
    case kFieldAddress2: return record.GetAddress(1);
    case kFieldCity2: return record.GetCity(1);
    case kFieldState2: return record.GetState(1);
    case kFieldZip2: return record.GetZip(1);
    case kFieldCountry2: return record.GetCountry(1);
    case kFieldAddress3: return record.GetAddress(2);
    case kFieldCity3: return record.GetCity(2);
    case kFieldState3: return record.GetState(2);
    case kFieldZip3: return record.GetZip(2);
    case kFieldCountry3: return record.GetCountry(2);
    case kFieldDescription2: return record.GetAddressDescription(0);
    case kFieldDescription3: return record.GetAddressDescription(1);
    case kFieldAddressLine1: return GetAddressLine(record, 1).ToStdString();
    case kFieldAddressLine2: return GetAddressLine(record, 2).ToStdString();
    case kFieldAddressLine3: return GetAddressLine(record, 3).ToStdString();
    case kFieldFirstNote: return record.GetFirstNote();
    case kFieldSecondNote: return record.GetSecondNote();
    case kFieldCategory: {
        std::string names;
        for (int i = 0; i < record.GetCategoryCount(); ++i) {
            if (i) names += ',';
            names += record.GetCategory(i);
        }
        return names;
    }
    case kFieldCallCount: return std::to_string(record.GetCallCount());
    case kFieldLastCallDate: return FormatRecordTime(record.GetLastCall(), "%D").ToStdString();
    case kFieldLastCallTime: return FormatRecordTime(record.GetLastCall(), "%T %p").ToStdString();
    case kFieldNextCallDate: return FormatRecordTime(record.GetNextCall(), "%D").ToStdString();
    case kFieldNextCallTime: return FormatRecordTime(record.GetNextCall(), "%T %p").ToStdString();
    case kFieldPrimaryPhone: return record.GetPrimaryPhoneNumber(false).ToStdString();
    case kFieldPrimaryExtension: return record.GetPrimaryPhoneExtension().ToStdString();
    default: return {};
    }
}

ARecordParts PartsOf(int32_t type) {
    ARecordParts parts;
    switch (type) {
    case kFieldSuffix:
    case kFieldCommaSuffix:
    case kFieldAddress:
    case kFieldAddressLine1:
    case kFieldAddressLine2:
    case kFieldAddressLine3:
    case kFieldDescription2:
    case kFieldDescription3:
    case kFieldAddress2:
    case kFieldCity2:
    case kFieldState2:
    case kFieldZip2:
    case kFieldCountry2:
    case kFieldAddress3:
    case kFieldCity3:
    case kFieldState3:
    case kFieldZip3:
    case kFieldCountry3: parts.addresses = true; break;
    case kFieldFirstNote:
    case kFieldSecondNote: parts.notes = true; break;
    case kFieldCategory: parts.categories = true; break;
    case kFieldPrimaryPhone:
    case kFieldPrimaryExtension: parts.phones = true; break;
    case kFieldCallCount:
    case kFieldLastCallDate:
    case kFieldLastCallTime:
    case kFieldNextCallDate:
    case kFieldNextCallTime: parts.calls = true; break;
    default: break;
    }
    return parts;
}

// Appends one entry of a list of texts to `key`, so that no two lists give the same key: a mark,
// the text's length and the text. The list ends with '|'.
void KeyText(std::string& key, std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    key += 'T';
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(text);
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

struct APreparedLayout::Impl {
    std::string layout;
    ARecordParts parts;
    // The rows of the tag table that fill a tag the layout holds, in table order.
    std::vector<int> rows;
    // The layout holds telephone tags ("[PHONE: ") or user-field tags ("[FIELD: "): no fill can
    // make one where the layout holds none (every fill's "[" is followed by "]", a value or
    // ", "), so the record's and the database's types are gone through only then.
    bool phoneTags = false;
    bool fieldTags = false;
    // The database's type names' tags, emptied where the record lacks the type.
    std::vector<std::string> typePhoneTags;
    std::vector<std::string> typeFieldTags;
    // The tags of the type names records have (number, extension), made once each.
    std::unordered_map<std::string, std::pair<std::string, std::string>> phoneTagsOf;
    std::unordered_map<std::string, std::string> fieldTagOf;
    std::unordered_map<std::string, std::vector<int32_t>> patterns;
    // The record in hand: its values by slot, its fills (a tag and its pieces) and its pattern.
    std::vector<std::string> values;
    std::vector<FillPart> pieces;
    struct Fill {
        std::string_view tag;
        size_t first = 0, count = 0;
    };
    std::vector<Fill> fills;
    std::string key;
    std::vector<int32_t> flat;

    int Slot(std::string value) {
        values.push_back(std::move(value));
        return static_cast<int>(values.size() - 1);
    }
    // A tag filled with "[" value "]" (the telephone and user-field tags, most of the table's).
    void ValueFill(std::string_view tag, std::string value) {
        key += value.empty() ? '0' : '1';
        const int slot = Slot(std::move(value));
        fills.push_back({tag, pieces.size(), 3});
        pieces.push_back({"[", -1});
        pieces.push_back({{}, slot});
        pieces.push_back({"]", -1});
    }
    const std::pair<std::string, std::string>& PhoneTags(const MString& name) {
        auto it = phoneTagsOf.find(name.ToStdString());
        if (it == phoneTagsOf.end()) {
            it = phoneTagsOf
                     .emplace(name.ToStdString(), std::make_pair(GetPhoneTag(name.GetText()).ToStdString(),
                                                                 GetPhoneExtensionTag(name.GetText()).ToStdString()))
                     .first;
        }
        return it->second;
    }
    const std::string& FieldTag(const MString& name) {
        auto it = fieldTagOf.find(name.ToStdString());
        if (it == fieldTagOf.end())
            it = fieldTagOf.emplace(name.ToStdString(), GetUserFieldTag(name.GetText()).ToStdString()).first;
        return it->second;
    }
};

namespace {

// The tag table's tags, built once.
const std::vector<std::string>& TableTags() {
    static const std::vector<std::string> tags = [] {
        std::vector<std::string> all;
        for (const AFieldTagEntry* row = theFieldTagTable; row->type != 0; ++row)
            all.push_back(GetFieldTag(row->id).ToStdString());
        return all;
    }();
    return tags;
}

// "[" + the prefix upper-cased: how every tag of the prefix begins.
std::string PrefixOpening(int prefixId) {
    std::string tag = Bracketed(MString(prefixId).View()).ToStdString();
    tag.pop_back();  // the closing bracket
    return tag;
}

}  // namespace

APreparedLayout::APreparedLayout(ARecordLookup* database, const char* layout) : m(std::make_unique<Impl>()) {
    m->layout = layout ? layout : "";
    const std::vector<std::string>& tags = TableTags();
    for (int i = 0; i < kFieldTagCount; ++i) {
        const int32_t type = theFieldTagTable[i].type;
        if (FillOf(type) == TagFill::kNone || !HoldsBytes(m->layout, tags[static_cast<size_t>(i)])) continue;
        m->rows.push_back(i);
        m->parts |= PartsOf(type);
    }
    static const std::string phoneOpening = PrefixOpening(IDS_PREFIX_PHONE);
    static const std::string fieldOpening = PrefixOpening(IDS_PREFIX_FIELD);
    m->phoneTags = HoldsBytes(m->layout, phoneOpening);
    m->fieldTags = HoldsBytes(m->layout, fieldOpening);
    m->parts.phones = m->parts.phones || m->phoneTags;
    m->parts.fields = m->fieldTags;
    if (!database) return;
    MStringArray names;
    names.SetRefCount(0);
    if (m->phoneTags) {
        database->GetPhoneTypeNames(names);
        for (int i = 0; i < names.GetSize(); ++i) {
            if (const MString* name = names.GetStringAt(i)) {
                m->typePhoneTags.push_back(GetPhoneTag(name->GetText()).ToStdString());
                m->typePhoneTags.push_back(GetPhoneExtensionTag(name->GetText()).ToStdString());
            }
        }
    }
    if (m->fieldTags) {
        names.SetSize(0);
        database->GetFieldTypeNames(names);
        for (int i = 0; i < names.GetSize(); ++i) {
            if (const MString* name = names.GetStringAt(i)) m->typeFieldTags.push_back(GetUserFieldTag(name->GetText()).ToStdString());
        }
    }
}

APreparedLayout::~APreparedLayout() = default;

ARecordParts APreparedLayout::Parts() const { return m->parts; }

bool APreparedLayout::Merge(std::string& out, size_t size, MRecord& record) {
    Impl& p = *m;
    p.values.clear();
    p.pieces.clear();
    p.fills.clear();
    p.key.clear();
    const std::vector<std::string>& tags = TableTags();
    for (int i : p.rows) {
        const std::string& tag = tags[static_cast<size_t>(i)];
        const int32_t type = theFieldTagTable[i].type;
        switch (FillOf(type)) {
        case TagFill::kValue: p.ValueFill(tag, TagValue(type, record)); break;
        case TagFill::kCommaSuffix: {
            // "[LAST][, SUFFIX]" reads "Smith, Jr." with a suffix and "Smith" without one.
            std::string suffix = record.GetSuffix();
            p.key += suffix.empty() ? '0' : '1';
            const size_t first = p.pieces.size();
            p.pieces.push_back({"[", -1});
            if (!suffix.empty()) {
                p.pieces.push_back({"], ", -1});
                p.pieces.push_back({{}, p.Slot(std::move(suffix))});
            }
            p.pieces.push_back({"]", -1});
            p.fills.push_back({tag, first, p.pieces.size() - first});
            break;
        }
        case TagFill::kCommaSpace:
            p.fills.push_back({tag, p.pieces.size(), 1});
            p.pieces.push_back({"[, ]", -1});
            break;
        case TagFill::kNone: break;
        }
    }
    if (p.phoneTags) {
        // The record's telephones: the number without its dial codes, then the extension. Both
        // stay empty when the user may not see telephone numbers.
        const APhoneRecordList& phones = record.GetPhoneList();
        const bool visible = record.GetPhoneCount() == phones.GetCount();
        for (int n = 0; n < phones.GetCount(); ++n) {
            const APhoneRecord* phone = phones.GetAt(n);
            MString number, extension;
            if (visible) {
                number = record.GetPhoneNumber(n);
                ApplyDialCodes(theIniFile, number, "");
                extension = phone->m_extension;
            }
            const auto& [numberTag, extensionTag] = p.PhoneTags(phone->m_typeName);
            KeyText(p.key, numberTag);
            p.ValueFill(numberTag, number.ToStdString());
            p.ValueFill(extensionTag, extension.ToStdString());
        }
        p.key += '|';
        for (const std::string& tag : p.typePhoneTags) p.ValueFill(tag, {});
    }
    if (p.fieldTags) {
        // The record's user fields, then the database's other field types.
        const AFieldRecordList& fields = record.GetFieldList();
        for (int n = 0; n < fields.GetCount(); ++n) {
            const std::string& tag = p.FieldTag(fields.GetAt(n)->m_typeName);
            KeyText(p.key, tag);
            p.ValueFill(tag, record.GetUserFieldText(n).ToStdString());
        }
        p.key += '|';
        for (const std::string& tag : p.typeFieldTags) p.ValueFill(tag, {});
    }

    auto found = p.patterns.find(p.key);
    if (found == p.patterns.end()) {
        LayoutMerge merge(p.layout);
        for (const Impl::Fill& fill : p.fills) merge.Fill(fill.tag, p.pieces.data() + fill.first, fill.count, p.values);
        static const std::string blankLineTag = GetFieldTag(IDS_TAG_BLANKLINE).ToStdString();
        merge.ReplaceByMark(blankLineTag);
        if (p.patterns.size() >= kMostPatterns) p.patterns.clear();
        found = p.patterns.emplace(p.key, merge.BracketRules()).first;
    }

    // The line rules on the whole text, values included: every run of line ends becomes one
    // and leading line ends go; a kept blank line survives through its mark.
    std::vector<int32_t>& flat = p.flat;
    flat.clear();
    for (int32_t u : found->second) {
        if (u >= kSlotBase) {
            for (unsigned char c : p.values[static_cast<size_t>(u - kSlotBase)]) flat.push_back(c);
        } else {
            flat.push_back(u);
        }
    }
    std::string text;
    text.reserve(flat.size());
    size_t kept = 0;            // units kept so far, marks included
    bool afterLineEnd = false;  // the last two kept are a line end
    for (size_t i = 0; i < flat.size(); ++i) {
        if (flat[i] == '\r' && i + 1 < flat.size() && flat[i + 1] == '\n') {
            // Line ends at the very start are dropped; one after another collapse.
            if (!afterLineEnd && kept > 0) {
                text += "\r\n";
                kept += 2;
                afterLineEnd = true;
            }
            ++i;
            continue;
        }
        if (flat[i] != kBlankLineMark) text.push_back(static_cast<char>(flat[i]));
        ++kept;
        afterLineEnd = false;
    }
    if (Utf8Length(text) > size) return false;
    out.swap(text);
    return true;
}

int MergeLayoutText(ARecordLookup* database, MString& out, int size, MRecord& record, const char* layout) {
    if (size < 0) return 0;
    APreparedLayout prepared(database, layout);
    std::string text;
    if (!prepared.Merge(text, static_cast<size_t>(size), record)) return 0;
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
    sep = sep.substr(0, Utf8FitBytes(sep, 31));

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
