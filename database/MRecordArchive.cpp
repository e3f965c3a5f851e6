// The record's own archive layout and the backup and clipboard containers around it, and the
// adding of many categories at once that loading shares with the database's reads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/MRecord.h"
#include "database/MRecordText.h"
#include "platform/TextCase.h"

namespace {

uint16_t Count16(int n) { return static_cast<uint16_t>(std::clamp(n, 0, 0xFFFF)); }

// Loading adds up to 65,535 categories, telephone numbers and user fields per record. Added
// one by one, each addition would scan the list (and move or regrow its block), so a hostile
// archive of a few hundred kilobytes could keep the reader busy for minutes. These helpers give
// the same result as adding one at a time in linear time.

// Up to this many entries in all, a name is looked for among the others one by one: a record
// holds a few numbers, fields and categories, and a table per record would cost more than the
// look-ups it spares.
constexpr size_t kFewEntries = 16;

// Case-insensitive key of a name. ASCII folds as the full case mapping folds it, without
// decoding.
std::string UpperKey(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string key(name);
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return key;
    }
    return Utf8ToUpper(name);
}
std::string NameKey(const MString& name) { return UpperKey(name.View()); }

// Adds names to a sorted category list: each is left out when an equal one (ignoring case)
// is present or came earlier; names are already cut and non-empty.
void AddCategories(MStringArray& list, std::vector<std::string>& names) {
    const bool few = static_cast<size_t>(list.GetSize()) + names.size() <= kFewEntries;
    std::vector<std::string> seenFew;
    std::unordered_set<std::string> seen;
    auto firstTime = [&](std::string key) {
        if (!few) return seen.insert(std::move(key)).second;
        if (std::find(seenFew.begin(), seenFew.end(), key) != seenFew.end()) return false;
        seenFew.push_back(std::move(key));
        return true;
    };
    for (int i = 0; i < list.GetSize(); ++i) firstTime(NameKey(*list.GetStringAt(i)));
    std::vector<std::string> fresh;
    for (std::string& name : names)
        if (firstTime(UpperKey(name))) fresh.push_back(std::move(name));
    // Byte order, as the list sorts: appended in order, each addition lands at the end.
    std::sort(fresh.begin(), fresh.end());
    list.SetSize(list.GetSize(), static_cast<int>(fresh.size()));
    for (const std::string& name : fresh) {
        MStringHandle s(new MString(name));
        list.Add(s.Get());
    }
    list.SetSize(list.GetSize(), 0);
    list.FreeExtra();
}

// Stores entries into an item list as AddOrReplace would one after the other: an entry
// replaces the first one of the same type name, which leaves its place; an entry without
// content (Empty) only removes.
template <typename List, typename Entry, typename Empty>
void AddOrReplaceAll(List& list, std::vector<Entry>& incoming, Empty empty) {
    const size_t total = static_cast<size_t>(list.GetCount()) + incoming.size();
    const bool few = total <= kFewEntries;
    std::vector<Entry> entries;
    std::vector<bool> live;
    entries.reserve(total);
    live.reserve(total);
    // Few entries: each one's key, looked through in order. Many: the entries still in the
    // list under each key, in order.
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::deque<size_t>> byName;
    auto keyOf = [](const Entry& e) { return e.m_typeName.IsEmpty() ? std::string() : NameKey(e.m_typeName); };
    auto place = [&](Entry&& e, std::string&& key) {
        if (few) keys.push_back(std::move(key));
        else if (!key.empty()) byName[std::move(key)].push_back(entries.size());
        entries.push_back(std::move(e));
        live.push_back(true);
    };
    // The first entry still in the list under the key leaves it.
    auto removeFirst = [&](const std::string& key) {
        if (few) {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (live[i] && keys[i] == key) {
                    live[i] = false;
                    return;
                }
            }
            return;
        }
        auto found = byName.find(key);
        if (found != byName.end() && !found->second.empty()) {
            live[found->second.front()] = false;
            found->second.pop_front();
        }
    };
    for (int i = 0; i < list.GetCount(); ++i) {
        Entry e(*list.GetAt(i));
        std::string key = keyOf(e);
        place(std::move(e), std::move(key));
    }
    for (Entry& e : incoming) {
        std::string key = keyOf(e);
        if (!entries.empty() && !key.empty()) removeFirst(key);
        if (!empty(e)) place(std::move(e), std::move(key));
    }
    list.RemoveAll();
    MArray& array = list.GetArray();
    array.SetSize(0, static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!live[i]) continue;
        MObjectHandle copy(entries[i].Copy());
        array.Add(copy.Get());
    }
    array.SetSize(array.GetSize(), 0);
    array.FreeExtra();
}

