#include "phonebook/AListColumns.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "phonebook/APhonebookSettings.h"

const AListColumnChoice theListColumnTable[] = {
    {20, "Blank"},
    {28, "Sort Field"},
    {1, "First Middle Last"},
    {60, "First Middle Last, Suffix"},
    {58, "Last, First Middle"},
    {13, "First"},
    {15, "Last"},
    {19, "First Last"},
    {3, "Title"},
    {4, "Company"},
    {5, "Address"},
    {6, "City State Zip"},
    {7, "City"},
    {8, "State"},
    {9, "Zip/Postal Code"},
    {10, "Country"},
    {45, "2nd Addr Description"},
    {33, "2nd Address"},
    {34, "2nd City State Zip"},
    {35, "2nd City"},
    {36, "2nd State"},
    {37, "2nd Zip/Postal Code"},
    {38, "2nd Country"},
    {46, "3rd Addr Description"},
    {39, "3rd Address"},
    {40, "3rd City State Zip"},
    {41, "3rd City"},
    {42, "3rd State"},
    {43, "3rd Zip/Postal Code"},
    {44, "3rd Country"},
    {57, "Modified Date"},
    {23, "Call Count"},
    {32, "Last Call"},
    {31, "Next Call"},
    {27, "Primary Phone Number"},
    {0, nullptr},
};

namespace {

AFieldTextProvider theProvider = nullptr;

constexpr const char kPhonePrefix[] = "Phone: ";
constexpr const char kFieldPrefix[] = "Field: ";

bool StartsWith(const MString& text, const char* prefix) {
    return text.View().substr(0, std::strlen(prefix)) == std::string_view(prefix);
}

bool FieldText(int32_t code, MRecord& record, MString& text) {
    text = "";
    if (!theProvider || code == 0) return false;
    MString second;
    return theProvider(code, record, text, second) != 0;
}

bool IsNamed(const MString& name) { return !name.IsEmpty() && name != "Blank"; }

void OneLine(MString& text) {
    text.ReplaceAll("\r", " ", false);
    text.ReplaceAll("\n", " ", false);
}

}  // namespace

AFieldTextProvider SetListFieldTextProvider(AFieldTextProvider provider) {
    AFieldTextProvider old = theProvider;
    theProvider = provider;
    return old;
}

AFieldTextProvider GetListFieldTextProvider() { return theProvider; }

std::array<int32_t, 3> SortFieldSequence(int sortIndex) {
    switch (sortIndex) {
    case 1: return {9, 58, 4};
    case 2: return {10, 9, 58};
    case 3: return {4, 58, 3};
    case 4: return {3, 58, 4};
    case 5: return {32, 58, 4};
    case 6: return {31, 58, 4};
    case 7: return {57, 58, 4};
    default: return {58, 4, 3};
    }
}

void AListColumns::ReadSettings(int sortIndex) {
    MString product = ListProductSection();
    m_listIndent = theIniFile.GetBool(product.GetText(), "ListIndent", true);
    m_minimumColumn = theIniFile.GetInt(product.GetText(), "MinimumColumn", 75);
    const char* keys[3] = {"ListColumn1", "ListColumn2", "ListColumn3"};
    for (int i = 0; i < 3; ++i) {
        MString* value = theIniFile.GetString(theDatabaseSection.GetText(), keys[i], "Sort Field");
        m_names[i] = value ? *value : MString("Sort Field");
        if (value) value->Release();
    }
    Resolve(sortIndex);
}

void AListColumns::SetNames(const char* name1, const char* name2, const char* name3, int sortIndex) {
    m_names = {MString(name1), MString(name2), MString(name3)};
    Resolve(sortIndex);
}

void AListColumns::Resolve(int sortIndex) {
    // Names match the table exactly (case-sensitive).
    for (int i = 0; i < 3; ++i) {
        m_codes[i] = 0;
        for (const AListColumnChoice* row = theListColumnTable; row->name; ++row) {
            if (m_names[i] == row->name) {
                m_codes[i] = row->fieldCode;
                break;
            }
        }
    }
    if (sortIndex >= 0) {
        auto sequence = SortFieldSequence(sortIndex);
        size_t next = 0;
        for (int i = 0; i < 3; ++i)
            if (m_codes[i] == kColumnSortField) m_codes[i] = sequence[next++];
    }
    m_needsPhones = m_needsUserFields = m_needsAddresses = false;
    for (int i = 0; i < 3; ++i) {
        int32_t c = m_codes[i];
        if (c == kColumnPrimaryPhone || StartsWith(m_names[i], kPhonePrefix)) m_needsPhones = true;
        if (StartsWith(m_names[i], kFieldPrefix)) m_needsUserFields = true;
        switch (c) {
        // The address data, and the combined city-state-zip texts of the second and third
        // addresses, which are built from it.
        case 5: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 41:
        case 42: case 43: case 44: case 45: case 46: case 60:
            m_needsAddresses = true;
            break;
        default: break;
        }
    }
    Layout(m_width);
}

