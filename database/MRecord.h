#pragma once
// The contact record in memory: names, organisation, three addresses, notes, call data,
// categories, telephone numbers and user fields.
//
// Field rights: every guarded field has a field-right number (the index into AUserRights'
// field rights). A getter returns the empty value and a setter changes nothing (numeric
// setters store 0) when the current user may not see the field, unless the record's
// ignore-rights flag is set. Code that moves whole records between storage and memory sets the
// flag for its work and puts the previous value back.
//
// Texts are UTF-8; length limits count characters, and a cut keeps or drops each letter (a
// character with its marks, a flag, joined emoji) whole.
#include <cstdint>
#include <string>
#include <vector>

#include "database/AFieldRecord.h"
#include "database/APhoneRecord.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class ARecordArchive;
class ARecordLookup;
struct AFindSpec;

// Field-right numbers.
enum ARecordFieldRight : int {
    kRightFirstName = 0,
    kRightMiddleName = 1,
    kRightLastName = 2,
    kRightSalutation = 3,
    kRightTitle = 4,
    kRightCompany = 5,
    kRightAddress1 = 6,
    kRightCity1 = 7,
    kRightState1 = 8,
    kRightZip1 = 9,
    kRightCountry1 = 10,
    kRightUserFields = 11,
    kRightFirstNote = 12,
    kRightSecondNote = 13,
    kRightCategory = 14,
    kRightSuffix = 15,
    kRightCallCount = 16,
    kRightPrimaryPhone = 17,
    kRightPrimaryExtension = 18,
    kRightPhoneNumbers = 19,
    kRightLastCall = 20,
    kRightNextCall = 21,
    kRightAddress2 = 22,
    kRightCity2 = 23,
    kRightState2 = 24,
    kRightZip2 = 25,
    kRightCountry2 = 26,
    kRightAddress3 = 27,
    kRightCity3 = 28,
    kRightState3 = 29,
    kRightZip3 = 30,
    kRightCountry3 = 31,
    kRightDescription2 = 32,
    kRightDescription3 = 33,
    kRightClientMatter = 34,  // guards nothing in the record
};

// Flags word.
inline constexpr uint16_t kRecordNoName = 0x0001;     // no name parts: LastName column = company
inline constexpr uint16_t kRecordNoCompany = 0x0004;  // no company: Company column = last name
inline constexpr uint16_t kRecordMark = 0x0008;       // kept by every table write

// The archive layout version written, and the highest one read.
inline constexpr uint16_t kRecordArchiveVersion = 102;

class MRecord {
public:
    // Length limits in characters.
    static constexpr int kNameLimit = 29;  // first, middle, last, salutation, suffix, UserText
    static constexpr int kTitleLimit = 49;  // title, company
    static constexpr int kPlaceLimit = 29;  // city, state, country
    static constexpr int kZipLimit = 10;
    static constexpr int kCategoryLimit = 24;

    MRecord();
    MRecord(const MRecord&) = delete;
    MRecord& operator=(const MRecord&) = delete;
    virtual ~MRecord();

    // ---- control ----
    // Stores the flag; returns the previous value.
    int SetIgnoreRights(int flag);
    bool IsIgnoringRights() const { return m_ignoreRights != 0; }
    // Empties the record (rights ignored meanwhile): id 0, texts, lists, dates, counts and
    // flags cleared, archive version 102.
    void Reset();
    // PhoneOrder and FieldOrder from the database's type names in display order.
    void LoadTypeNames(ARecordLookup& database);

    // ---- plain members (no field right) ----
    double GetId() const { return m_id; }
    void SetId(double id) { m_id = id; }
    int32_t GetRecordDate() const { return m_recordDate; }
    void SetRecordDate(int32_t t) { m_recordDate = t; }
    // A record written with this set keeps its date of last change (when it has one) instead
    // of taking the time of the write: a restored record is the record its backup holds.
    void SetKeepRecordDate(bool keep) { m_keepRecordDate = keep; }
    bool KeepsRecordDate() const { return m_keepRecordDate; }
    int32_t GetCallLength() const { return m_callLength; }
    void SetCallLength(int32_t n) { m_callLength = n; }
    uint16_t GetFlags() const { return m_flags; }
    void SetFlags(uint16_t flags) { m_flags = flags; }
    const char* GetUserText() const { return m_userText.GetText(); }
    void SetUserText(const char* text);  // cut to 29
    uint16_t GetArchiveVersion() const { return m_archiveVersion; }
    void SetArchiveVersion(uint16_t version) { m_archiveVersion = version; }
    MStringArray& GetPhoneOrder() { return m_phoneOrder; }
    MStringArray& GetFieldOrder() { return m_fieldOrder; }

