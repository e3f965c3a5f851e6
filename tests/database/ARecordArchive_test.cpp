#include "database/ARecordArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/MRecord.h"
#include "tests/database/DamagedBackupSupport.h"
#include "tests/database/RecordTestSupport.h"

namespace {

// Builds archive bytes by hand, field by field, as the format lays them out.
class Bytes {
public:
    Bytes& u8(unsigned v) {
        s += static_cast<char>(v);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f64(double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        return u32(static_cast<uint32_t>(b)).u32(static_cast<uint32_t>(b >> 32));
    }
    // A narrow string of raw (Windows-1252) bytes.
    Bytes& str(const std::string& raw) {
        if (raw.size() < 255)
            u8(static_cast<unsigned>(raw.size()));
        else if (raw.size() < 0xFFFE)
            u8(0xFF).u16(static_cast<unsigned>(raw.size()));
        else
            u8(0xFF).u16(0xFFFF).u32(static_cast<uint32_t>(raw.size()));
        s += raw;
        return *this;
    }
    Bytes& raw(const std::string& bytes) {
        s += bytes;
        return *this;
    }
    std::string s;
};

// One hand-made record in the layout of `version`. Name parts hold Windows-1252 bytes.
std::string HandRecord(int version, const std::string& last = "M\xfcller") {
    Bytes b;
    b.f64(4711.0);
    b.str("J\xe9r\xf4me").str("Q").str(last).str("Dr.");
    if (version >= 101) b.str("Jr.");
    if (version >= 102) b.str("kept elsewhere");
    b.str("Chief").str("Caf\xe9 \x80 Ltd");
    b.str("1 Main St\r\nSuite 2").str("PO Box 9").str("");
    b.str("Summer").str("");
    b.str("Springfield").str("Nice").str("");
    b.str("IL").str("").str("");
    b.str("62701").str("06000").str("");
    b.str("USA").str("France").str("");
    b.u32(1000).u32(2000).u16(0x1234).u16(7).u32(3000).u16(kRecordMark);
    b.str("first note").str("");
    b.u16(2).str("Golf").str("Friends");
    b.u16(2);
    b.str("Office").str("555-0100").str("12").u16(1).u16(3).u16(4);
    b.str("Fax").str("555-0101").str("").u16(0).u16(0).u16(0);
    b.u16(1).str("Birthday").str("1 May").u16(5);
    if (version >= 102) b.u16(0).u16(0);
    return b.s;
}

void ExpectHandRecord(MRecord& r, int version) {
    r.SetIgnoreRights(1);
    EXPECT_EQ(r.GetId(), 0.0);
    EXPECT_STREQ(r.GetFirstName(), "Jérôme");
    EXPECT_STREQ(r.GetMiddleName(), "Q");
    EXPECT_STREQ(r.GetLastName(), "Müller");
    EXPECT_STREQ(r.GetSalutation(), "Dr.");
    EXPECT_STREQ(r.GetSuffix(), version >= 101 ? "Jr." : "");
    EXPECT_STREQ(r.GetUserText(), "");
    EXPECT_STREQ(r.GetTitle(), "Chief");
    EXPECT_STREQ(r.GetCompany(), "Café € Ltd");
    EXPECT_STREQ(r.GetAddress(0), "1 Main St\r\nSuite 2");
    EXPECT_STREQ(r.GetAddress(1), "PO Box 9");
    EXPECT_STREQ(r.GetAddressDescription(0), "Summer");
    EXPECT_STREQ(r.GetCity(0), "Springfield");
    EXPECT_STREQ(r.GetCity(1), "Nice");
    EXPECT_STREQ(r.GetState(0), "IL");
    EXPECT_STREQ(r.GetZip(1), "06000");
    EXPECT_STREQ(r.GetCountry(1), "France");
    EXPECT_EQ(r.GetRecordDate(), 1000);
    EXPECT_EQ(r.GetLastCall(), 2000);
    EXPECT_EQ(r.GetCallLength(), 0x1234);
    EXPECT_EQ(r.GetCallCount(), 7);
    EXPECT_EQ(r.GetNextCall(), 3000);
    EXPECT_EQ(r.GetFlags(), kRecordMark);
    EXPECT_STREQ(r.GetFirstNote(), "first note");
    ASSERT_EQ(r.GetCategoryCount(), 2);
    EXPECT_STREQ(r.GetCategory(0), "Friends");
    EXPECT_STREQ(r.GetCategory(1), "Golf");
    ASSERT_EQ(r.GetPhoneCount(), 2);
    const APhoneRecord* office = r.GetPhoneList().GetAt(0);
    EXPECT_EQ(office->m_type, -1);
    EXPECT_STREQ(office->m_typeName.GetText(), "Office");
    EXPECT_STREQ(office->m_number.GetText(), "555-0100");
    EXPECT_STREQ(office->m_extension.GetText(), "12");
    EXPECT_EQ(office->m_flags, 1);
    EXPECT_EQ(office->m_prefix, 3);
    EXPECT_EQ(office->m_suffix, 4);
    EXPECT_STREQ(r.GetPhoneTypeName(1).GetText(), "Fax");
    ASSERT_EQ(r.GetUserFieldCount(), 1);
    EXPECT_STREQ(r.GetUserFieldName(0).GetText(), "Birthday");
    EXPECT_STREQ(r.GetUserFieldText(0).GetText(), "1 May");
    EXPECT_EQ(r.GetFieldList().GetAt(0)->m_flags, 5);
    r.SetIgnoreRights(0);
}

class ArchiveTest : public RecordRightsTest {};

TEST_F(ArchiveTest, ReadsHandBuiltBackupsOfEachVersion) {
    for (int version : {100, 101, 102}) {
        SCOPED_TRACE(version);
        // Two records, so a layout error in the first shows in the second.
        std::string file = Bytes().u16(version).s + HandRecord(version) + HandRecord(version, "Zed");
        ABackupArchiveReader reader(file);
        EXPECT_EQ(reader.GetVersion(), version);
        MRecord r;
        ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
        ExpectHandRecord(r, version);
        ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
        EXPECT_STREQ(r.GetLastName(), "Zed");
        EXPECT_STREQ(r.GetUserFieldText(0).GetText(), "1 May");
        EXPECT_EQ(reader.Next(r), AArchiveStatus::End);
        EXPECT_EQ(reader.Next(r), AArchiveStatus::End);
    }
}

TEST_F(ArchiveTest, WritesVersion102ByteForByte) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetId(4711.0);
    r.SetFirstName("Jérôme");
    r.SetMiddleName("Q");
    r.SetLastName("Müller");
    r.SetSalutation("Dr.");
    r.SetSuffix("Jr.");
    r.SetUserText("kept elsewhere");
    r.SetTitle("Chief");
    r.SetCompany("Café € Ltd");
    r.SetAddress(0, "1 Main St\r\nSuite 2");
    r.SetAddress(1, "PO Box 9");
    r.SetAddressDescription(0, "Summer");
    r.SetCity(0, "Springfield");
    r.SetCity(1, "Nice");
    r.SetState(0, "IL");
    r.SetZip(0, "62701");
    r.SetZip(1, "06000");
    r.SetCountry(0, "USA");
    r.SetCountry(1, "France");
    r.SetRecordDate(1000);
    r.SetLastCall(2000);
    r.SetCallLength(0x51234);  // only the low 16 bits are stored
    r.SetCallCount(7);
    r.SetNextCall(3000);
    r.SetFlags(kRecordMark);
    r.SetFirstNote("first note");
    r.AddCategory("Golf");
    r.AddCategory("Friends");
    AddPhone(r, "Office", "555-0100", "12", 1);
    r.GetPhoneList().GetAt(0)->m_prefix = 3;
    r.GetPhoneList().GetAt(0)->m_suffix = 4;
    AddPhone(r, "Fax", "555-0101");
    r.GetFieldList().AddOrReplace(AFieldRecord(2, "Birthday", 0x10005, "1 May"));
    r.SetIgnoreRights(0);