void AListColumns::Layout(int width) {
    m_width = width;
    m_column2Start = m_column3Start = width;
    if (IsNamed(m_names[1])) m_column2Start = width / 2;
    if (IsNamed(m_names[2])) {
        m_column2Start = width / 3;
        m_column3Start = 2 * (width / 3);
    }
    if (m_column2Start < GetScaledMinimumColumn()) {
        m_column2Start = width;
        m_column3Start = 2 * width;
    }
}

void AListColumns::SetCharacterWidths(int rowFont, int smallFont) {
    m_rowCharWidth = rowFont;
    m_smallCharWidth = smallFont;
    Layout(m_width);
}

int AListColumns::GetScaledMinimumColumn() const {
    if (m_rowCharWidth <= 0 || m_smallCharWidth <= 0 || m_rowCharWidth == m_smallCharWidth) return m_minimumColumn;
    // A stored value from the settings file: kept within what a window can be wide.
    const long long scaled = static_cast<long long>(m_minimumColumn) * m_rowCharWidth / m_smallCharWidth;
    return static_cast<int>(std::clamp<long long>(scaled, -1000000, 1000000));
}

int AListColumns::GetWidestSingleColumn() const {
    const long long minimum = GetScaledMinimumColumn();
    long long widest = std::numeric_limits<int>::max();
    if (IsNamed(m_names[2])) widest = 3 * minimum - 1;
    else if (IsNamed(m_names[1])) widest = 2 * minimum - 1;
    return static_cast<int>(std::clamp<long long>(widest, -1, std::numeric_limits<int>::max()));
}

bool AListColumns::GetNamedText(MRecord& record, const MString& name, MString& text) {
    text = "";
    MString typeName;
    bool phone = StartsWith(name, kPhonePrefix);
    if (phone) typeName = name.Mid(static_cast<int>(std::strlen(kPhonePrefix)));
    if (name == "Primary Phone Number") {
        int primary = record.FindPrimaryPhone();
        if (primary < 0) return false;
        phone = true;
        typeName = record.GetPhoneList().GetAt(primary)->m_typeName;
    }
    if (phone) {
        int n = record.GetPhoneList().FindByName(typeName.GetText());
        if (n < 0) return false;
        text = record.GetPhoneNumber(n);
        MString ext = record.GetPhoneExtension(n);
        if (!ext.IsEmpty()) {
            text += " x";
            text += ext;
        }
        return true;
    }
    if (StartsWith(name, kFieldPrefix)) {
        int n = record.GetFieldList().FindByName(name.Mid(static_cast<int>(std::strlen(kFieldPrefix))).GetText());
        if (n < 0) return false;
        text = record.GetUserFieldText(n);
        return true;
    }
    return false;
}

bool AListColumns::ColumnText(int column, int32_t code, MRecord& record, MString& text) const {
    if (code != 0 && FieldText(code, record, text)) return true;
    if (!m_names[column].IsEmpty() && GetNamedText(record, m_names[column], text)) return true;
    text = "";
    return false;
}

void AListColumns::BuildTexts(MRecord& record, MString& t1, MString& t2, MString& t3) const {
    t1 = t2 = t3 = "";
    ColumnText(0, m_codes[0], record, t1);
    t1.TrimRight(' ');
    int32_t code2 = m_codes[1];
    if (t1.IsEmpty()) {
        // Fall back to the name, else the company; a second column showing that same field
        // shows blank for this record.
        MString fallback;
        int32_t used = 0;
        if (*record.GetLastName()) {
            FieldText(kColumnLastFirstMiddle, record, fallback);
            used = kColumnLastFirstMiddle;
        } else if (*record.GetCompany()) {
            FieldText(kColumnCompany, record, fallback);
            used = kColumnCompany;
        }
        if (m_listIndent) t1 = "  ";
        t1 += fallback;
        if (used != 0 && code2 == used) code2 = kColumnBlank;
    }
    MString text;
    if (ColumnText(1, code2, record, text)) t2 = "   " + text;
    if (ColumnText(2, m_codes[2], record, text)) t3 = "   " + text;
    OneLine(t1);
    OneLine(t2);
    OneLine(t3);
}