// Room for the entries a count announces, but never more than the bytes left could hold
// (each entry takes at least `leastBytes`): a hostile count reserves nothing it cannot fill.
template <typename Vector>
void ReserveFor(Vector& v, size_t count, const ARecordArchive& ar, size_t leastBytes) {
    v.reserve(std::min(count, ar.GetRemaining() / leastBytes));
}

// Every record written from a database begins with its id, a number above 0 (whole, unless a
// damaged table gave it another: such a record was backed up and is still restored).
bool IsRecordId(double id) {
    constexpr double kLargestWhole = 9007199254740992.0;  // 2^53
    return id > 0.0 && id <= kLargestWhole;
}

// The id a database gives a record: a whole number from 1 on, drawn from a counter that counts
// up by one. One above 2^32 or not whole comes from a damaged table, or from bytes out of step.
bool IsDrawnRecordId(double id) { return id >= 1.0 && id <= 4294967296.0 && std::floor(id) == id; }

// What else stands where a record begins is damage: zeros, or bytes out of step. An id whose
// top byte is zero (below 2^-1007) is one that zeros reached.
void ReadRecordId(ARecordArchive& ar) {
    const double id = ar.ReadDouble();
    if (!IsRecordId(id) || id < 0x1p-1007) throw ARecordArchiveError("no record begins here");
}

// The two words that end a record of version 102 and on are written 0.
void ReadReservedWords(ARecordArchive& ar, uint16_t version) {
    if (version < 102) return;
    const uint16_t first = ar.ReadUInt16();
    const uint16_t second = ar.ReadUInt16();
    if (first != 0 || second != 0) throw ARecordArchiveError("reserved words not zero");
}

// The bytes of the reserved words that end a record of `version`.
size_t ReservedBytes(uint16_t version) { return version >= 102 ? 4 : 0; }

}  // namespace

void MRecord::Serialize(ARecordArchive& ar) {
    if (ar.IsStoring()) {
        // What the current user may not read never leaves the record through an archive:
        // every guarded part is written through its getter, whatever the flag says.
        MRecordIgnoreRights scope(*this, 0);
        ar.WriteDouble(m_id);
        ar.WriteString(GetFirstName());
        ar.WriteString(GetMiddleName());
        ar.WriteString(GetLastName());
        ar.WriteString(GetSalutation());
        ar.WriteString(GetSuffix());
        ar.WriteString(m_userText.View());
        ar.WriteString(GetTitle());
        ar.WriteString(GetCompany());
        for (int a = 0; a < 3; ++a) ar.WriteString(GetAddress(a));
        for (int d = 0; d < 2; ++d) ar.WriteString(GetAddressDescription(d));
        for (int a = 0; a < 3; ++a) ar.WriteString(GetCity(a));
        for (int a = 0; a < 3; ++a) ar.WriteString(GetState(a));
        for (int a = 0; a < 3; ++a) ar.WriteString(GetZip(a));
        for (int a = 0; a < 3; ++a) ar.WriteString(GetCountry(a));
        ar.WriteInt32(m_recordDate);
        ar.WriteInt32(GetLastCall());
        ar.WriteUInt16(static_cast<uint16_t>(m_callLength & 0xFFFF));
        ar.WriteUInt16(static_cast<uint16_t>(GetCallCount() & 0xFFFF));
        ar.WriteInt32(GetNextCall());
        ar.WriteUInt16(0);  // flags are recomputed by the table write
        ar.WriteString(GetFirstNote());
        ar.WriteString(GetSecondNote());
        uint16_t c = Count16(GetCategoryCount());
        ar.WriteUInt16(c);
        for (int i = 0; i < c; ++i) ar.WriteString(GetCategory(i));
        uint16_t p = Count16(GetPhoneCount());
        ar.WriteUInt16(p);
        for (int i = 0; i < p; ++i) {
            const APhoneRecord* e = m_phones.GetAt(i);
            ar.WriteString(e->m_typeName.View());
            ar.WriteString(GetPhoneNumber(i).View());
            ar.WriteString(e->m_extension.View());
            ar.WriteInt16(e->m_flags);
            ar.WriteInt16(e->m_prefix);
            ar.WriteInt16(e->m_suffix);
        }
        uint16_t f = Count16(GetUserFieldCount());
        ar.WriteUInt16(f);
        for (int i = 0; i < f; ++i) {
            const AFieldRecord* e = m_fields.GetAt(i);
            ar.WriteString(e->m_typeName.View());
            ar.WriteString(e->m_value.View());
            ar.WriteInt16(static_cast<int16_t>(e->m_flags & 0xFFFF));
        }
        ar.WriteUInt16(0);
        ar.WriteUInt16(0);
        return;
    }

    // Loading takes the whole record, each text through its setter so that the limits apply.
    MRecordIgnoreRights scope(*this, 1);
    const uint16_t v = m_archiveVersion;
    // Each text is read into one string and handed to its setter as it is, without a copy.
    auto text = [&ar]() { return ar.ReadString(); };
    ReadRecordId(ar);  // a loaded record gets a new id when it is stored
    m_id = 0.0;
    SetFirstName(text().c_str());
    SetMiddleName(text().c_str());
    SetLastName(text().c_str());
    SetSalutation(text().c_str());
    if (v > 100) SetSuffix(text().c_str());
    if (v >= 102) ar.ReadString();  // the user text stays with the database it came from
    SetTitle(text().c_str());
    SetCompany(text().c_str());
    for (int a = 0; a < 3; ++a) SetAddress(a, text().c_str());
    for (int d = 0; d < 2; ++d) SetAddressDescription(d, text().c_str());
    for (int a = 0; a < 3; ++a) SetCity(a, text().c_str());
    for (int a = 0; a < 3; ++a) SetState(a, text().c_str());
    for (int a = 0; a < 3; ++a) SetZip(a, text().c_str());
    for (int a = 0; a < 3; ++a) SetCountry(a, text().c_str());
    m_recordDate = ar.ReadInt32();
    m_lastCall = ar.ReadInt32();
    m_callLength = ar.ReadUInt16();
    m_callCount = ar.ReadUInt16();
    m_nextCall = ar.ReadInt32();
    m_flags = ar.ReadUInt16();
    SetFirstNote(text().c_str());
    SetSecondNote(text().c_str());
    std::vector<std::string> categories;
    const int c = ar.ReadUInt16();
    ReserveFor(categories, static_cast<size_t>(c), ar, 1);
    for (int i = 0; i < c; ++i) categories.push_back(ar.ReadString());
    AddCategories(categories);
    std::vector<APhoneRecord> phones;
    const int p = ar.ReadUInt16();
    // Three lengths and three numbers.
    ReserveFor(phones, static_cast<size_t>(p), ar, 9);
    for (int i = 0; i < p; ++i) {
        std::string name = text();
        std::string number = text();
        std::string extension = text();
        int16_t flags = ar.ReadInt16();
        int16_t prefix = ar.ReadInt16();
        int16_t suffix = ar.ReadInt16();
        phones.emplace_back(-1, name.c_str(), flags, prefix, suffix, number.c_str(), extension.c_str());
    }
    AddOrReplaceAll(m_phones, phones, [](const APhoneRecord& e) {
        return e.m_number.IsEmpty() && e.m_extension.IsEmpty();
    });
    std::vector<AFieldRecord> fields;
    const int f = ar.ReadUInt16();
    // Two lengths and a number.
    ReserveFor(fields, static_cast<size_t>(f), ar, 4);
    for (int i = 0; i < f; ++i) {
        std::string name = text();
        std::string value = text();
        int16_t flags = ar.ReadInt16();
        fields.emplace_back(-1, name.c_str(), flags, value.c_str());
    }
    AddOrReplaceAll(m_fields, fields, [](const AFieldRecord& e) { return e.m_value.IsEmpty(); });
    ReadReservedWords(ar, v);
}