    ABackupArchiveWriter writer;
    writer.Add(r);
    std::string expected = Bytes().u16(102).s + HandRecord(102);
    // The writer stores the flags word as 0 and the categories in their sorted order.
    const size_t flagsAt = expected.find("first note") - 1 - 2;
    expected[flagsAt] = 0;
    const std::string golfFriends = Bytes().str("Golf").str("Friends").s;
    const std::string friendsGolf = Bytes().str("Friends").str("Golf").s;
    expected.replace(expected.find(golfFriends), golfFriends.size(), friendsGolf);
    EXPECT_EQ(writer.GetBytes(), expected);
}

TEST_F(ArchiveTest, StringLengthForms) {
    struct Case {
        std::string text;  // UTF-8
        std::string head;  // expected bytes before the characters
        std::string body;
    };
    const std::string t300(300, 'n');
    const std::string t70000(70000, 'm');
    const std::string omega300 = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "Ω";
        return s;
    }();
    std::string omegaBody;
    for (int i = 0; i < 300; ++i) omegaBody += "\xA9\x03";
    const std::vector<Case> cases = {
        {"", std::string(1, '\0'), ""},
        {"€uro", "\x04", "\x80uro"},
        {t300, "\xFF\x2C\x01", t300},
        {t70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7), t70000},
        // Characters beyond Windows-1252 use the wide form: marker, length, UTF-16LE units.
        {"Ω", "\xFF\xFE\xFF\x01", "\xA9\x03"},
        {"a😀", "\xFF\xFE\xFF\x03", std::string("a\0\x3D\xD8\x00\xDE", 6)},
        {omega300, "\xFF\xFE\xFF\xFF\x2C\x01", omegaBody},
    };
    for (const Case& c : cases) {
        ARecordArchive out;
        out.WriteString(c.text);
        EXPECT_EQ(out.GetBytes(), c.head + c.body) << c.text.substr(0, 10);
        ARecordArchive in(out.GetBytes());
        EXPECT_EQ(in.ReadString(), c.text);
        EXPECT_TRUE(in.IsAtEnd());
    }
}

