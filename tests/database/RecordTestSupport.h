#pragma once
// Shared pieces of the record tests: a rights object installed as theUserRights for the life of
// a fixture, and small builders.
#include <gtest/gtest.h>

#include "database/AUserRights.h"
#include "database/MRecord.h"

class RecordRightsTest : public ::testing::Test {
protected:
    void SetUp() override { theUserRights = &m_rights; }
    void TearDown() override { theUserRights = nullptr; }
    // Takes field right n away (0) or sets it.
    void SetRight(int n, uint8_t right) { m_rights.SetFieldRight(n, right); }

    AUserRights m_rights;
};

inline void AddPhone(MRecord& r, const char* type, const char* number, const char* ext = "",
                     int16_t flags = 0) {
    r.GetPhoneList().AddOrReplace(APhoneRecord(-1, type, flags, 0, 0, number, ext));
}

inline void AddField(MRecord& r, const char* type, const char* value) {
    r.GetFieldList().AddOrReplace(AFieldRecord(-1, type, 0, value));
}

inline void AddOrder(MStringArray& order, const char* name) {
    MStringHandle s(new MString(name));
    order.Add(s.Get());
}
