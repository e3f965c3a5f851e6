/*
 * Moves contacts between MRecord objects and rows of the contact table, with the table's members
 * as the halfway station. Storing goes from TransferRecord into the members, then through
 * TransferFields or PutInto into a row buffer and its two BLOBs, which stay open until EndEdit or
 * PutInto's caller frees them. Loading goes from the row, or from scanned values, into the members
 * and on through RowToRecord, AddressToRecord and NotesToRecord. Key searches build their key from
 * the same members, so a search or transfer overwrites what the last one left there.
 */
#include "database/ARecordTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/ADBFileSet.h"
#include "database/MRecord.h"
#include "database/ReportBdeError.h"
#include "foundation/CalTime.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {
// Pairs a chunk's tag with the member that holds its text. The same tables drive writing, emptying
// and tag lookup, so a new chunk needs just one new entry.
struct ChunkTag {
    const char* tag;
    MString ARecordTable::*member;
};

// Chunks are written in this order but found by tag when read, so the order may change while the
// tags may not. The suffix and user text have no column and live here too.
const ChunkTag kAddressTags[] = {
    {"ADDR", &ARecordTable::m_address},      {"DES2", &ARecordTable::m_description2},
    {"ADD2", &ARecordTable::m_address2},     {"CIT2", &ARecordTable::m_city2},
    {"STA2", &ARecordTable::m_state2},       {"ZIP2", &ARecordTable::m_zip2},
    {"COU2", &ARecordTable::m_country2},     {"DES3", &ARecordTable::m_description3},
    {"ADD3", &ARecordTable::m_address3},     {"CIT3", &ARecordTable::m_city3},
    {"STA3", &ARecordTable::m_state3},       {"ZIP3", &ARecordTable::m_zip3},
    {"COU3", &ARecordTable::m_country3},     {"SUFX", &ARecordTable::m_suffix},
    {"USER", &ARecordTable::m_userText},
};
const ChunkTag kNotesTags[] = {
    {"NOTE", &ARecordTable::m_firstNote},
    {"NOT2", &ARecordTable::m_secondNote},
};

// Position is the sort number, value the place in DescribeIndexes: sort 3 gives 5, IndexCompany,
// and sort 7 gives 3, IndexRecordDate.
constexpr int kSortToIndex[8] = {1, 2, 4, 5, 6, 7, 8, 3};

// Counts characters, not bytes, so a multi-byte character is not split. Null counts as empty text
// and a negative count as 0.
MString CutChars(const char* text, int chars) {
    const std::string_view v(text ? text : "");
    return MString(v.substr(0, Utf8PrefixBytes(v, static_cast<size_t>(std::max(chars, 0)))));
}
}  // namespace

int SortIndexNumber(int sortNumber) {
    return sortNumber >= 0 && sortNumber < 8 ? kSortToIndex[sortNumber] : 0;
}

// Positions here start at 0 while the field numbers start at 1, so kId = 1 stands at position 0.
// Both lists must keep the same order, since TransferScanned looks up m_fields[field - 1].
void ARecordTable::DescribeFields(ADBTable& t) {
    t.AllocFieldDescs(kFieldCount);
    t.SetField(0, "Id", kFldFloat);
    t.SetField(1, "Salutation", kFldZString, 0, 30);
    t.SetField(2, "FirstName", kFldZString, 0, 30);
    t.SetField(3, "MiddleName", kFldZString, 0, 30);
    t.SetField(4, "LastName", kFldZString, 0, 30);
    t.SetField(5, "Title", kFldZString, 0, 50);
    t.SetField(6, "Company", kFldZString, 0, 50);
    t.SetField(7, "Address", kFldBlob, kFldSubBinary);
    t.SetField(8, "City", kFldZString, 0, 30);
    t.SetField(9, "State", kFldZString, 0, 30);
    t.SetField(10, "Zip", kFldZString, 0, 11);
    t.SetField(11, "Country", kFldZString, 0, 30);
    t.SetField(12, "LastCall", kFldFloat);
    t.SetField(13, "CallLength", kFldInt16);
    t.SetField(14, "CallCount", kFldInt16);
    t.SetField(15, "NextCall", kFldFloat);
    t.SetField(16, "RecordDate", kFldFloat);
    t.SetField(17, "Flags", kFldInt16);
    t.SetField(18, "Notes", kFldBlob, kFldSubBinary);
}