TEST_F(ArchiveTest, DamagedStringsAndNumbersThrow) {
    const std::vector<std::string> damaged = {
        "",
        "\x05" "abc",                        // claims more bytes than remain
        "\xFF\x2C",                          // length word cut off
        "\xFF\xFF\xFF\xFF\xFF\xFF\xFF",      // a 4 GiB length
        "\xFF\xFE\xFF\xFF\xFE\xFF\x01xx",    // the wide marker twice
        "\xFF\xFE\xFF\x02\xA9\x03",          // two units announced, one present
    };
    for (const std::string& bytes : damaged) {
        ARecordArchive in(bytes);
        EXPECT_THROW(in.ReadString(), ARecordArchiveError) << bytes.size();
    }
    const std::string three("\x01\x02\x03", 3);
    ARecordArchive in(three);
    EXPECT_THROW(in.ReadUInt32(), ARecordArchiveError);
    // A lone surrogate does not break the text.
    const std::string loneSurrogate("\xFF\xFE\xFF\x01\x3D\xD8", 6);
    ARecordArchive lone(loneSurrogate);
    EXPECT_EQ(lone.ReadString(), "\xEF\xBF\xBD");
}

// A file that ends inside a record gives the records before it. The first record ends in the
// zero high byte of its last number, and the second begins with the zero low bytes of its id:
// when the file ends among those zeros, they may stand where the first record's last number
// was, and it is not handed out either.
TEST_F(ArchiveTest, TruncatedBackupGivesTheCompleteRecordsThenFails) {
    std::string full = Bytes().u16(101).s + HandRecord(101) + HandRecord(101, "Zed");
    const size_t oneRecord = 2 + HandRecord(101).size();
    ASSERT_EQ(full.substr(oneRecord - 1, 7), std::string("\0\0\0\0\0\0\x67", 7));
    for (size_t cut : {oneRecord + 1, oneRecord + 5, oneRecord + 6, oneRecord + 40, full.size() - 1}) {
        SCOPED_TRACE(cut);
        ABackupArchiveReader reader(std::string_view(full).substr(0, cut));
        MRecord r;
        if (cut >= oneRecord + 6) {
            ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
            ExpectHandRecord(r, 101);
        }
        EXPECT_EQ(reader.Next(r), AArchiveStatus::Damaged);
        EXPECT_STREQ(r.GetLastName(), "") << "a damaged record is not handed out";
        EXPECT_EQ(reader.Next(r), AArchiveStatus::Damaged);
    }
    for (size_t cut : {0, 1}) {
        ABackupArchiveReader reader(std::string_view(full).substr(0, cut));
        MRecord r;
        EXPECT_EQ(reader.Next(r), AArchiveStatus::Damaged);
    }
}