void MRecord::AddCategories(std::vector<std::string>& names) {
    if (!Visible(kRightCategory)) return;
    std::vector<std::string> cut;
    cut.reserve(names.size());
    for (std::string& name : names) {
        std::string part(RecordText::CutChars(name, kCategoryLimit));
        if (!part.empty()) cut.push_back(std::move(part));
    }
    names.clear();
    ::AddCategories(m_categories, cut);
}

// ---- backup file -------------------------------------------------------------------------------

ABackupArchiveWriter::ABackupArchiveWriter() { m_archive.WriteUInt16(kRecordArchiveVersion); }

void ABackupArchiveWriter::Add(MRecord& record) { record.Serialize(m_archive); }

namespace {

uint16_t VersionWord(std::string_view bytes) {
    if (bytes.size() < 2) return 0;
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
}

}  // namespace

ABackupArchiveReader::ABackupArchiveReader(std::string_view bytes)
    : m_version(VersionWord(bytes)), m_records(bytes, 2, m_version, SIZE_MAX) {
    if (bytes.size() < 2) m_status = AArchiveStatus::Damaged;
    else if (m_version > kRecordArchiveVersion) m_status = AArchiveStatus::NewerVersion;
}

AArchiveStatus ABackupArchiveReader::Next(MRecord& record) {
    if (m_status != AArchiveStatus::Ok) return m_status;
    return m_status = m_records.Next(record);
}

// ---- records one after another -----------------------------------------------------------------

ARecordSequence::ARecordSequence(std::string_view bytes, size_t start, uint16_t version, size_t limit)
    : m_bytes(bytes), m_version(version), m_left(limit), m_pos(std::min(start, bytes.size())) {}

