// The current user's field rights applied to a whole record before it is written: a field the
// user may not change (no access or read only) keeps what the database holds.
#include <vector>

#include "database/AUserRights.h"
#include "database/MRecord.h"

namespace {
// Compares two contact records field by field and overwrites the fields of one with those of the
// other, counting the fields that really differed. CopyGuardedFields does this work in two modes:
// KeepProtectedFields has it take only what the current user may not change, from the stored
// record or from an empty one, while CopyFrom has it take everything and then adds the members
// that have no right of their own. HasProtectedFields is asked first so that an unrestricted user
// skips the comparison. The helpers below compare and copy the list members.
bool SamePhoneEntries(const APhoneRecordList& a, const APhoneRecordList& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        const APhoneRecord* x = a.GetAt(i);
        const APhoneRecord* y = b.GetAt(i);
        if (x->m_type != y->m_type || x->m_typeName != y->m_typeName || x->m_flags != y->m_flags ||
            x->m_prefix != y->m_prefix || x->m_suffix != y->m_suffix || x->m_number != y->m_number ||
            x->m_extension != y->m_extension)
            return false;
    }
    return true;
}

// Entries are compared position by position, so two lists with the same entries in a different
// order count as different.
bool SameUserFieldEntries(const AFieldRecordList& a, const AFieldRecordList& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        const AFieldRecord* x = a.GetAt(i);
        const AFieldRecord* y = b.GetAt(i);
        if (x->m_type != y->m_type || x->m_typeName != y->m_typeName || x->m_flags != y->m_flags ||
            x->m_value != y->m_value)
            return false;
    }
    return true;
}

// The target is emptied first so that no entry of a longer old list survives. `to` and `from` must
// be different lists, because emptying one would otherwise empty the source too.
template <class List>
void CopyRecordItems(List& to, const List& from) {
    to.RemoveAll();
    for (int i = 0; i < from.GetCount(); ++i) to.SetAt(i, *from.GetAt(i));
}
}  // namespace

// Returns how many fields were overwritten, not how many are protected: a protected field that
// already equals the other record's adds nothing. With `onlyProtected` false the rights are not
// consulted at all.
int MRecord::CopyGuardedFields(const MRecord& from, bool onlyProtected) {
    const AUserRights* rights = theUserRights;
    // Without a rights object nothing counts as protected, so in protected-only mode no field is
    // taken.
    auto take = [&](int right) {
        if (!onlyProtected) return true;
        return rights && (!rights->IsFieldVisible(right) || rights->IsFieldReadOnly(right));
    };
    int kept = 0;
    auto keepText = [&](int right, MString& mine, const MString& theirs) {
        if (!take(right) || mine == theirs) return;
        mine = theirs;
        ++kept;
    };
    auto keepNumber = [&](int right, int32_t& mine, int32_t theirs) {
        if (!take(right) || mine == theirs) return;
        mine = theirs;
        ++kept;
    };
    keepText(kRightFirstName, m_firstName, from.m_firstName);
    keepText(kRightMiddleName, m_middleName, from.m_middleName);
    keepText(kRightLastName, m_lastName, from.m_lastName);
    keepText(kRightSalutation, m_salutation, from.m_salutation);
    keepText(kRightSuffix, m_suffix, from.m_suffix);
    keepText(kRightTitle, m_title, from.m_title);
    keepText(kRightCompany, m_company, from.m_company);
    constexpr int kAddress[3] = {kRightAddress1, kRightAddress2, kRightAddress3};
    constexpr int kCity[3] = {kRightCity1, kRightCity2, kRightCity3};
    constexpr int kState[3] = {kRightState1, kRightState2, kRightState3};
    constexpr int kZip[3] = {kRightZip1, kRightZip2, kRightZip3};
    constexpr int kCountry[3] = {kRightCountry1, kRightCountry2, kRightCountry3};
    // Each part of each address has its own right, so a user may be barred from one zip and still
    // change the city beside it.
    for (int a = 0; a < 3; ++a) {
        keepText(kAddress[a], m_address[a], from.m_address[a]);
        keepText(kCity[a], m_city[a], from.m_city[a]);
        keepText(kState[a], m_state[a], from.m_state[a]);
        keepText(kZip[a], m_zip[a], from.m_zip[a]);
        keepText(kCountry[a], m_country[a], from.m_country[a]);
    }
    // The description index is one step behind the address index: slot 0 belongs to
    // kRightDescription2 and slot 1 to kRightDescription3.
    keepText(kRightDescription2, m_description[0], from.m_description[0]);
    keepText(kRightDescription3, m_description[1], from.m_description[1]);
    keepText(kRightFirstNote, m_firstNote, from.m_firstNote);
    keepText(kRightSecondNote, m_secondNote, from.m_secondNote);
    keepNumber(kRightCallCount, m_callCount, from.m_callCount);
    keepNumber(kRightLastCall, m_lastCall, from.m_lastCall);
    keepNumber(kRightNextCall, m_nextCall, from.m_nextCall);
    // One right covers the whole category list, so it is replaced as a unit and adds 1 to the
    // count however many names differ.
    if (take(kRightCategory)) {
        bool same = m_categories.GetSize() == from.m_categories.GetSize();
        // The sizes are compared first, so one index fits both lists.
        for (int i = 0; same && i < m_categories.GetSize(); ++i) {
            same = *m_categories.GetStringAt(i) == *from.m_categories.GetStringAt(i);
        }
        if (!same) {
            m_categories.SetSize(0);
            for (int i = 0; i < from.m_categories.GetSize(); ++i) {
                m_categories.AddString(*from.m_categories.GetStringAt(i));
            }
            ++kept;
        }
    }
    // A single differing extension replaces the whole telephone list and still counts once. An
    // entry added by a user without the right disappears here.
    if (take(kRightPhoneNumbers) && !SamePhoneEntries(m_phones, from.m_phones)) {
        CopyRecordItems(m_phones, from.m_phones);
        ++kept;
    }
    if (take(kRightUserFields) && !SameUserFieldEntries(m_fields, from.m_fields)) {
        CopyRecordItems(m_fields, from.m_fields);
        ++kept;
    }
    return kept;
}

// Only rights numbered from kRightFirstName to kRightDescription3 are looked at. A right that
// CopyGuardedFields uses must lie in that range, or KeepProtectedFields may return before the
// field is restored.
bool MRecord::HasProtectedFields() {
    if (!theUserRights) return false;
    for (int right = kRightFirstName; right <= kRightDescription3; ++right) {
        if (!theUserRights->IsFieldVisible(right) || theUserRights->IsFieldReadOnly(right)) return true;
    }
    return false;
}

// A result of 0 means that the record was left as it was, either because nothing is protected or
// because the protected fields already matched.
int MRecord::KeepProtectedFields(const MRecord* stored) {
    // The common case, a user who may change everything, costs no empty record per call.
    if (!HasProtectedFields()) return 0;
    // A new record has nothing stored: what the user may not change stays empty.
    MRecord empty;
    return CopyGuardedFields(stored ? *stored : empty, true);
}

void MRecord::CopyFrom(const MRecord& other) {
    if (&other == this) return;
    CopyGuardedFields(other, false);
    // These members have no right in CopyGuardedFields and must be copied here by hand. A member
    // added to the record later needs a line in one of the two places, or copies will lack it.
    m_id = other.m_id;
    m_recordDate = other.m_recordDate;
    m_callLength = other.m_callLength;
    m_flags = other.m_flags;
    m_userText = other.m_userText;
    m_archiveVersion = other.m_archiveVersion;
}