// What a crash during a copy leaves behind a backup's records (its unwritten end reads as zero
// bytes) is damage where the zeros begin, of whatever length, in every version's layout: the
// zeros are not read as records that hold nothing. Zed's last number ends in a zero byte (and
// in version 102 the two reserved words follow): the zeros may have begun there, so Zed is not
// known whole; the record before it is followed by Zed's id and is. A record that holds nothing
// but carries its id and date, as one written from a database does, is a record.
TEST_F(ArchiveTest, ZerosWhereARecordBeginsAreTheDamage) {
    for (int version : {100, 102}) {
        const size_t zeroRecord = version == 100 ? 57 : 63;
        for (size_t zeros : {size_t{1}, zeroRecord - 1, zeroRecord, 20 * zeroRecord + 5, size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(version) + " " + std::to_string(zeros));
            const std::string file =
                Bytes().u16(version).s + HandRecord(version) + HandRecord(version, "Zed") + std::string(zeros, '\0');
            ABackupArchiveReader reader(file);
            MRecord r;
            ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
            ExpectHandRecord(r, version);
            EXPECT_EQ(reader.Next(r), AArchiveStatus::Damaged);
            EXPECT_EQ(reader.Next(r), AArchiveStatus::Damaged);
        }
    }
    MRecord blank;
    blank.SetId(12.0);
    blank.SetRecordDate(1000);
    ABackupArchiveWriter writer;
    writer.Add(blank);
    ABackupArchiveReader reader(writer.GetBytes());
    MRecord r;
    ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
    EXPECT_TRUE(r.HoldsNothing());
    EXPECT_EQ(reader.Next(r), AArchiveStatus::End);
}

