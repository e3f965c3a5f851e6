/*
 * Holds one contact in memory and puts the current user's field rights between its stored values
 * and the callers. Getters ask Visible and answer an empty value for a hidden field; text setters
 * ask it too, then pass the text to the RecordText helpers, which count characters rather than
 * bytes and leave the record alone when the field is hidden. The appending forms, the length count
 * and the emptiness test work on the members directly, so hidden data counts there. Code that
 * moves whole records raises the ignore-rights flag first and must put the previous value back.
 * The primary telephone number is not stored separately: it is found again from the telephone list
 * at each request.
 */
#include "database/MRecord.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "database/ARecordLookup.h"
#include "database/AUserRights.h"
#include "database/MRecordText.h"
#include "platform/TextCase.h"

namespace {

// Keeps the members of the three addresses apart from their rights.
constexpr int kAddressRights[3] = {kRightAddress1, kRightAddress2, kRightAddress3};
// The right numbers of one part do not lie at an even distance (city is 7, 23 and 28), so a table
// turns the address index into the right instead of arithmetic.
constexpr int kCityRights[3] = {kRightCity1, kRightCity2, kRightCity3};
constexpr int kStateRights[3] = {kRightState1, kRightState2, kRightState3};
constexpr int kZipRights[3] = {kRightZip1, kRightZip2, kRightZip3};
constexpr int kCountryRights[3] = {kRightCountry1, kRightCountry2, kRightCountry3};
// Two entries only, because the first address has no description: address a uses description a -
// 1.
constexpr int kDescriptionRights[2] = {kRightDescription2, kRightDescription3};

// The index tests come first in each condition that uses them, so && stops before the rights table
// or the member array is read with a bad index.
bool ValidAddress(int a) { return a >= 0 && a < 3; }
bool ValidDescription(int d) { return d >= 0 && d < 2; }

// A blank is appended first when both are non-empty, then the text; cut to `limit`, then
// trailing blanks removed.
void AppendWithBlank(MString& member, const char* text, int limit) {
    // Joined in a separate string, so the member keeps its old text until the result is complete.
    std::string joined = member.ToStdString();
    // A null text counts as empty: no blank is added, but the cut and the trimming still run on
    // what the member holds.
    std::string_view add(text ? text : "");
    if (!joined.empty() && !add.empty()) joined += ' ';
    joined += add;
    // The limit covers the old text, the blank and the addition together. With a limit of 29, a
    // 28-character city plus "X" makes 30 characters; the cut leaves the 28 and the blank, and the
    // trimming then removes the blank.
    member = RecordText::CutChars(joined, limit);
    member.TrimRight(' ');
}

}  // namespace

// ---- RecordText --------------------------------------------------------------------------------

namespace RecordText {

// Answers a view into the caller's bytes, not a copy, so it must not outlive them. The limit is in
// characters and is turned into a byte count first: with a limit of 1, a two-byte letter such as
// "é" is kept with both bytes. The limit must not be negative, since the cast would make it a huge
// number.
std::string_view CutChars(std::string_view text, int limit) {
    return text.substr(0, Utf8PrefixBytes(text, static_cast<size_t>(limit)));
}

// Null becomes the empty text here, because a string_view must not be built from a null pointer.
void SetCut(MString& member, const char* text, int limit) {
    member = CutChars(std::string_view(text ? text : ""), limit);
}

// For the texts without a length limit: street parts, address descriptions and notes.
void SetTrimmed(MString& member, const char* text) {
    member = text;
    member.TrimRight(' ');
}

// The cut has to come before the trimming, since it can leave a blank at the end: "Port Louis" cut
// to 5 gives "Port " and ends as "Port".
void SetCutTrimmed(MString& member, const char* text, int limit) {
    SetCut(member, text, limit);
    member.TrimRight(' ');
}

}  // namespace RecordText

using RecordText::SetCut;
using RecordText::SetCutTrimmed;
using RecordText::SetTrimmed;

// ---- life cycle ----------------------------------------------------------------------------------

MRecord::MRecord() : m_categories(true, true), m_phoneOrder(false, true), m_fieldOrder(false, true) {
    Reset();
    m_ignoreRights = 0;
}