    // ---- names and organisation ----
    const char* GetFirstName() const;
    const char* GetMiddleName() const;
    const char* GetLastName() const;
    const char* GetSalutation() const;
    const char* GetSuffix() const;
    const char* GetTitle() const;
    const char* GetCompany() const;
    void SetFirstName(const char* text);  // each cut to its limit
    void SetMiddleName(const char* text);
    void SetLastName(const char* text);
    void SetSalutation(const char* text);
    void SetSuffix(const char* text);
    void SetTitle(const char* text);
    void SetCompany(const char* text);

    // ---- addresses: a = 0..2, description d = 0 (second address) or 1 (third) ----
    const char* GetAddress(int a) const;
    const char* GetAddressDescription(int d) const;
    const char* GetCity(int a) const;
    const char* GetState(int a) const;
    const char* GetZip(int a) const;
    const char* GetCountry(int a) const;
    void SetAddress(int a, const char* text);  // trailing blanks removed
    void SetAddressDescription(int d, const char* text);
    void SetCity(int a, const char* text);  // cut to the limit, then trailing blanks removed
    void SetState(int a, const char* text);
    void SetZip(int a, const char* text);
    void SetCountry(int a, const char* text);
    // Appending forms (no right test): a new line for the street part, one blank between
    // for the others, cut to the limit.
    void AppendAddress(int a, const char* text);
    void AppendCity(int a, const char* text);
    void AppendState(int a, const char* text);
    void AppendZip(int a, const char* text);
    void AppendCountry(int a, const char* text);
    // Characters in all parts of the address (no right test); 0 = the address is empty.
    int GetAddressLength(int a) const;

    // ---- notes and call data ----
    const char* GetFirstNote() const;
    const char* GetSecondNote() const;
    void SetFirstNote(const char* text);  // trailing blanks removed
    void SetSecondNote(const char* text);
    int32_t GetCallCount() const;
    int32_t GetLastCall() const;
    int32_t GetNextCall() const;
    int32_t SetCallCount(int32_t n);  // each returns the stored value
    int32_t SetLastCall(int32_t t);
    int32_t SetNextCall(int32_t t);

    // ---- categories (sorted ascending, byte order) ----
    int GetCategoryCount() const;
    // Null outside 0..count-1; the empty text when not visible.
    const char* GetCategory(int n) const;
    // Index (case-sensitive), or -1; 0 when not visible.
    int FindCategory(const char* name) const;
    // 0 when not visible, -1 for an empty name; otherwise the name cut to 24 characters is
    // added unless an equal one (ignoring case) exists; the index of the name either way.
    int AddCategory(const char* name);
    // Adds the names as AddCategory adds them one after the other, in time that grows with
    // their number, not with its square (a record may hold thousands). The names are used up.
    void AddCategories(std::vector<std::string>& names);
    void RemoveAllCategories();

    // ---- telephone numbers ----
    int GetPhoneCount() const;
    MString GetPhoneNumber(int n) const;
    MString GetPhoneTypeName(int n) const;  // no right test
    MString GetPhoneExtension(int n) const;  // no right test
    // The entry flagged primary, else the lowest one with a number, else -1.
    int FindPrimaryPhone() const;
    // The primary number (with " x" and the extension when asked and present).
    MString GetPrimaryPhoneNumber(bool withExtension) const;
    MString GetPrimaryPhoneExtension() const;
    // Makes entry n primary; FALSE for a negative or invalid n or when it already is.
    bool SetPrimaryPhone(int n);
    APhoneRecordList& GetPhoneList() { return m_phones; }
    const APhoneRecordList& GetPhoneList() const { return m_phones; }

    // ---- user fields ----
    int GetUserFieldCount() const;
    // Copies entry n into `out`; false (out unchanged) when not visible or n is invalid.
    bool GetUserField(int n, AFieldRecord& out) const;
    MString GetUserFieldName(int n) const;
    MString GetUserFieldText(int n) const;
    AFieldRecordList& GetFieldList() { return m_fields; }
    const AFieldRecordList& GetFieldList() const { return m_fields; }