// Zeros from every offset to the end, and a block of zeros at every offset, in a backup of each
// layout and in a record clipboard block: the readers hand out the first records as they were
// written and nothing else, at least every one that ends (but for its reserved words) before
// the run of zeros begins, and then report the damage. What cannot be seen: zeros over nothing
// but a file's last number (the flags of its last record's last user field, 5 in version 101
// here): the record still ends where the file does. And the clipboard block's records are
// counted and its end may be zero-filled slack, so zeros that begin in its last record cannot
// be seen there: it is damaged before that one. A block of eight zeros may also lie over
// nothing but numbers, or over one byte of a letter stored in two, which leaves the record as
// long as it was; over anything else (a count of telephone numbers and the type name behind it,
// a text's length, a record's id) it is damage, also where the zeros read as items that end the
// record early and the bytes behind it no longer begin a record.
TEST_F(ArchiveTest, ZerosAtAnyOffsetLeaveTheWholeRecordsBeforeThemAndNothingElse) {
    namespace db = damagedbackup;
    db::Backup v102 = db::MakeBackup(6, db::FillVaried);
    db::Backup v101;
    v101.bytes = Bytes().u16(101).s;
    v101.reserved = 0;
    for (const char* last : {"Alpha", "Beta", "", "Delta"}) {
        v101.begins.push_back(v101.bytes.size());
        v101.bytes += HandRecord(101, last);
        v101.ends.push_back(v101.bytes.size());
    }
    const db::Backup clipboard = db::AsClipboard(v102);
    const struct {
        const char* name;
        const db::Backup& records;
        bool block;
    } cases[] = {{"version 102", v102, false}, {"version 101", v101, false}, {"clipboard", clipboard, true}};
    for (const auto& c : cases) {
        const db::Backup& b = c.records;
        // The records as the intact bytes give them.
        std::vector<std::string> whole;
        auto readAll = [&](const std::string& bytes, AArchiveStatus& status) {
            std::vector<std::string> out;
            MRecord r;
            if (c.block) {
                ARecordClipboardReader reader(bytes);
                while ((status = reader.Next(r)) == AArchiveStatus::Ok) out.push_back(db::ArchivedWithoutId(r));
            } else {
                ABackupArchiveReader reader(bytes);
                while ((status = reader.Next(r)) == AArchiveStatus::Ok) out.push_back(db::ArchivedWithoutId(r));
            }
            return out;
        };
        AArchiveStatus status;
        whole = readAll(b.bytes, status);
        ASSERT_EQ(whole.size(), b.Count()) << c.name;
        ASSERT_EQ(status, AArchiveStatus::End);
        const size_t last = c.block ? b.begins.back() : b.bytes.size() - b.reserved - 2;
        for (int shape : {0, 1}) {
            for (size_t at = b.begins.front(); at < last; ++at) {
                SCOPED_TRACE(std::string(c.name) + (shape == 0 ? ": zeros from " : ": 512 zeros at ") + std::to_string(at));
                const std::string damaged = shape == 0 ? db::ZerosFrom(b.bytes, at) : db::ZeroBlock(b.bytes, at, 512);
                const std::vector<std::string> read = readAll(damaged, status);
                ASSERT_LE(read.size(), whole.size());
                for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], whole[i]) << "record " << i;
                ASSERT_GE(read.size(), db::KnownWhole(b, damaged, at));
                ASSERT_EQ(status, read.size() == whole.size() ? AArchiveStatus::End : AArchiveStatus::Damaged);
            }
        }
        // Eight zeros at every offset. Each record handed out is the one written, or, where the
        // zeros left every item of it as long as it was (numbers, one byte of a letter stored
        // in two), what its bytes read in step from its start to its end now say.
        const std::string head = b.bytes.substr(0, b.begins.front());
        for (size_t at = b.begins.front(); at < last; ++at) {
            SCOPED_TRACE(std::string(c.name) + ": 8 zeros at " + std::to_string(at));
            const std::string damaged = db::ZeroBlock(b.bytes, at, 8);
            const std::vector<std::string> read = readAll(damaged, status);
            ASSERT_LE(read.size(), whole.size());
            for (size_t i = 0; i < read.size(); ++i) {
                if (read[i] == whole[i]) continue;
                std::string alone = head + damaged.substr(b.begins[i], b.ends[i] - b.begins[i]);
                if (c.block) alone[0] = 1;
                AArchiveStatus aloneStatus;
                const std::vector<std::string> inStep = readAll(alone, aloneStatus);
                ASSERT_EQ(inStep, std::vector<std::string>{read[i]}) << "record " << i << " was handed out damaged";
                ASSERT_EQ(aloneStatus, AArchiveStatus::End);
            }
            ASSERT_GE(read.size(), db::KnownWhole(b, damaged, at));
            ASSERT_EQ(status, read.size() == whole.size() ? AArchiveStatus::End : AArchiveStatus::Damaged);
        }
    }
}

TEST_F(ArchiveTest, NewerVersionIsRefusedBeforeTheFirstRecord) {
    std::string file = Bytes().u16(103).s + HandRecord(102);
    ABackupArchiveReader reader(file);
    MRecord r;
    EXPECT_EQ(reader.Next(r), AArchiveStatus::NewerVersion);
    EXPECT_STREQ(r.GetLastName(), "");
}