MRecord::~MRecord() = default;

// The flag is a plain value, not a counter. Nested users each keep the value they got back and
// restore it in reverse order; storing 0 instead would end an outer block's exemption too early.
int MRecord::SetIgnoreRights(int flag) {
    int previous = m_ignoreRights;
    m_ignoreRights = flag;
    return previous;
}

// Without a rights object every field is visible. That test must stay before the call through the
// pointer.
bool MRecord::Visible(int right) const {
    return m_ignoreRights != 0 || theUserRights == nullptr || theUserRights->IsFieldVisible(right);
}

// Stricter than Visible: a read-only field is visible but not changeable. The setters here ask
// Visible alone, so they still store into a read-only field.
bool MRecord::Changeable(int right) const {
    return m_ignoreRights != 0 || theUserRights == nullptr ||
           (theUserRights->IsFieldVisible(right) && !theUserRights->IsFieldReadOnly(right));
}

// The ignore-rights flag, the keep-date flag, and the telephone and field type orders are left as
// they are, so a record used again for the next read keeps them.
void MRecord::Reset() {
    // Every text emptied in place, whatever the user's rights: each record a find or a walk
    // reads starts here, and an empty text needs none of the setters' cutting and trimming.
    m_id = 0.0;
    for (MString* text : {&m_firstName, &m_middleName, &m_lastName, &m_salutation, &m_suffix, &m_title, &m_company,
                          &m_firstNote, &m_secondNote, &m_userText}) {
        *text = "";
    }
    for (MString& text : m_description) text = "";
    for (int a = 0; a < 3; ++a) {
        m_address[a] = "";
        m_city[a] = "";
        m_state[a] = "";
        m_zip[a] = "";
        m_country[a] = "";
    }
    m_phones.RemoveAll();
    m_fields.RemoveAll();
    m_recordDate = m_lastCall = m_callLength = m_callCount = m_nextCall = 0;
    m_flags = 0;
    m_categories.SetSize(0);
    m_archiveVersion = kRecordArchiveVersion;
}

// Both lists are emptied before they are filled, so names from an earlier load cannot remain.
void MRecord::LoadTypeNames(ARecordLookup& database) {
    m_phoneOrder.SetSize(0);
    m_fieldOrder.SetSize(0);
    database.GetPhoneTypeNames(m_phoneOrder);
    database.GetFieldTypeNames(m_fieldOrder);
}

void MRecord::SetUserText(const char* text) { SetCut(m_userText, text, kNameLimit); }

// ---- names ---------------------------------------------------------------------------------------

#define GUARDED_TEXT(Name, member, right, limit)                                    \
    const char* MRecord::Get##Name() const {                                        \
        return Visible(right) ? member.GetText() : theEmptyString.GetText();        \
    }                                                                               \
    void MRecord::Set##Name(const char* text) {                                     \
        if (Visible(right)) SetCut(member, text, limit);                            \
    }

// Each line makes a getter and a setter. These texts are cut to their limit but keep trailing
// blanks, unlike the places further down.
GUARDED_TEXT(FirstName, m_firstName, kRightFirstName, kNameLimit)
GUARDED_TEXT(MiddleName, m_middleName, kRightMiddleName, kNameLimit)
GUARDED_TEXT(LastName, m_lastName, kRightLastName, kNameLimit)
GUARDED_TEXT(Salutation, m_salutation, kRightSalutation, kNameLimit)
GUARDED_TEXT(Suffix, m_suffix, kRightSuffix, kNameLimit)
GUARDED_TEXT(Title, m_title, kRightTitle, kTitleLimit)
GUARDED_TEXT(Company, m_company, kRightCompany, kTitleLimit)

#undef GUARDED_TEXT

// ---- addresses -----------------------------------------------------------------------------------

const char* MRecord::GetAddress(int a) const {
    return ValidAddress(a) && Visible(kAddressRights[a]) ? m_address[a].GetText()
                                                         : theEmptyString.GetText();
}

