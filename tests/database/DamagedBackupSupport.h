#pragma once
// A small backup of varied contact records with the place of each record in it, the two shapes
// of damage a backup meets (zeros from an offset to its end, as a copy cut short by a crash
// leaves; a block of zeros in the middle, as pages another program cut off read), and what a
// reader can know of the damaged copy: the records in front of the zeros.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/ARecordArchive.h"
#include "database/MRecord.h"

namespace damagedbackup {

// Contact i of the varied set: every third one full (several addresses, telephone numbers,
// user fields, categories, a note longer than the short length form), others with a name
// alone, a company and one number, texts beyond Windows-1252, a note on two lines. Lengths and
// last fields differ from record to record; none carries a user text (a backup keeps none).
// Category and telephone type names are spelt as a database stores them, so that a record
// stored and read again archives as it was.
inline void FillVaried(MRecord& r, int i) {
    r.SetIgnoreRights(1);
    const std::string n = std::to_string(i);
    r.SetId(static_cast<double>(3 + 7 * i * i));
    r.SetRecordDate(1700000000 + 86400 * i);
    switch (i % 6) {
    case 0:
        r.SetFirstName(("First" + n).c_str());
        r.SetMiddleName("Q.");
        r.SetLastName(("Last" + n).c_str());
        r.SetSalutation("Dr.");
        r.SetSuffix("Jr.");
        r.SetTitle("Engineer");
        r.SetCompany("ACME Corp");
        r.SetAddress(0, "Main St. 1");
        r.SetAddress(1, "Elm Rd. 2\r\nFlat 3");
        r.SetAddressDescription(0, "Cabin");
        r.SetCity(0, "Springfield");
        r.SetState(0, "IL");
        r.SetZip(0, "62701");
        r.SetCountry(1, "Canada");
        r.SetLastCall(1700000500);
        r.SetCallLength(95);
        r.SetCallCount(4);
        r.SetNextCall(1800000000);
        r.SetFirstNote(("Note of contact " + n + " " + std::string(280, 'n')).c_str());
        r.SetSecondNote("second");
        r.AddCategory("FRIENDS");
        r.AddCategory("WORK");
        r.AddCategory("GOLF");
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 1, 2, 3, "555-0100", "12"));
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "555-0101", ""));
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "FAX", 0, 0, 0, "", "99"));
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Birthday", 0, "1 May"));
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Web", 3, "example.org"));
        break;
    case 1:
        r.SetLastName(("Only" + n).c_str());
        break;
    case 2:
        r.SetCompany(("Company " + n).c_str());
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Main", 0, 0, 0, "555-0199", "7"));
        r.AddCategory("SUPPLIERS");
        break;
    case 3:
        r.SetFirstName("Zoë");
        r.SetLastName(("Ωmega " + n).c_str());
        r.SetCity(2, "Αθήνα");
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Spouse", 0, "Ελένη"));
        break;
    case 4:
        r.SetFirstName(("Fi" + n).c_str());
        r.SetLastName(("Brown" + n).c_str());
        r.SetFirstNote("two\r\nlines");
        r.AddCategory("FAMILY");
        r.AddCategory("FRIENDS");
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Mobile", 0, 0, 0, "555-0142", ""));
        break;
    default:
        r.SetFirstName(("Ann" + n).c_str());
        r.SetLastName(("Clark" + n).c_str());
        r.SetCompany("Clark & Sons");
        r.SetCallCount(1);
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Birthday", 0, "2 June"));
        break;
    }
    r.SetIgnoreRights(0);
}

// A backup file (or a record clipboard block) and where each of its records lies.
struct Backup {
    std::string bytes;
    std::vector<size_t> begins, ends;
    size_t reserved = 4;  // the bytes of the two zero words that end a record of version 102
    size_t Count() const { return begins.size(); }
    std::string_view Record(size_t i) const { return std::string_view(bytes).substr(begins[i], ends[i] - begins[i]); }
};

template <typename Fill>
Backup MakeBackup(int count, Fill fill) {
    Backup b;
    ABackupArchiveWriter writer;
    for (int i = 0; i < count; ++i) {
        MRecord r;
        fill(r, i);
        b.begins.push_back(writer.GetBytes().size());
        writer.Add(r);
        b.ends.push_back(writer.GetBytes().size());
    }
    b.bytes = writer.GetBytes();
    return b;
}

// The same records in a record clipboard block: a count byte in place of the version word.
inline Backup AsClipboard(const Backup& backup) {
    Backup block = backup;
    block.bytes = std::string(1, static_cast<char>(backup.Count())) + backup.bytes.substr(2);
    for (size_t& at : block.begins) --at;
    for (size_t& at : block.ends) --at;
    return block;
}

inline std::string ZerosFrom(const std::string& bytes, size_t at) {
    std::string damaged = bytes;
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(at), damaged.end(), '\0');
    return damaged;
}

inline std::string ZeroBlock(const std::string& bytes, size_t at, size_t length) {
    std::string damaged = bytes;
    const size_t end = std::min(bytes.size(), at + length);
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(at), damaged.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    return damaged;
}

// The records a reader can know whole in `damaged`, whose zeros were put at `at`: those that
// end, but for their two reserved zero words, where the run of zeros seen at `at` begins. A zero
// that was there before the damage cannot be told from one the damage put there, so the run is
// followed back over zeros the record held itself.
inline size_t KnownWhole(const Backup& b, const std::string& damaged, size_t at) {
    size_t start = at;
    while (start > 0 && damaged[start - 1] == '\0') --start;
    size_t n = 0;
    while (n < b.Count() && b.ends[n] - b.reserved <= start) ++n;
    return n;
}

// The record as a backup holds it, but for its id (a loaded record has none).
inline std::string ArchivedWithoutId(MRecord& r) {
    ARecordArchive archive;
    r.Serialize(archive);
    return archive.GetBytes().substr(8);
}

}  // namespace damagedbackup