TEST_F(ArchiveTest, LoadedValuesAreCutAsTheSettersCut) {
    Bytes b;
    b.u16(102).f64(1.0).str(std::string(40, 'f')).str("").str("").str("").str("").str("").str(std::string(60, 't')).str("");
    b.str("").str("").str("").str("").str("");
    b.str(std::string(28, 'c') + " xyz").str("").str("").str("").str("").str("").str("123456789012").str("").str("");
    b.str("").str("").str("");
    b.u32(0).u32(0).u16(0).u16(0).u32(0).u16(0).str("note  ").str("");
    b.u16(2).str(std::string(30, 'k')).str(std::string(24, 'K'));
    b.u16(0).u16(0).u16(0).u16(0);
    ABackupArchiveReader reader(b.s);
    MRecord r;
    ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
    EXPECT_EQ(std::string(r.GetFirstName()), std::string(29, 'f'));
    EXPECT_EQ(std::string(r.GetTitle()), std::string(49, 't'));
    EXPECT_EQ(std::string(r.GetCity(0)), std::string(28, 'c'));
    EXPECT_STREQ(r.GetZip(0), "1234567890");
    EXPECT_STREQ(r.GetFirstNote(), "note");
    ASSERT_EQ(r.GetCategoryCount(), 1) << "cut to 24 the two names are one";
    EXPECT_EQ(std::string(r.GetCategory(0)), std::string(24, 'k'));
    EXPECT_EQ(reader.Next(r), AArchiveStatus::End);
}

// An archive record with everything before its categories empty.
Bytes EmptyHead() {
    Bytes b;
    b.u16(102).f64(1.0);
    for (int i = 0; i < 25; ++i) b.str("");  // names, user text, addresses
    b.u32(0).u32(0).u16(0).u16(0).u32(0).u16(0).str("").str("");
    return b;
}

TEST_F(ArchiveTest, RepeatedNamesResolveAsIfAddedOneByOne) {
    // The same repeated names alone, and followed by enough other entries that the lists are
    // long ones (which the reader resolves another way than a record's few entries).
    for (int extra : {0, 20}) {
        SCOPED_TRACE(extra);
        Bytes b = EmptyHead();
        b.u16(static_cast<uint16_t>(6 + extra)).str("golf").str("Zoo").str("GOLF").str("");
        b.str("\xfc" "ber").str("\xdc" "BER");  // Latin-1 in the archive: "über", "ÜBER"
        for (int i = 0; i < extra; ++i) b.str("x" + std::to_string(10 + i));
        b.u16(static_cast<uint16_t>(5 + extra));
        for (auto [name, number] : std::vector<std::pair<const char*, const char*>>{
                 {"Home", "1"}, {"Fax", "2"}, {"HOME", "3"}, {"fax", ""}, {"", "4"}})
            b.str(name).str(number).str("").u16(0).u16(0).u16(0);
        for (int i = 0; i < extra; ++i) b.str("P" + std::to_string(i)).str("5").str("").u16(0).u16(0).u16(0);
        b.u16(static_cast<uint16_t>(3 + extra));
        b.str("Birthday").str("1 May").u16(0).str("Web").str("x").u16(0).str("BIRTHDAY").str("2 May").u16(7);
        for (int i = 0; i < extra; ++i) b.str("F" + std::to_string(i)).str("v").u16(0);
        b.u16(0).u16(0);
        ABackupArchiveReader reader(b.s);
        MRecord r;
        ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
        ASSERT_EQ(r.GetCategoryCount(), 3 + extra);
        EXPECT_STREQ(r.GetCategory(0), "Zoo");
        EXPECT_STREQ(r.GetCategory(1), "golf");
        EXPECT_STREQ(r.GetCategory(2 + extra), "\xc3\xbc" "ber");
        ASSERT_EQ(r.GetPhoneCount(), 2 + extra);
        EXPECT_STREQ(r.GetPhoneTypeName(0).GetText(), "HOME");
        EXPECT_STREQ(r.GetPhoneNumber(0).GetText(), "3");
        EXPECT_STREQ(r.GetPhoneTypeName(1).GetText(), "");
        ASSERT_EQ(r.GetUserFieldCount(), 2 + extra);
        EXPECT_STREQ(r.GetUserFieldName(0).GetText(), "Web");
        EXPECT_STREQ(r.GetUserFieldText(1).GetText(), "2 May");
        EXPECT_EQ(r.GetFieldList().GetAt(1)->m_flags, 7);
        EXPECT_EQ(reader.Next(r), AArchiveStatus::End);
    }
}