const char* MRecord::GetAddressDescription(int d) const {
    return ValidDescription(d) && Visible(kDescriptionRights[d]) ? m_description[d].GetText()
                                                                 : theEmptyString.GetText();
}

// The appending form tests only the index, so it adds to a hidden field as well, while the setter
// beside it leaves such a field alone.
#define GUARDED_PLACE(Name, member, rights, limit)                                  \
    const char* MRecord::Get##Name(int a) const {                                   \
        return ValidAddress(a) && Visible(rights[a]) ? member[a].GetText()          \
                                                     : theEmptyString.GetText();    \
    }                                                                               \
    void MRecord::Set##Name(int a, const char* text) {                              \
        if (ValidAddress(a) && Visible(rights[a])) SetCutTrimmed(member[a], text, limit); \
    }                                                                               \
    void MRecord::Append##Name(int a, const char* text) {                           \
        if (ValidAddress(a)) AppendWithBlank(member[a], text, limit);               \
    }

// The limits count every character, punctuation included: "12345-6789" is exactly 10 and just fits
// the zip code.
GUARDED_PLACE(City, m_city, kCityRights, kPlaceLimit)
GUARDED_PLACE(State, m_state, kStateRights, kPlaceLimit)
GUARDED_PLACE(Zip, m_zip, kZipRights, kZipLimit)
GUARDED_PLACE(Country, m_country, kCountryRights, kPlaceLimit)

#undef GUARDED_PLACE

void MRecord::SetAddress(int a, const char* text) {
    if (ValidAddress(a) && Visible(kAddressRights[a])) SetTrimmed(m_address[a], text);
}

void MRecord::SetAddressDescription(int d, const char* text) {
    if (ValidDescription(d) && Visible(kDescriptionRights[d])) SetTrimmed(m_description[d], text);
}

// An empty addition returns early, so it cannot leave a line break with nothing after it. "1 Main
// St" followed by "Suite 4" becomes two lines parted by "\r\n"; nothing is cut or trimmed.
void MRecord::AppendAddress(int a, const char* text) {
    if (!ValidAddress(a) || !text || !*text) return;
    if (!m_address[a].IsEmpty()) m_address[a] += "\r\n";
    m_address[a] += text;
}

int MRecord::GetAddressLength(int a) const {
    if (!ValidAddress(a)) return 0;
    size_t n = Utf8Length(m_address[a].View()) + Utf8Length(m_city[a].View()) +
               Utf8Length(m_state[a].View()) + Utf8Length(m_zip[a].View()) +
               Utf8Length(m_country[a].View());
    // The description belongs to the second and third address only, and is stored one index lower:
    // address 2 adds description 1.
    if (a > 0) n += Utf8Length(m_description[a - 1].View());
    return static_cast<int>(n);
}

// ---- notes and call data -------------------------------------------------------------------------

const char* MRecord::GetFirstNote() const {
    return Visible(kRightFirstNote) ? m_firstNote.GetText() : theEmptyString.GetText();
}

const char* MRecord::GetSecondNote() const {
    return Visible(kRightSecondNote) ? m_secondNote.GetText() : theEmptyString.GetText();
}

void MRecord::SetFirstNote(const char* text) {
    if (Visible(kRightFirstNote)) SetTrimmed(m_firstNote, text);
}

void MRecord::SetSecondNote(const char* text) {
    if (Visible(kRightSecondNote)) SetTrimmed(m_secondNote, text);
}

int32_t MRecord::GetCallCount() const { return Visible(kRightCallCount) ? m_callCount : 0; }
int32_t MRecord::GetLastCall() const { return Visible(kRightLastCall) ? m_lastCall : 0; }
int32_t MRecord::GetNextCall() const { return Visible(kRightNextCall) ? m_nextCall : 0; }

// Where a text setter would keep the old value, this overwrites it: with 5 stored and the field
// hidden, SetCallCount(7) stores and answers 0. The last and next call setters work the same way.
int32_t MRecord::SetCallCount(int32_t n) {
    m_callCount = Visible(kRightCallCount) ? n : 0;
    return m_callCount;
}

