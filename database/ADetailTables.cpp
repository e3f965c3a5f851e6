#include "database/ADetailTables.h"

#include "database/ADBFileSet.h"
#include "database/AFieldRecord.h"
#include "database/APhoneRecord.h"
#include "database/ARecordTable.h"

// ---- key cursor --------------------------------------------------------------------------------
ARecordKeyTable::ARecordKeyTable(DbiDbHandle db, const ADBFileSet& files)
    : ADBTable(db, files.GetContactsPath().GetText()) {
    ARecordTable::DescribeFields(*this);
    AllocIndexDescs(1);
    SetIndex(0, "", {ARecordTable::kId});
}

ARecordKeyTable::~ARecordKeyTable() {
    if (IsOpen()) Close();
}

bool ARecordKeyTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetFloat(ARecordTable::kId, &m_id);
    }
    return PutFloat(ARecordTable::kId, m_id);
}

bool ARecordKeyTable::SeekId(double id) {
    if (!IsReady()) return false;
    ClearFields();
    m_id = id;
    if (!TransferFields(false)) return false;
    DbiResult r = DbiSetToKey(m_cursor, kDbiKeyEq, false, 0, 0, m_record);
    if (r == kDbiRecordNotFound) {
        m_lastCallOk = false;
        return false;
    }
    if (!Check(7401, r)) return false;
    return Next();
}

// ---- record numbers shared by contacts ---------------------------------------------------------
ASharedNumbers CheckSharedContactNumbers(DbiDbHandle db, const ADBFileSet& files, bool renumber,
                                         const std::function<bool(uint32_t, uint32_t)>& onRow) {
    // The highest number counting on from which still gives a new number (2^53 - 1).
    constexpr double kLastUsableId = 9007199254740991.0;
    ASharedNumbers outcome;
    ARecordKeyTable contacts(db, files);
    if (!contacts.Open()) return outcome;
    const uint32_t total = contacts.GetRecordCount();
    uint32_t done = 0;
    // In number order, a shared number shows as a run of equal numbers.
    struct Shared {
        double id;
        long extra;
    };
    std::vector<Shared> shared;
    double last = 0;
    bool first = true;
    double highest = 0;
    while (contacts.Next()) {
        const double id = contacts.m_id;
        if (!first && id == last) {
            if (shared.empty() || shared.back().id != id) shared.push_back({id, 0});
            ++shared.back().extra;
            ++outcome.shared;
        }
        if (id <= kLastUsableId && id > highest) highest = id;
        first = false;
        last = id;
        if (onRow && !onRow(++done, total)) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    if (!renumber) return outcome;
    // Each extra contact of a shared number is found again (the first of the number, then the
    // next) and moved to a number of its own; the walk above is over, so no cursor stands on a
    // row whose key changes.
    for (const Shared& s : shared) {
        for (long n = 0; n < s.extra; ++n) {
            if (!contacts.SeekId(s.id) || !contacts.Next() || contacts.m_id != s.id) break;
            if (!(highest + 1.0 <= kLastUsableId) || !contacts.LockRow()) break;
            contacts.m_id = highest + 1.0;
            if (!contacts.Post()) {
                contacts.Cancel();
                break;
            }
            highest += 1.0;
            ++outcome.renumbered;
        }
    }
    return outcome;
}

// ---- rows of a contact -------------------------------------------------------------------------
bool AContactDetailTable::KeyBuffers() {
    if (m_keysFor != m_cursor || m_lowKey.empty() || m_highKey.empty()) {
        m_keysFor = nullptr;
        m_lowKey = AllocRecordBuffer(m_cursor);
        m_highKey = AllocRecordBuffer(m_cursor);
        if (m_lowKey.empty() || m_highKey.empty()) return false;
        m_keysFor = m_cursor;
    }
    return true;
}

bool AContactDetailTable::SetRangeById(double low, double high) {
    if (!m_cursor || m_indexes.empty() || !UseIndex(&m_indexes[0]) || !KeyBuffers()) return false;
    if (!PutFloat(1, low, m_lowKey.data()) || !PutFloat(1, high, m_highKey.data())) return false;
    return Check(m_rangeIdOp,
                 DbiSetRange(m_cursor, false, 1, 0, m_lowKey.data(), true, 1, 0, m_highKey.data(), true));
}

bool AContactDetailTable::SetRangeByType(int16_t type) {
    if (!m_cursor || m_indexes.size() < 2 || !UseIndex(&m_indexes[1]) || !KeyBuffers()) return false;
    if (!PutShort(2, type, m_lowKey.data())) return false;
    return Check(m_rangeTypeOp,
                 DbiSetRange(m_cursor, false, 1, 0, m_lowKey.data(), true, 1, 0, m_lowKey.data(), true));
}

APhoneTable::APhoneTable(DbiDbHandle db, const ADBFileSet& files)
    : AContactDetailTable(db, files.GetPhonePath().GetText(), 7601, 7602) {
    AllocIndexDescs(2);
    SetIndex(0, "", {1, 2});
    SetIndex(1, "IndexType", {2});
    AllocFieldDescs(7);
    SetField(0, "Id", kFldFloat);
    SetField(1, "Type", kFldInt16);
    SetField(2, "Text", kFldZString, 0, 60);
    SetField(3, "Flags", kFldInt16);
    SetField(4, "Extension", kFldZString, 0, 30);
    SetField(5, "Prefix", kFldInt16);
    SetField(6, "Suffix", kFldInt16);
}

APhoneTable::~APhoneTable() {
    if (IsOpen()) Close();
}

void APhoneTable::ClearFields() {
    m_id = 0;
    m_type = m_flags = m_prefix = m_suffix = 0;
    m_text = "";
    m_extension = "";
}

bool APhoneTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetFloat(1, &m_id) && GetShort(2, &m_type) && GetString(3, m_text) &&
               GetShort(4, &m_flags) && GetString(5, m_extension) && GetShort(6, &m_prefix) &&
               GetShort(7, &m_suffix);
    }
    return PutFloat(1, m_id) && PutShort(2, m_type) && PutString(3, m_text) && PutShort(4, m_flags) &&
           PutString(5, m_extension) && PutShort(6, m_prefix) && PutShort(7, m_suffix);
}