TEST_F(ArchiveTest, ManyCategoriesComeBackSorted) {
    Bytes b = EmptyHead();
    const int n = 3000;
    b.u16(n);
    for (int i = n - 1; i >= 0; --i) b.str("c" + std::to_string(i));
    b.u16(0).u16(0).u16(0).u16(0);
    ABackupArchiveReader reader(b.s);
    MRecord r;
    ASSERT_EQ(reader.Next(r), AArchiveStatus::Ok);
    ASSERT_EQ(r.GetCategoryCount(), n);
    for (int i = 1; i < n; ++i) ASSERT_LT(std::string(r.GetCategory(i - 1)), std::string(r.GetCategory(i)));
    EXPECT_GE(r.FindCategory("c1234"), 0);
}

TEST_F(ArchiveTest, RoundTripKeepsEveryCharacter) {
    MRecord r;
    r.SetId(9.0);
    r.SetFirstName("Zoë");
    r.SetLastName("Ωmega 😀");
    r.SetCompany("株式会社");
    r.SetSecondNote(std::string(300, 'x').c_str());
    r.AddCategory("Ελλάδα");
    AddPhone(r, "Home", "1", "");
    AddPhone(r, "HOME", "2", "");  // same type: the second replaces the first
    AddPhone(r, "Office", "", "");  // dropped: no number, no extension
    r.SetUserText("not copied");
    ABackupArchiveWriter w;
    w.Add(r);
    EXPECT_EQ(w.GetBytes().substr(0, 2), std::string("\x66\x00", 2));
    ABackupArchiveReader reader(w.GetBytes());
    MRecord back;
    ASSERT_EQ(reader.Next(back), AArchiveStatus::Ok);
    EXPECT_EQ(back.GetId(), 0.0);
    EXPECT_STREQ(back.GetFirstName(), "Zoë");
    EXPECT_STREQ(back.GetLastName(), "Ωmega 😀");
    EXPECT_STREQ(back.GetCompany(), "株式会社");
    EXPECT_EQ(std::string(back.GetSecondNote()), std::string(300, 'x'));
    EXPECT_STREQ(back.GetCategory(0), "Ελλάδα");
    ASSERT_EQ(back.GetPhoneCount(), 1);
    EXPECT_STREQ(back.GetPhoneTypeName(0).GetText(), "HOME");
    EXPECT_STREQ(back.GetUserText(), "");
    EXPECT_EQ(reader.Next(back), AArchiveStatus::End);
}

TEST_F(ArchiveTest, WhatTheUserMayNotReadNeverLeaves) {
    MRecord r;
    r.SetId(5.0);
    r.SetFirstName("Ann");
    r.SetSuffix("Jr.");
    r.SetCity(2, "Oslo");
    r.SetFirstNote("secret");
    r.SetCallCount(3);
    r.SetLastCall(44);
    for (int i = 0; i < 25; ++i) r.AddCategory(("Cat" + std::to_string(i)).c_str());
    AddPhone(r, "Home", "555");
    AddField(r, "Birthday", "1 May");
    for (int right : {kRightFirstName, kRightSuffix, kRightCity3, kRightFirstNote, kRightCallCount,
                      kRightLastCall, kRightCategory, kRightPhoneNumbers, kRightUserFields})
        SetRight(right, kFieldNoAccess);
    for (int ignore : {0, 1}) {
        SCOPED_TRACE(ignore);
        r.SetIgnoreRights(ignore);  // the flag does not open the archive
        ARecordClipboardWriter w;
        ASSERT_TRUE(w.Add(r));
        EXPECT_EQ(r.IsIgnoringRights(), ignore != 0);
        const std::string bytes = w.GetBytes();
        for (const char* hidden : {"Ann", "Jr.", "Oslo", "secret", "Cat1", "555", "May"})
            EXPECT_EQ(bytes.find(hidden), std::string::npos) << hidden;
        SetRight(kRightCategory, kFieldModify);
        SetRight(kRightFirstName, kFieldModify);
        ARecordClipboardReader reader(bytes);
        MRecord back;
        ASSERT_EQ(reader.Next(back), AArchiveStatus::Ok);
        EXPECT_EQ(back.GetCategoryCount(), 0);
        EXPECT_STREQ(back.GetFirstName(), "");
        SetRight(kRightCategory, kFieldNoAccess);
        SetRight(kRightFirstName, kFieldNoAccess);
    }
}