AArchiveStatus ARecordSequence::Next(MRecord& record) {
    if (m_status != AArchiveStatus::Ok) return m_status;
    if (m_left == 0 || (m_left == SIZE_MAX && m_pos >= m_bytes.size())) return m_status = AArchiveStatus::End;
    // A damaged record is not handed out, not even in part.
    auto damaged = [&] {
        record.Reset();
        return m_status = AArchiveStatus::Damaged;
    };
    record.Reset();
    record.SetArchiveVersion(m_version);
    ARecordArchive ar(m_bytes);
    ar.Seek(m_pos);
    try {
        record.Serialize(ar);
    } catch (const ARecordArchiveError&) {
        return damaged();
    }
    const size_t end = ar.GetPosition();
    if (m_left != SIZE_MAX) --m_left;
    if (ZerosReachBackFrom(end) || !NextBearsOut(end)) return damaged();
    m_pos = end;
    return AArchiveStatus::Ok;
}

bool ARecordSequence::NextBearsOut(size_t end) const {
    // Nothing follows, or too little to judge (the next read finds the damage), or the next id
    // is zero (ZerosReachBackFrom judges that).
    if (m_left == 0 || m_bytes.size() - end < 8 || IsZero(end, end + 8)) return true;
    const std::string_view next = m_bytes.substr(end);
    auto byte = [&next](size_t i) { return static_cast<unsigned char>(next[i]); };
    ARecordArchive ar(next);
    const double id = ar.ReadDouble();
    if (byte(7) == 0) {
        // Zeros over the next id's top bytes: they began inside it when what stands below them
        // are the low bytes of a drawn id (its low 20 bits zero); anything else is a record
        // that ended out of step.
        if (byte(0) != 0 || byte(1) != 0 || (byte(2) & 0x0F) != 0) return false;
        // Zeros that end within the id leave the record behind it whole: when it does not read
        // so, and no zeros run on into it, this record ended out of step.
        if (next.size() == 8 || byte(8) == 0) return true;
        ARecordArchive one;
        one.WriteDouble(1.0);
        return ReadsWhole(one.GetBytes() + std::string(next.substr(8)));
    }
    if (IsDrawnRecordId(id)) return true;
    if (!IsRecordId(id)) return false;
    // An id that no counter draws (a damaged table's): only a whole record behind it shows that
    // this record ended where it was written to end.
    return ReadsWhole(next);
}

bool ARecordSequence::ReadsWhole(std::string_view bytes) const {
    MRecord record;
    record.SetArchiveVersion(m_version);
    ARecordArchive ar(bytes);
    try {
        record.Serialize(ar);
    } catch (const ARecordArchiveError&) {
        return false;
    }
    return true;
}

bool ARecordSequence::ZerosReachBackFrom(size_t end) const {
    // Nothing follows (the counted records of a block, a file that ends between records).
    if (m_left == 0 || end >= m_bytes.size()) return false;
    // Zeros that began among this record's items run on to its end: the last byte of its items
    // is zero, and so is every byte after it (the reserved words).
    const size_t items = end - ReservedBytes(m_version);
    if (!IsZero(items - 1, end)) return false;
    // They reach the damage of the next record when they run on up to it. The next record's
    // first damage lies in its id, or behind it, where no zeros from here arrive: a record's id
    // is no zero in its top byte.
    if (m_bytes.size() - end < 8) return IsZero(end, m_bytes.size());  // the file ends inside the id
    ARecordArchive ar(m_bytes);
    ar.Seek(end);
    if (IsRecordId(ar.ReadDouble())) return false;
    // An id whose top byte is zero is damaged by the zeros that reach it; any other is damage
    // where the record begins, which the zeros reach.
    return m_bytes[end + 7] != 0 || IsZero(end, end + 8);
}

bool ARecordSequence::IsZero(size_t from, size_t to) const {
    return std::all_of(m_bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       m_bytes.begin() + static_cast<std::ptrdiff_t>(to), [](char c) { return c == 0; });
}

// ---- record clipboard --------------------------------------------------------------------------

bool ARecordClipboardWriter::Add(MRecord& record) {
    if (m_count >= kMaxRecords) return false;
    record.Serialize(m_archive);
    ++m_count;
    return true;
}

std::string ARecordClipboardWriter::GetBytes() const {
    std::string block(1, static_cast<char>(m_count));
    block += m_archive.GetBytes();
    return block;
}

ARecordClipboardReader::ARecordClipboardReader(std::string_view bytes)
    : m_count(bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0])),
      m_records(bytes, 1, kRecordArchiveVersion, static_cast<size_t>(m_count)) {
    if (bytes.empty()) m_status = AArchiveStatus::Damaged;
}

AArchiveStatus ARecordClipboardReader::Next(MRecord& record) {
    if (m_status != AArchiveStatus::Ok) return m_status;
    return m_status = m_records.Next(record);
}