// Each secondary index goes on to the names and ends in kId, so contacts equal in the sorted
// column come in name order, and namesakes still have different keys as long as their Ids differ.
void ARecordTable::DescribeIndexes(ADBTable& t) {
    t.AllocIndexDescs(kIndexCount);
    t.SetIndex(0, "", {kId});
    t.SetIndex(1, "IndexName", {kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(2, "IndexZip", {kZip, kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(3, "IndexRecordDate", {kRecordDate, kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(4, "IndexCountry", {kCountry, kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(5, "IndexCompany", {kCompany, kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(6, "IndexTitle", {kTitle, kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(7, "IndexLastCall", {kLastCall, kLastName, kFirstName, kMiddleName, kId});
    t.SetIndex(8, "IndexNextCall", {kNextCall, kLastName, kFirstName, kMiddleName, kId});
}

ARecordTable::ARecordTable(DbiDbHandle db, const ADBFileSet& files)
    : ADBTable(db, files.GetContactsPath().GetText()) {
    DescribeIndexes(*this);
    DescribeFields(*this);
}

// Closed here while this class's overrides are still in force; a virtual call made from the base
// destructor would no longer reach them.
ARecordTable::~ARecordTable() {
    if (IsOpen()) Close();
}

// Leaves m_unknownChunk and the two BLOB-open flags alone, since they belong to a running read or
// write and not to the row's values.
void ARecordTable::ClearFields() {
    m_id = 0;
    for (MString* s : {&m_salutation, &m_suffix, &m_firstName, &m_middleName, &m_lastName, &m_title,
                       &m_company, &m_address, &m_city, &m_state, &m_zip, &m_country,
                       &m_description2, &m_address2, &m_city2, &m_state2, &m_zip2, &m_country2,
                       &m_description3, &m_address3, &m_city3, &m_state3, &m_zip3, &m_country3,
                       &m_firstNote, &m_secondNote, &m_userText}) {
        // Every move of the cursor comes here: an empty text is left as it is.
        if (!s->IsEmpty()) *s = theEmptyString;
    }
    m_lastCall = m_nextCall = m_recordDate = 0;
    m_callLength = m_callCount = m_flags = 0;
}

// From the buffer just the Id is taken; TransferRecord reads the rest when a whole record is
// wanted. Into the buffer, the columns go first and then the BLOBs, and the first failure stops
// the rest. A table that is not ready counts as success with nothing done.
bool ARecordTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetFloat(kId, &m_id);
    }
    return PutFields() && WriteAddressBlob() && WriteNotesBlob();
}

// Stops at the first column that fails, with the earlier ones already in the buffer. The two BLOB
// fields are left to the callers.
bool ARecordTable::PutFieldsInto(ADBTable& to) {
    return to.PutFloat(kId, m_id) && to.PutString(kSalutation, m_salutation) &&
           to.PutString(kFirstName, m_firstName) && to.PutString(kMiddleName, m_middleName) &&
           to.PutString(kLastName, m_lastName) && to.PutString(kTitle, m_title) &&
           to.PutString(kCompany, m_company) && to.PutString(kCity, m_city) &&
           to.PutString(kState, m_state) && to.PutString(kZip, m_zip) &&
           to.PutString(kCountry, m_country) && to.PutFloat(kLastCall, m_lastCall) &&
           to.PutShort(kCallLength, m_callLength) && to.PutShort(kCallCount, m_callCount) &&
           to.PutFloat(kNextCall, m_nextCall) && to.PutFloat(kRecordDate, m_recordDate) &&
           to.PutShort(kFlags, m_flags);
}

bool ARecordTable::PutInto(ADBTable& to, bool opened[2]) {
    opened[0] = opened[1] = false;
    if (!PutFieldsInto(to)) return false;
    // As in WriteAddressBlob and WriteNotesBlob: a BLOB that cannot be written fails the write.
    uint32_t offset = 0;
    if (!to.OpenBlobWrite(kAddress)) return false;
    // Set before the chunks are written, so that after a failure halfway the caller still knows
    // this BLOB has to be freed.
    opened[0] = true;
    for (const ChunkTag& t : kAddressTags) {
        if (!to.PutBlobChunk(offset, kAddress, t.tag, this->*t.member)) return false;
    }
    offset = 0;
    if (!to.OpenBlobWrite(kNotes)) return false;
    opened[1] = true;
    for (const ChunkTag& t : kNotesTags) {
        if (!to.PutBlobChunk(offset, kNotes, t.tag, this->*t.member)) return false;
    }
    return true;
}

// Frees just the BLOBs that WriteAddressBlob or WriteNotesBlob opened on this cursor. Clearing the
// flags makes a second call harmless. BLOBs that PutInto opened on another cursor are not covered.
void ARecordTable::EndEdit() {
    if (m_addressBlobOpen) {
        FreeBlob(kAddress);
        m_addressBlobOpen = false;
    }
    if (m_notesBlobOpen) {
        FreeBlob(kNotes);
        m_notesBlobOpen = false;
    }
}

// Points into the table's own descriptors, so the result must not outlive the table.
const DbiIndexDesc* ARecordTable::SortIndex(int sortNumber) const {
    return &m_indexes[SortIndexNumber(sortNumber)];
}

bool ARecordTable::Open(int sortNumber) { return ADBTable::Open(SortIndex(sortNumber)); }

// Unlike Open, a number outside 0..8 fails here instead of falling back to the primary index.
bool ARecordTable::AddSortIndex(int sortNumber) {
    if (sortNumber == 8) return BuildIndexes(&m_indexes[0], 1, false);
    if (sortNumber < 0 || sortNumber > 7) return false;
    return BuildIndexes(SortIndex(sortNumber), 1, false);
}

// Searches with the key columns in m_record, so PutFields must have run first. A missing key is an
// ordinary answer: it sets notFound and does not go through Check, as other results do.
bool ARecordTable::SeekEqual(unsigned operation, DbiSearchCond cond, bool* notFound) {
    *notFound = false;
    DbiResult r = DbiSetToKey(m_cursor, cond, false, 0, 0, m_record);
    if (r == kDbiRecordNotFound) {
        *notFound = true;
        m_lastCallOk = false;
        return false;
    }
    return Check(operation, r);
}

// Needs the primary index open: there the Id is the whole key, while the others begin with columns
// that ClearFields has just emptied. The search only places the cursor, and Next then fetches the
// row. The members' former values are lost.
bool ARecordTable::FindById(double id) {
    if (!IsReady()) return false;
    ClearFields();
    m_id = id;
    if (!PutFields()) return false;
    bool notFound = false;
    if (!SeekEqual(7501, kDbiKeyEq, &notFound)) return false;
    return Next();
}

// The caller sets the members that form the key beforehand. An exact search that finds nothing
// fails at once, with atEnd left at 0.
bool ARecordTable::SeekKey(bool exact, int* atEnd) {
    if (atEnd) *atEnd = 0;
    if (!IsReady() || !PutFields()) return false;
    bool notFound = false;
    if (SeekEqual(7502, exact ? kDbiKeyEq : kDbiKeyGeq, &notFound)) return Next(atEnd);
    // No key is equal or greater, so the cursor is past the last one; Next is still called to
    // report the end through atEnd.
    if (notFound && !exact) return Next(atEnd);
    return false;
}

// With toRecord false only the members are filled, and withBlobs plays no part; TransferFields or
// PutInto must follow to reach a row. With toRecord true the current row is read into the members
// and then into the record.
bool ARecordTable::TransferRecord(MRecord& record, bool toRecord, bool withBlobs) {
    MRecordIgnoreRights ignore(record);
    if (!toRecord) {
        m_id = record.GetId();
        m_salutation = record.GetSalutation();
        m_suffix = record.GetSuffix();
        m_firstName = record.GetFirstName();
        m_middleName = record.GetMiddleName();
        m_lastName = record.GetLastName();
        m_company = record.GetCompany();
        m_title = record.GetTitle();
        m_address = record.GetAddress(0);
        m_city = record.GetCity(0);
        m_state = record.GetState(0);
        m_zip = record.GetZip(0);
        m_country = record.GetCountry(0);
        // The record numbers descriptions from 0, but the first of them belongs to the second
        // address, hence description 0 beside address 1.
        m_description2 = record.GetAddressDescription(0);
        m_address2 = record.GetAddress(1);
        m_city2 = record.GetCity(1);
        m_state2 = record.GetState(1);
        m_zip2 = record.GetZip(1);
        m_country2 = record.GetCountry(1);
        m_description3 = record.GetAddressDescription(1);
        m_address3 = record.GetAddress(2);
        m_city3 = record.GetCity(2);
        m_state3 = record.GetState(2);
        m_zip3 = record.GetZip(2);
        m_country3 = record.GetCountry(2);
        m_lastCall = record.GetLastCall();
        m_nextCall = record.GetNextCall();
        // Keeps the low 16 bits. A length of 40000 is stored as -25536, and RowToRecord's cast to
        // uint16_t makes it 40000 again.
        m_callLength = static_cast<int16_t>(record.GetCallLength() & 0xFFFF);
        m_callCount = static_cast<int16_t>(record.GetCallCount());
        // The clock's seconds as they are: going through the local calendar and back would
        // have the C library read the zone file again for every record written. A record that
        // keeps its date (a restored one) is stored with it.
        m_recordDate = record.KeepsRecordDate() && record.GetRecordDate() != 0
                           ? static_cast<double>(record.GetRecordDate())
                           : static_cast<double>(TheClockService().Now());
        m_firstNote = record.GetFirstNote();
        m_secondNote = record.GetSecondNote();
        m_userText = record.GetUserText();
        // Only 0x0008 is carried over. The bits 0x0001 and 0x0004 are worked out anew at each
        // store, because names or company may have been filled in since the last one.
        uint16_t flags = record.GetFlags() & 0x0008;
        if (!*record.GetFirstName() && !*record.GetMiddleName() && !*record.GetLastName()) {
            // A contact without names is filed under its company: "Acme" goes into the last-name
            // column too, so the name index has something to sort by. The bit tells RowToRecord to
            // empty the last name again on loading.
            flags |= 0x0001;
            m_lastName = CutChars(record.GetCompany(), 29);
        } else if (!*record.GetCompany()) {
            // The reverse case: the last name is copied to the company column, and this bit has
            // the copy removed on loading.
            flags |= 0x0004;
            m_company = record.GetLastName();
        }
        // The caller's record is changed as well, so its flags agree with the stored row.
        record.SetFlags(flags);
        m_flags = static_cast<int16_t>(flags);
        return true;
    }

    ClearFields();
    // The first column that fails ends the reading, and the BLOBs are then skipped. The record
    // still receives what was read, with the remaining members empty or zero, so the result must
    // be checked before the record is used.
    bool ok = GetFloat(kId, &m_id) && GetString(kSalutation, m_salutation) &&
              GetString(kFirstName, m_firstName) && GetString(kMiddleName, m_middleName) &&
              GetString(kLastName, m_lastName) && GetString(kTitle, m_title) &&
              GetString(kCompany, m_company) && GetString(kCity, m_city) &&
              GetString(kState, m_state) && GetString(kZip, m_zip) &&
              GetString(kCountry, m_country) && GetFloat(kLastCall, &m_lastCall) &&
              GetShort(kCallLength, &m_callLength) && GetShort(kCallCount, &m_callCount) &&
              GetFloat(kNextCall, &m_nextCall) && GetFloat(kRecordDate, &m_recordDate) &&
              GetShort(kFlags, &m_flags);
    if (ok && withBlobs) {
        // One record, one message at most, however many unknown chunks its BLOBs hold.
        m_unknownChunk = theEmptyString;
        ok = FillAddressChunks(record);
        if (ok) ok = FillNotesChunks(record);
        ReportUnknownChunk();
    }
    RowToRecord(record);
    return ok;
}

void ARecordTable::RowToRecord(MRecord& record) {
    MRecordIgnoreRights ignore(record);
    record.SetId(m_id);
    record.SetSalutation(m_salutation.GetText());
    record.SetFirstName(m_firstName.GetText());
    record.SetMiddleName(m_middleName.GetText());
    record.SetLastName(m_lastName.GetText());
    record.SetTitle(m_title.GetText());
    record.SetCompany(m_company.GetText());
    record.SetCity(0, m_city.GetText());
    record.SetState(0, m_state.GetText());
    record.SetZip(0, m_zip.GetText());
    record.SetCountry(0, m_country.GetText());
    record.SetLastCall(static_cast<int32_t>(m_lastCall));
    record.SetNextCall(static_cast<int32_t>(m_nextCall));
    record.SetCallLength(static_cast<uint16_t>(m_callLength));
    record.SetRecordDate(static_cast<int32_t>(m_recordDate));
    record.SetCallCount(m_callCount);
    record.SetFlags(static_cast<uint16_t>(m_flags));
    // Removes the copy that TransferRecord made for sorting. Without this the company would show
    // up as a person's last name, or the other way round, and be stored as real data next time.
    if (m_flags & 0x0001) {
        record.SetLastName("");
    } else if (m_flags & 0x0004) {
        record.SetCompany("");
    }
}

namespace {
// The text a field's stored value gives when read from the row (DbiGetField): cut to the room
// and the characters of the field, and at its first zero byte.
MString ScannedText(const DbiFieldDesc& field, const DbiScanValue& value) {
    if (!value.data || value.size == 0) return MString();
    // The cut looks at the character after the room too (a mark there takes the letter before
    // it out), never further.
    const size_t room = DbiTextBytes(field.units1) - 1;
    std::string_view text(value.data, std::min<size_t>(value.size, room + 4));
    // A scanned value need not contain a zero byte, so the search is bounded by the length.
    text = text.substr(0, strnlen(text.data(), text.size()));
    return MString(text.substr(0, Utf8PrefixBytes(text, field.units1, room)));
}

// A short number's stored value as the row gives it: the whole part, cut to 16 bits.
int16_t ScannedShort(double value) {
    // NaN is the one value unequal to itself; it becomes 0. The next two tests catch what int64_t
    // cannot hold, as converting that is undefined. In range, 70000.9 becomes 70000 and then, cut
    // to 16 bits, 4464.
    if (!(value == value)) return 0;
    if (value >= 9223372036854775807.0) return static_cast<int16_t>(INT64_MAX);
    if (value <= -9223372036854775808.0) return static_cast<int16_t>(INT64_MIN);
    return static_cast<int16_t>(static_cast<int64_t>(value));
}
}  // namespace

bool ARecordTable::TransferScanned(MRecord& record, const uint16_t* fields, uint16_t count,
                                   const DbiScanValue* values) {
    ClearFields();
    m_unknownChunk = theEmptyString;
    bool ok = true;
    bool addresses = false, notes = false;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t field = fields[i];
        // Field numbers start at 1; numbers outside the table are passed over together with their
        // value.
        if (field == 0 || field > m_fields.size()) continue;
        const DbiScanValue& v = values[i];
        const DbiFieldDesc& desc = m_fields[field - 1];
        switch (field) {
        case kId: m_id = v.number; break;
        case kLastCall: m_lastCall = v.number; break;
        case kNextCall: m_nextCall = v.number; break;
        case kRecordDate: m_recordDate = v.number; break;
        case kCallLength: m_callLength = ScannedShort(v.number); break;
        case kCallCount: m_callCount = ScannedShort(v.number); break;
        case kFlags: m_flags = ScannedShort(v.number); break;
        case kAddress:
            addresses = true;
            // The parse stands before "&& ok" so that it runs even after an earlier failure;
            // damaged address data must not keep the notes from being read.
            ok = ParseChunks(reinterpret_cast<const uint8_t*>(v.data), v.data ? v.size : 0, false) && ok;
            break;
        case kNotes:
            notes = true;
            ok = ParseChunks(reinterpret_cast<const uint8_t*>(v.data), v.data ? v.size : 0, true) && ok;
            break;
        default:
            if (MString* text = TextMember(field)) *text = ScannedText(desc, v);
            break;
        }
    }
    // Waits for the end of the loop because kFlags may come after the names, and RowToRecord needs
    // the flags to decide whether last name or company is emptied.
    RowToRecord(record);
    if (addresses) AddressToRecord(record);
    if (notes) NotesToRecord(record);
    return ok;
}

MString* ARecordTable::TextMember(uint16_t field) {
    switch (field) {
    case kSalutation: return &m_salutation;
    case kFirstName: return &m_firstName;
    case kMiddleName: return &m_middleName;
    case kLastName: return &m_lastName;
    case kTitle: return &m_title;
    case kCompany: return &m_company;
    case kCity: return &m_city;
    case kState: return &m_state;
    case kZip: return &m_zip;
    case kCountry: return &m_country;
    default: return nullptr;
    }
}

MString ARecordTable::TakeUnknownChunk() {
    MString tag = m_unknownChunk;
    m_unknownChunk = theEmptyString;
    return tag;
}

bool ARecordTable::ReadAddressChunks(MRecord& record) {
    m_unknownChunk = theEmptyString;
    bool ok = FillAddressChunks(record);
    ReportUnknownChunk();
    return ok;
}

bool ARecordTable::ReadNotesChunks(MRecord& record) {
    m_unknownChunk = theEmptyString;
    bool ok = FillNotesChunks(record);
    ReportUnknownChunk();
    return ok;
}

// The tag is taken before it is told, so it is forgotten even when reports are quiet and cannot
// surface with a later record.
void ARecordTable::ReportUnknownChunk() { TellUnknownChunk(TakeUnknownChunk()); }

void ARecordTable::TellUnknownChunk(const MString& tag) {
    // The upkeep of the windows reads quietly; the Record window's own read of the record tells.
    if (tag.IsEmpty() || AQuietReports::Active()) return;
    MString message;
    message.Format(MString(IDS_NEWER_CHUNK).GetText(), tag.GetText());
    ShowPrompt(message.View(), MB_OK | MB_ICONEXCLAMATION);
}

// The record is filled even when the read fails: with empty texts, or with the chunks that came
// before the damage. NotesToRecord is used the same way by FillNotesChunks.
bool ARecordTable::FillAddressChunks(MRecord& record) {
    bool ok = ReadBlob(kAddress, false);
    AddressToRecord(record);
    return ok;
}

void ARecordTable::AddressToRecord(MRecord& record) {
    MRecordIgnoreRights ignore(record);
    record.SetAddress(0, m_address.GetText());
    record.SetAddress(1, m_address2.GetText());
    record.SetAddress(2, m_address3.GetText());
    record.SetAddressDescription(0, m_description2.GetText());
    record.SetAddressDescription(1, m_description3.GetText());
    record.SetCity(1, m_city2.GetText());
    record.SetState(1, m_state2.GetText());
    record.SetZip(1, m_zip2.GetText());
    record.SetCountry(1, m_country2.GetText());
    record.SetCity(2, m_city3.GetText());
    record.SetState(2, m_state3.GetText());
    record.SetZip(2, m_zip3.GetText());
    record.SetCountry(2, m_country3.GetText());
    record.SetSuffix(m_suffix.GetText());
    record.SetUserText(CutChars(m_userText.GetText(), 29).GetText());
}

bool ARecordTable::FillNotesChunks(MRecord& record) {
    bool ok = ReadBlob(kNotes, true);
    NotesToRecord(record);
    return ok;
}

void ARecordTable::NotesToRecord(MRecord& record) {
    MRecordIgnoreRights ignore(record);
    record.SetFirstNote(m_firstNote.GetText());
    record.SetSecondNote(m_secondNote.GetText());
}

// Leaves the BLOB open on success, since the row is still to be stored; EndEdit frees it.
bool ARecordTable::WriteAddressBlob() {
    m_addressBlobOpen = false;
    // A BLOB that cannot be opened fails the write: storing the row without it would erase the
    // addresses the record holds.
    if (!OpenBlobWrite(kAddress)) return false;
    // Set before the first chunk, so EndEdit also frees the BLOB when a chunk fails.
    m_addressBlobOpen = true;
    uint32_t offset = 0;
    for (const ChunkTag& t : kAddressTags) {
        if (!PutBlobChunk(offset, kAddress, t.tag, this->*t.member)) return false;
    }
    return true;
}

bool ARecordTable::WriteNotesBlob() {
    m_notesBlobOpen = false;
    if (!OpenBlobWrite(kNotes)) return false;
    m_notesBlobOpen = true;
    uint32_t offset = 0;
    for (const ChunkTag& t : kNotesTags) {
        if (!PutBlobChunk(offset, kNotes, t.tag, this->*t.member)) return false;
    }
    return true;
}

// Compares exactly four bytes, so the tag needs no closing zero. The two kinds are kept apart:
// "NOTE" inside the address BLOB counts as unknown.
MString* ARecordTable::ChunkMember(const char* tag, bool notes) {
    if (notes) {
        for (const ChunkTag& t : kNotesTags) {
            if (std::memcmp(t.tag, tag, 4) == 0) return &(this->*t.member);
        }
        return nullptr;
    }
    for (const ChunkTag& t : kAddressTags) {
        if (std::memcmp(t.tag, tag, 4) == 0) return &(this->*t.member);
    }
    return nullptr;
}

bool ARecordTable::ReadBlob(uint16_t field, bool notes) {
    const uint32_t size = OpenBlobRead(field);
    // An empty BLOB is no error: the parse just empties the members and returns true.
    if (size == 0) return ParseChunks(nullptr, 0, notes);
    // Read whole in one call, then taken apart.
    std::vector<uint8_t> bytes(size);
    const bool read = GetBlobData(field, 0, bytes.data(), size);
    FreeBlob(field);
    if (!read) {
        // Empties the members, so that texts of the row read before are not taken for this one's.
        ParseChunks(nullptr, 0, notes);
        return false;
    }
    return ParseChunks(bytes.data(), size, notes);
}

// Each chunk is a 6-byte header and its text. "NOTE" 05 00 "Milk" 00 gives n = 5 and moves pos
// from 0 to 6 and then to 11. Fewer than 6 bytes left at the end are ignored, and a tag that
// occurs twice keeps its last text.
bool ARecordTable::ParseChunks(const uint8_t* bytes, uint32_t size, bool notes) {
    bool result = true;
    if (notes) {
        for (const ChunkTag& t : kNotesTags) this->*t.member = "";
    } else {
        for (const ChunkTag& t : kAddressTags) this->*t.member = "";
    }
    if (!bytes) return true;
    uint32_t pos = 0;
    std::vector<char> text;
    while (pos + 6 <= size) {
        const uint8_t* header = bytes + pos;
        pos += 6;
        uint32_t n = header[4] | (header[5] << 8);
        if (!notes) {
            // A length running past the end is cut to what is there: with size 20 and pos 6, n =
            // 50 becomes 14. The zero test comes after the cut, so an address header with nothing
            // behind it is damage.
            if (pos + n > size) n = size - pos;
            if (n == 0) {
                result = false;
                break;
            }
        } else {
            // For notes the zero test comes before the cut. A header that ends exactly at the
            // BLOB's end keeps its length, gives an empty text and is not an error.
            if (n == 0) {
                result = false;
                break;
            }
            if (pos + n > size && pos < size) n = size - pos;
        }
        // The text ends at its first zero byte; what lies past the BLOB's end reads as zeros.
        text.assign(n + 1, 0);
        // The buffer has n + 1 zeros, so the text is closed even if the stored bytes lack their
        // zero.
        if (pos < size) std::memcpy(text.data(), bytes + pos, std::min(n, size - pos));
        pos += n;
        char tag[5] = {static_cast<char>(header[0]), static_cast<char>(header[1]),
                       static_cast<char>(header[2]), static_cast<char>(header[3]), 0};
        if (MString* member = ChunkMember(tag, notes)) {
            *member = text.data();
        } else if (m_unknownChunk.IsEmpty()) {
            // Skipped; the first such tag is told once the whole record is read. A tag of
            // control bytes (a damaged BLOB) is shown by its codes.
            std::string shown;
            // The view is given its length of 4, so a zero byte inside the tag is shown as \x00
            // and does not end it.
            for (char c : std::string_view(tag, 4)) {
                unsigned char u = static_cast<unsigned char>(c);
                if (u >= 0x20 && u < 0x7F) {
                    shown += c;
                } else {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    shown += hex;
                }
            }
            m_unknownChunk = shown.c_str();
        }
    }
    return result;
}

// Fills the members only; ReadAddressChunks is the one that also passes them to a record.
// ReadNotesBlob and ReadNotesChunks differ in the same way.
bool ARecordTable::ReadAddressBlob() {
    m_unknownChunk = theEmptyString;
    bool ok = ReadBlob(kAddress, false);
    ReportUnknownChunk();
    return ok;
}

bool ARecordTable::ReadNotesBlob() {
    m_unknownChunk = theEmptyString;
    bool ok = ReadBlob(kNotes, true);
    ReportUnknownChunk();
    return ok;
}