int32_t MRecord::SetLastCall(int32_t t) {
    m_lastCall = Visible(kRightLastCall) ? t : 0;
    return m_lastCall;
}

int32_t MRecord::SetNextCall(int32_t t) {
    m_nextCall = Visible(kRightNextCall) ? t : 0;
    return m_nextCall;
}

// Reads the members rather than the getters, so a record whose only content is hidden from the
// user does not pass for empty. Telephone and user field entries that are blank count as nothing,
// but a single category is enough to make the record hold something.
bool MRecord::HoldsNothing() const {
    for (const MString* text : {&m_firstName, &m_middleName, &m_lastName, &m_salutation, &m_suffix, &m_title,
                                &m_company, &m_firstNote, &m_secondNote, &m_description[0], &m_description[1]}) {
        if (!text->IsEmpty()) return false;
    }
    for (int a = 0; a < 3; ++a) {
        for (const MString* text : {&m_address[a], &m_city[a], &m_state[a], &m_zip[a], &m_country[a]}) {
            if (!text->IsEmpty()) return false;
        }
    }
    for (int i = 0; i < m_phones.GetCount(); ++i)
        if (!m_phones.GetAt(i)->IsBlank()) return false;
    for (int i = 0; i < m_fields.GetCount(); ++i)
        if (!m_fields.GetAt(i)->IsBlank()) return false;
    return m_categories.GetSize() == 0;
}

// ---- categories ----------------------------------------------------------------------------------

int MRecord::GetCategoryCount() const {
    return Visible(kRightCategory) ? m_categories.GetSize() : 0;
}

const char* MRecord::GetCategory(int n) const {
    // Tested against the real list size, not GetCategoryCount, which is 0 for a hidden field. A
    // valid index therefore gives the empty text when hidden, and null stays the sign of a bad
    // index.
    if (n < 0 || n >= m_categories.GetSize()) return nullptr;
    if (!Visible(kRightCategory)) return theEmptyString.GetText();
    return static_cast<const MString*>(m_categories.GetAt(n))->GetText();
}

int MRecord::FindCategory(const char* name) const {
    // 0 is also the index of the first category; GetCategoryCount answering 0 tells the hidden
    // case apart.
    if (!Visible(kRightCategory)) return 0;
    MString probe(name);
    return m_categories.Find(&probe);
}

int MRecord::AddCategory(const char* name) {
    if (!Visible(kRightCategory)) return 0;
    if (!name || !*name) return -1;
    // Cut before the search, so two long names that agree in their first 24 characters end up as
    // one category.
    MString cut(RecordText::CutChars(name, kCategoryLimit));
    return m_categories.FindOrAddString(cut.GetText(), false);
}

void MRecord::RemoveAllCategories() {
    if (Visible(kRightCategory)) m_categories.SetSize(0);
}

// ---- telephone numbers ---------------------------------------------------------------------------

int MRecord::GetPhoneCount() const {
    return Visible(kRightPhoneNumbers) ? m_phones.GetCount() : 0;
}

MString MRecord::GetPhoneNumber(int n) const {
    const APhoneRecord* e = m_phones.GetAt(n);
    // The entry is null for an index the list does not hold; that and a hidden field both give an
    // empty text.
    if (!e || !Visible(kRightPhoneNumbers)) return MString();
    return e->m_number;
}

MString MRecord::GetPhoneTypeName(int n) const {
    const APhoneRecord* e = m_phones.GetAt(n);
    return e ? e->m_typeName : MString();
}

MString MRecord::GetPhoneExtension(int n) const {
    const APhoneRecord* e = m_phones.GetAt(n);
    return e ? e->m_extension : MString();
}

// Walks from the last entry to the first, so the last index noted is the lowest one with a number.
// With no flag set and numbers at 1 and 2 only, it notes 2, then 1, and answers 1. A flagged entry
// ends the walk at once, even if its number is empty. The count is 0 when telephone numbers are
// hidden, which gives -1.
int MRecord::FindPrimaryPhone() const {
    int lowestWithNumber = -1;
    for (int i = GetPhoneCount() - 1; i >= 0; --i) {
        const APhoneRecord* e = m_phones.GetAt(i);
        if (!e->m_number.IsEmpty()) lowestWithNumber = i;
        if (e->m_flags & APhoneRecord::kPrimary) return i;
    }
    return lowestWithNumber;
}

