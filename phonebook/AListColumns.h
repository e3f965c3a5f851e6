#pragma once
// The three columns of the List window: which record field each shows (chosen per database in
// the INI file), how "Sort Field" follows the sort index, which record data the columns need
// beyond the main fields, where the columns start, and the texts of one record.
#include <array>
#include <cstdint>

#include "foundation/MString.h"

class MRecord;

struct AListColumnChoice {
    int32_t fieldCode;
    const char* name;
};

// The column choices in offer order, ended by {0, nullptr}. Code 28 means: follow the sort
// index.
extern const AListColumnChoice theListColumnTable[];

inline constexpr int32_t kColumnBlank = 20;
inline constexpr int32_t kColumnSortField = 28;
inline constexpr int32_t kColumnLastFirstMiddle = 58;
inline constexpr int32_t kColumnCompany = 4;
inline constexpr int32_t kColumnPrimaryPhone = 27;

// The field codes that "Sort Field" columns take, in column order, for a sort index (0-7).
std::array<int32_t, 3> SortFieldSequence(int sortIndex);

// The text of a record field by field type number. The printing layer owns these texts and
// installs its function at start-up; until one is installed every code gives no text.
using AFieldTextProvider = int (*)(int32_t fieldType, MRecord& record, MString& text, MString& secondText);
AFieldTextProvider SetListFieldTextProvider(AFieldTextProvider provider);
AFieldTextProvider GetListFieldTextProvider();

class AListColumns {
public:
    // Reads "ListIndent", "MinimumColumn" and "ListColumn1".."ListColumn3" and resolves the
    // field codes; sortIndex < 0 leaves "Sort Field" columns unresolved (no database).
    void ReadSettings(int sortIndex);
    // Sets the column names directly (as ReadSettings does after reading them).
    void SetNames(const char* name1, const char* name2, const char* name3, int sortIndex);

    // Column starts for a client width (pixels).
    void Layout(int width);
    int GetColumn2Start() const { return m_column2Start; }
    int GetColumn3Start() const { return m_column3Start; }

    // The three texts of a read record.
    void BuildTexts(MRecord& record, MString& t1, MString& t2, MString& t3) const;
    // The text of a "Phone: " or "Field: " column name (or "Primary Phone Number"); false when
    // the record has no such value.
    static bool GetNamedText(MRecord& record, const MString& name, MString& text);

    const MString& GetName(int column) const { return m_names[column]; }
    int32_t GetCode(int column) const { return m_codes[column]; }
    bool NeedsPhones() const { return m_needsPhones; }
    bool NeedsUserFields() const { return m_needsUserFields; }
    bool NeedsAddresses() const { return m_needsAddresses; }
    bool GetListIndent() const { return m_listIndent; }
    void SetListIndent(bool indent) { m_listIndent = indent; }
    int GetMinimumColumn() const { return m_minimumColumn; }
    void SetMinimumColumn(int pixels) { m_minimumColumn = pixels; }
    // The rows' average character width against that of the list's own small font:
    // "MinimumColumn" counts pixels of that font, so a larger chosen font needs as many more
    // pixels before a second column leaves the first one room. Both 0 or equal: as stored.
    void SetCharacterWidths(int rowFont, int smallFont);
    // The minimum column in pixels of the rows' font.
    int GetScaledMinimumColumn() const;
    // The widest client width at which only column 1 shows (INT_MAX when no other is named).
    int GetWidestSingleColumn() const;

private:
    void Resolve(int sortIndex);
    bool ColumnText(int column, int32_t code, MRecord& record, MString& text) const;

    std::array<MString, 3> m_names;
    std::array<int32_t, 3> m_codes{0, 0, 0};
    bool m_needsPhones = false;
    bool m_needsUserFields = false;
    bool m_needsAddresses = false;
    bool m_listIndent = true;
    int m_minimumColumn = 75;
    int m_rowCharWidth = 0;
    int m_smallCharWidth = 0;
    int m_column2Start = 0;
    int m_column3Start = 0;
    int m_width = 0;
};