TEST_F(ArchiveTest, ClipboardBlockHoldsACountAndAtMostHundredRecords) {
    ARecordClipboardWriter w;
    MRecord r;
    for (int i = 0; i < ARecordClipboardWriter::kMaxRecords; ++i) {
        r.SetId(i + 1.0);
        r.SetLastName(("N" + std::to_string(i)).c_str());
        ASSERT_TRUE(w.Add(r));
    }
    EXPECT_FALSE(w.Add(r));
    std::string block = w.GetBytes();
    EXPECT_EQ(static_cast<unsigned char>(block[0]), 100);
    block += "trailing slack of the memory block";
    ARecordClipboardReader reader(block);
    EXPECT_EQ(reader.GetCount(), 100);
    MRecord back;
    int n = 0;
    while (reader.Next(back) == AArchiveStatus::Ok) ++n;
    EXPECT_EQ(n, 100);
    EXPECT_STREQ(back.GetLastName(), "N99");

    const std::string zero(1, '\0');
    ARecordClipboardReader empty(zero);
    EXPECT_EQ(empty.Next(back), AArchiveStatus::End);
    // A block that announces more records than it holds.
    std::string shortBlock = std::string(1, '\x02') + HandRecord(102) + HandRecord(102).substr(0, 20);
    ARecordClipboardReader partial(shortBlock);
    ASSERT_EQ(partial.Next(back), AArchiveStatus::Ok);
    ExpectHandRecord(back, 102);
    EXPECT_EQ(partial.Next(back), AArchiveStatus::Damaged);
}

// Random and mutated bytes never crash the readers, never read past the input and always end.
TEST_F(ArchiveTest, FuzzedArchivesEndCleanly) {
    std::mt19937 rng(20261214);
    auto byte = [&] { return static_cast<char>(rng() & 0xFF); };
    const std::string valid = Bytes().u16(102).s + HandRecord(102) + HandRecord(102, "Zed") + HandRecord(102);
    const std::string validClip = std::string(1, '\x03') + HandRecord(102) + HandRecord(102) + HandRecord(102);
    MRecord r;
    int records = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string data;
        switch (round % 4) {
        case 0:  // random bytes behind a readable version word
            data = Bytes().u16(100 + round % 3).s;
            for (int i = static_cast<int>(rng() % 600); i > 0; --i) data += byte();
            break;
        case 1:  // a valid archive with bytes changed
        case 2:
            data = round % 4 == 1 ? valid : validClip;
            for (int i = 1 + static_cast<int>(rng() % 8); i > 0; --i) data[rng() % data.size()] = byte();
            break;
        default:  // a valid archive cut short, with a random tail
            data = valid.substr(0, rng() % valid.size());
            for (int i = static_cast<int>(rng() % 16); i > 0; --i) data += byte();
            break;
        }
        if (round % 4 == 2) {
            ARecordClipboardReader reader(data);
            int n = 0;
            while (reader.Next(r) == AArchiveStatus::Ok) ASSERT_LE(++n, 255);
            records += n;
        } else {
            ABackupArchiveReader reader(data);
            int n = 0;
            AArchiveStatus s;
            while ((s = reader.Next(r)) == AArchiveStatus::Ok) ASSERT_LE(++n, static_cast<int>(data.size()) / 8);
            EXPECT_NE(s, AArchiveStatus::Ok);
            records += n;
        }
    }
    EXPECT_GT(records, 0) << "the mutations should leave many records readable";
}

}  // namespace
