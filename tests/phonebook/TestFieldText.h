#pragma once
// Field texts for the column codes the phone book tests use. The program's texts belong to the
// printing layer above this one, which installs them at start-up; these stand in for them so
// that the column logic can be seen.
#include <string>

#include "database/MRecord.h"
#include "phonebook/AListColumns.h"

inline int TestFieldText(int32_t code, MRecord& r, MString& text, MString& second) {
    second = "";
    switch (code) {
    case 58: {
        std::string s = r.GetLastName();
        if (*r.GetFirstName()) s += std::string(", ") + r.GetFirstName();
        text = s.c_str();
        return 1;
    }
    case 4: text = r.GetCompany(); return 1;
    case 3: text = r.GetTitle(); return 1;
    case 7: text = r.GetCity(0); return 1;
    case 20: text = ""; return 1;
    default: text = ""; return 0;
    }
}

// Installs TestFieldText for as long as it lives.
class TestFieldTextScope {
public:
    TestFieldTextScope() : m_old(SetListFieldTextProvider(TestFieldText)) {}
    ~TestFieldTextScope() { SetListFieldTextProvider(m_old); }

private:
    AFieldTextProvider m_old;
};