MString MRecord::GetPrimaryPhoneNumber(bool withExtension) const {
    // Needs two rights: this one, and the telephone number right that FindPrimaryPhone applies
    // through the count.
    if (!Visible(kRightPrimaryPhone)) return MString();
    int n = FindPrimaryPhone();
    if (n < 0) return MString();
    const APhoneRecord* e = m_phones.GetAt(n);
    // A flagged entry may have no number; the extension is then not shown alone.
    if (e->m_number.IsEmpty()) return MString();
    MString result(e->m_number);
    // Number "555" with extension "12" gives "555 x12".
    if (withExtension && !e->m_extension.IsEmpty()) {
        result += " x";
        result += e->m_extension;
    }
    return result;
}

MString MRecord::GetPrimaryPhoneExtension() const {
    if (!Visible(kRightPrimaryExtension)) return MString();
    int n = FindPrimaryPhone();
    return n < 0 ? MString() : m_phones.GetAt(n)->m_extension;
}

bool MRecord::SetPrimaryPhone(int n) {
    if (n < 0 || n >= m_phones.GetCount()) return false;
    // Copied before the list is touched, because replacing the former entry may change the list
    // and n need not name the same entry afterwards.
    APhoneRecord chosen(*m_phones.GetAt(n));
    int current = FindPrimaryPhone();
    // The current entry may be primary only by being the lowest with a number. Choosing that one
    // also answers false, and no flag is written.
    if (current == n) return false;
    if (current >= 0) {
        APhoneRecord former(*m_phones.GetAt(current));
        // Only the primary bit is cleared; other flags stay. The cast is needed because the bit
        // operation yields an int.
        former.m_flags = static_cast<int16_t>(former.m_flags & ~APhoneRecord::kPrimary);
        m_phones.AddOrReplace(former);
    }
    chosen.m_flags = static_cast<int16_t>(chosen.m_flags | APhoneRecord::kPrimary);
    m_phones.AddOrReplace(chosen);
    return true;
}

// ---- user fields ---------------------------------------------------------------------------------

int MRecord::GetUserFieldCount() const {
    return Visible(kRightUserFields) ? m_fields.GetCount() : 0;
}

bool MRecord::GetUserField(int n, AFieldRecord& out) const {
    const AFieldRecord* e = m_fields.GetAt(n);
    if (!e || !Visible(kRightUserFields)) return false;
    out = *e;
    return true;
}

MString MRecord::GetUserFieldName(int n) const {
    const AFieldRecord* e = m_fields.GetAt(n);
    return e && Visible(kRightUserFields) ? e->m_typeName : MString();
}

MString MRecord::GetUserFieldText(int n) const {
    const AFieldRecord* e = m_fields.GetAt(n);
    return e && Visible(kRightUserFields) ? e->m_value : MString();
}

// ---- comparison ----------------------------------------------------------------------------------

int MRecord::CompareName(const MRecord& other, int* sameDate) {
    int previous = SetIgnoreRights(1);
    // Set before the comparison, so the caller finds 0 whenever a name part differs.
    if (sameDate) *sameDate = 0;
    const std::string_view mine[4] = {m_lastName.View(), m_firstName.View(), m_middleName.View(),
                                      m_company.View()};
    const char* theirs[4] = {other.GetLastName(), other.GetFirstName(), other.GetMiddleName(),
                             other.GetCompany()};
    int result = 0;
    // Stops at the first part that differs, and its sign is the answer: "Smith, Ann" against
    // "SMITH, Bob" is equal in the last name and decided by the first name, with middle name and
    // company not looked at.
    for (int i = 0; i < 4 && result == 0; ++i) result = Utf8CompareNoCase(mine[i], theirs[i]);
    if (result == 0 && sameDate) *sameDate = m_recordDate == other.m_recordDate ? 1 : 0;
    SetIgnoreRights(previous);
    return result;
}