void APhoneTable::TransferRecord(APhoneRecord& item, bool toRecord) {
    if (toRecord) {
        item.m_type = m_type;
        item.m_flags = m_flags;
        item.m_prefix = m_prefix;
        item.m_suffix = m_suffix;
        item.m_number = m_text;
        item.m_extension = m_extension;
    } else {
        m_type = static_cast<int16_t>(item.m_type);
        m_flags = item.m_flags;
        m_prefix = item.m_prefix;
        m_suffix = item.m_suffix;
        m_text = item.m_number;
        m_extension = item.m_extension;
    }
}

AFieldTable::AFieldTable(DbiDbHandle db, const ADBFileSet& files)
    : AContactDetailTable(db, files.GetFieldPath().GetText(), 7301, 7302) {
    AllocIndexDescs(2);
    SetIndex(0, "", {1, 2});
    SetIndex(1, "IndexType", {2});
    AllocFieldDescs(4);
    SetField(0, "Id", kFldFloat);
    SetField(1, "Type", kFldInt16);
    SetField(2, "Text", kFldZString, 0, 128);
    SetField(3, "Flags", kFldInt16);
}

AFieldTable::~AFieldTable() {
    if (IsOpen()) Close();
}

void AFieldTable::ClearFields() {
    m_id = 0;
    m_type = m_flags = 0;
    m_text = "";
}

bool AFieldTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetFloat(1, &m_id) && GetShort(2, &m_type) && GetString(3, m_text) &&
               GetShort(4, &m_flags);
    }
    return PutFloat(1, m_id) && PutShort(2, m_type) && PutString(3, m_text) && PutShort(4, m_flags);
}

void AFieldTable::TransferRecord(AFieldRecord& item, bool toRecord) {
    if (toRecord) {
        item.m_type = m_type;
        item.m_flags = m_flags;
        item.m_value = m_text;
    } else {
        m_type = static_cast<int16_t>(item.m_type);
        m_flags = static_cast<int16_t>(item.m_flags);
        m_text = item.m_value;
    }
}

ACategoryLinkTable::ACategoryLinkTable(DbiDbHandle db, const ADBFileSet& files)
    : AContactDetailTable(db, files.GetCategoryLinkPath().GetText(), 7001, 7002) {
    AllocIndexDescs(2);
    SetIndex(0, "", {1, 2});
    SetIndex(1, "IndexType", {2});
    AllocFieldDescs(2);
    SetField(0, "Id", kFldFloat);
    SetField(1, "Type", kFldInt16);
}

ACategoryLinkTable::~ACategoryLinkTable() {
    if (IsOpen()) Close();
}

void ACategoryLinkTable::ClearFields() {
    m_id = 0;
    m_type = 0;
}

bool ACategoryLinkTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetFloat(1, &m_id) && GetShort(2, &m_type);
    }
    return PutFloat(1, m_id) && PutShort(2, m_type);
}

// ---- lookup tables -----------------------------------------------------------------------------
ALookupTable::ALookupTable(DbiDbHandle db, const char* path, uint16_t textSize, int16_t counterType,
                           unsigned rangeOp)
    : ADBTable(db, path), m_textSize(textSize), m_counterType(counterType), m_rangeOp(rangeOp) {
    AllocIndexDescs(1);
    SetIndex(0, "", {1});
    AllocFieldDescs(2);
    SetField(0, "Type", kFldInt16);
    SetField(1, "Text", kFldZString, 0, textSize);
}

void ALookupTable::ClearFields() {
    m_type = 0;
    m_text = "";
}

bool ALookupTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetShort(1, &m_type) && GetString(2, m_text);
    }
    return PutShort(1, m_type) && PutString(2, m_text);
}

bool ALookupTable::SetRangeByType(int16_t type) {
    if (!m_cursor || m_indexes.empty() || !SwitchToIndex(&m_indexes[0])) return false;
    std::vector<uint8_t> key = AllocRecordBuffer(m_cursor);
    if (key.empty()) return false;
    if (!PutShort(1, type, key.data())) return false;
    return Check(m_rangeOp, DbiSetRange(m_cursor, false, 1, 0, key.data(), true, 1, 0, key.data(), true));
}

bool ALookupTable::WriteRow(int16_t type, const char* text) {
    if (!BeginInsert()) {
        Cancel();
        return false;
    }
    m_type = type;
    m_text = text;
    if (Post()) return true;
    Cancel();
    return false;
}

APhoneTypeTable::APhoneTypeTable(DbiDbHandle db, const ADBFileSet& files)
    : ALookupTable(db, files.GetPhoneTypePath().GetText(), 30, -1, 7603) {}
APhoneTypeTable::~APhoneTypeTable() {
    if (IsOpen()) Close();
}

AFieldTypeTable::AFieldTypeTable(DbiDbHandle db, const ADBFileSet& files)
    : ALookupTable(db, files.GetFieldTypePath().GetText(), 30, -1, 7303) {}
AFieldTypeTable::~AFieldTypeTable() {
    if (IsOpen()) Close();
}

ACategoryTable::ACategoryTable(DbiDbHandle db, const ADBFileSet& files)
    : ALookupTable(db, files.GetCategoryPath().GetText(), 25, 0, 7003) {}
ACategoryTable::~ACategoryTable() {
    if (IsOpen()) Close();
}