    // ---- comparison for duplicate detection ----
    // Last, first, middle name, then company, ignoring case; `sameDate` (when given) is set
    // to 1 when all four are equal and both records have the same RecordDate, else 0.
    int CompareName(const MRecord& other, int* sameDate);

    // ---- search and replace ----
    // Walks the record's candidates for the search's field code from *runningPos (when given) and
    // reports the first one that matches. `database` serves code -1 (null: nothing examined).
    // The outputs and *runningPos are written only on success and each only when given.
    bool FindText(ARecordLookup* database, const AFindSpec& spec, bool negate, int start,
                  MString* foundText, int* foundPos, MString* fieldName, int* runningPos);
    // Whether ReplaceText could change the candidate numbered `runningPos` of the search's field
    // (false for a field the user may only read).
    bool CanReplaceIn(const AFindSpec& spec, int runningPos);
    // Replaces in the candidate numbered `runningPos` the match at `position` (options 0x0004:
    // the whole value). Fields the user may only read are not changed; the setters' limits
    // apply. True when the record changed.
    bool ReplaceText(const AFindSpec& spec, const char* replacement, int position,
                     int32_t fieldCode, int runningPos, uint16_t options);

    // ---- assignment by field name ----
    // Stores `value` into the field named `name` (an import field name, "Phone: " type
    // [" Ext"] or "Field: " type). True when the value was empty or the name was used; false
    // when the name matched nothing and the value went into the first note.
    bool SetFieldByName(const char* name, const char* value, bool append);

    // True when the record holds no text, category, telephone number or user field: no contact
    // (dates and counts alone make none). Field rights do not apply.
    bool HoldsNothing() const;

    // ---- rights ----
    // Before a write by anything but the Record window (which never lets the user change
    // them): every field the current user may not change, hidden or read only, takes the
    // value of `stored` (the record as the database holds it; null for a new record, whose
    // such fields stay empty). Answers how many fields were put back.
    int KeepProtectedFields(const MRecord* stored);
    // True when the current user may not change some field of a record.
    static bool HasProtectedFields();
    // Makes this record an exact copy of `other` (rights ignored; the type orders stay).
    void CopyFrom(const MRecord& other);

    // ---- archive ----
    // Stores (the current user's field rights always apply) or loads (layout of the archive
    // version member; whole record, limits applied). Loading throws ARecordArchiveError when
    // the bytes end or are damaged inside the record.
    void Serialize(ARecordArchive& archive);

private:
    friend class MRecordCandidates;

    bool Visible(int right) const;
    bool Changeable(int right) const;
    // Copies every guarded field from `from`, or only those the current user may not change;
    // answers how many differed.
    int CopyGuardedFields(const MRecord& from, bool onlyProtected);

    int m_ignoreRights = 0;
    double m_id = 0.0;
    MString m_firstName, m_middleName, m_lastName, m_salutation, m_suffix, m_title, m_company;
    MString m_address[3];
    MString m_description[2];
    MString m_city[3], m_state[3], m_zip[3], m_country[3];
    int32_t m_recordDate = 0;
    bool m_keepRecordDate = false;
    int32_t m_lastCall = 0;
    int32_t m_callLength = 0;
    int32_t m_callCount = 0;
    int32_t m_nextCall = 0;
    uint16_t m_flags = 0;
    MString m_firstNote, m_secondNote;
    MStringArray m_categories;
    APhoneRecordList m_phones;
    AFieldRecordList m_fields;
    MString m_userText;
    uint16_t m_archiveVersion = kRecordArchiveVersion;
    MStringArray m_phoneOrder;
    MStringArray m_fieldOrder;
};

// Sets a record's ignore-rights flag for a block and puts the previous value back however the
// block is left.
class MRecordIgnoreRights {
public:
    explicit MRecordIgnoreRights(MRecord& record, int flag = 1)
        : m_record(record), m_previous(record.SetIgnoreRights(flag)) {}
    ~MRecordIgnoreRights() { m_record.SetIgnoreRights(m_previous); }
    MRecordIgnoreRights(const MRecordIgnoreRights&) = delete;
    MRecordIgnoreRights& operator=(const MRecordIgnoreRights&) = delete;

private:
    MRecord& m_record;
    int m_previous;
};

// Display names of the search field codes 0..32 as string-table ids, ended by 0.
extern const int32_t theSearchFieldTable[34];
inline constexpr int kSearchFieldCount = 33;
