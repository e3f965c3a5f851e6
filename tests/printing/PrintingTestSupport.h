/*
 * Gives the printing tests a known starting state and known data. PrintingTest points the global
 * rights at its own object and clears the dial codes before each test, and undoes both afterwards.
 * Its static helpers write into records that the tests own, so a test can fill a record and then
 * change single values. ATestTypes takes the place of a database where only its type names matter.
 */
#pragma once
// Shared pieces of the printing tests: a rights object installed for each test, the type
// names a database would offer, and a record that fills every field.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "database/ARecordLookup.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "telephony/ADialCodeTable.h"

// The telephone and user-field types of a database, in display order.
class ATestTypes : public ARecordLookup {
public:
    // Only the pointers are kept, so the names must outlive the object; string literals do.
    ATestTypes(std::initializer_list<const char*> phones, std::initializer_list<const char*> fields)
        : m_phones(phones), m_fields(fields) {}
    MString GetSortText(MRecord&) override { return MString(); }
    void GetPhoneTypeNames(MStringArray& names) override { Fill(names, m_phones); }
    void GetFieldTypeNames(MStringArray& names) override { Fill(names, m_fields); }

private:
    static void Fill(MStringArray& names, const std::vector<const char*>& from) {
        // The array is emptied first, so filling it again replaces the names instead of adding to
        // them.
        names.SetSize(0);
        for (const char* n : from) names.Add(MStringHandle(new MString(n)).Get());
    }
    std::vector<const char*> m_phones, m_fields;
};

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes before SetDialCodes, which asks theIniFile for its path.
        LocateIniFiles();
        theUserRights = &m_rights;
        SetDialCodes({});
    }
    void TearDown() override {
        // The rights object is a member of the fixture, which is destroyed after this call; the
        // global pointer must not outlive it.
        theUserRights = nullptr;
        SetDialCodes({});
    }

    void HideField(int right) { m_rights.SetFieldRight(right, kFieldNoAccess); }

    static void SetDialCodes(const std::vector<MProfileEntry>& codes) {
        std::string path = theIniFile.GetFullPath();
        std::string section = GetDialCodeSectionName().ToStdString();
        // Deleting first means an empty list leaves no section at all.
        DeleteProfileSection(path, section);
        if (!codes.empty()) ReplaceProfileSection(path, section, codes);
        // The codes are cached, so without this call the next merge could still use the old ones.
        InvalidateDialCodeCache();
    }

    static void AddPhone(MRecord& r, const char* type, const char* number, const char* ext = "",
                         int16_t flags = 0) {
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, type, flags, 0, 0, number, ext));
    }
    static void AddField(MRecord& r, const char* type, const char* value) {
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, type, 0, value));
    }

    // 14:30 on 2 March 2024 and 09:05 on 10 November 2025, local time.
    static int32_t LastCallTime() { return static_cast<int32_t>(CalTime(0, 30, 14, 2, 3, 2024).GetTime()); }
    static int32_t NextCallTime() { return static_cast<int32_t>(CalTime(0, 5, 9, 10, 11, 2025).GetTime()); }
    static std::string Formatted(int32_t t, const char* format) {
        return CalTime(static_cast<time_t>(t)).Format(format, 40);
    }

    // Every field of the record holds a different text.
    static void FillRecord(MRecord& r) {
        r.SetSalutation("Dr.");
        r.SetFirstName("John");
        r.SetMiddleName("Q");
        r.SetLastName("Smith");
        r.SetSuffix("Jr.");
        r.SetTitle("CEO");
        r.SetCompany("Acme");
        // Five lines, so that the third address line has something to gather: it is expected to
        // hold lines three to five.
        r.SetAddress(0, "1 Main St\r\nSuite 2\r\nFloor 3\r\nWing 4\r\nRoom 5");
        r.SetCity(0, "Springfield");
        r.SetState(0, "IL");
        r.SetZip(0, "62701");
        r.SetCountry(0, "USA");
        // Descriptions are counted from the second address: index 0 belongs to the address with
        // index 1.
        r.SetAddressDescription(0, "Home");
        r.SetAddress(1, "2 Elm");
        r.SetCity(1, "Shelbyville");
        r.SetState(1, "KY");
        r.SetZip(1, "40065");
        r.SetCountry(1, "Canada");
        r.SetAddressDescription(1, "Cabin");
        r.SetAddress(2, "3 Oak");
        r.SetCity(2, "Ogdenville");
        r.SetState(2, "OR");
        r.SetZip(2, "97000");
        r.SetCountry(2, "Mexico");
        r.SetFirstNote("Note one");
        r.SetSecondNote("Note two");
        // Added in reverse order on purpose for the tests, which expect "Clients,Friends".
        r.AddCategory("Friends");
        r.AddCategory("Clients");
        r.SetCallCount(7);
        r.SetLastCall(LastCallTime());
        r.SetNextCall(NextCallTime());
        // The same moment as the last call, so tests expect the same text for both.
        r.SetRecordDate(LastCallTime());
        r.SetUserText("jdoe");
        AddPhone(r, "Office", "+1 555-1000", "12", APhoneRecord::kPrimary);
        AddPhone(r, "Home", "555-2000");
        AddField(r, "Birthday", "May 1");
    }

    // John Smith with nothing else.
    static void NameOnly(MRecord& r, const char* first = "John", const char* middle = "",
                         const char* last = "Smith") {
        r.SetFirstName(first);
        r.SetMiddleName(middle);
        r.SetLastName(last);
    }

    // The test framework builds a new fixture for each test, so a field hidden in one is visible
    // again in the next.
    AUserRights m_rights;
};
