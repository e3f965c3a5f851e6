// Search and replace within one contact record: the candidates of a field code, in a fixed
// order and numbered by a running position, examined as the record's guarded getters show them.
#include <string>

#include "database/AFindSpec.h"
#include "database/ARecordLookup.h"
#include "database/MRecord.h"
#include "database/MRecordText.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

// Finds text in a contact record and replaces it there, by turning a field code into a numbered
// sequence of candidates. FindText walks them, examines each text and hands back the number of the
// one that matched; CanReplaceIn and ReplaceText walk again and act on the candidate with that
// number. The number therefore only holds while the field code, the record's lists and the type
// orders stay the same between the calls. Reading goes through visibility checks and writing
// through change checks. This table is indexed by field code and gives the resource id of the
// field's display name.
const int32_t theSearchFieldTable[34] = {
    IDS_SEARCH_WHOLE_RECORD, IDS_FIELD_SALUTATION,   IDS_FIELD_SUFFIX,
    IDS_SEARCH_NAME,         IDS_SEARCH_NAME_COMPANY, IDS_FIELD_FIRST_NAME,
    IDS_FIELD_MIDDLE_NAME,   IDS_FIELD_LAST_NAME,    IDS_FIELD_COMPANY,
    IDS_FIELD_TITLE,         IDS_FIELD_ADDRESS,      IDS_FIELD_CITY,
    IDS_FIELD_STATE,         IDS_FIELD_ZIP,          IDS_FIELD_COUNTRY,
    IDS_FIELD_CATEGORY,      IDS_SEARCH_ALL_PHONES,  IDS_SEARCH_ALL_USER_FIELDS,
    IDS_SEARCH_ALL_NOTES,    IDS_FIELD_FIRST_NOTE,   IDS_FIELD_SECOND_NOTE,
    IDS_FIELD_DESCRIPTION2,  IDS_FIELD_ADDRESS2,     IDS_FIELD_CITY2,
    IDS_FIELD_STATE2,        IDS_FIELD_ZIP2,         IDS_FIELD_COUNTRY2,
    IDS_FIELD_DESCRIPTION3,  IDS_FIELD_ADDRESS3,     IDS_FIELD_CITY3,
    IDS_FIELD_STATE3,        IDS_FIELD_ZIP3,         IDS_FIELD_COUNTRY3,
    0,
};

namespace {

// NoCategory stands in for the category list of a record that has none, so that a search can still
// examine it as empty text and a replacement can add a first category.
enum class Kind { Code, Category, NoCategory, Phone, Extension, UserField };

// A candidate holds a position, not a pointer. Once a replacement has removed or added list
// entries, its index may name something else, so a walk should end after a change.
struct Candidate {
    Kind kind;
    int code = 0;   // Code
    int index = 0;  // Category: list index; Phone, Extension, UserField: index into the order
};

// The field of a code that has one: its member, its right, and how its setter treats text.
enum class Setter { None, Cut, Trim, CutTrim };
// The defaults describe a code without a field of its own. `limit` counts only for Cut and
// CutTrim; the Trim entries carry 0.
struct CodeField {
    int right = -1;
    Setter setter = Setter::None;
    int limit = 0;
};

// This switch and Member must handle the same codes: TextOf and Replace take the text from one and
// the right from the other. Code 23, for example, is the second city here, cut to kPlaceLimit and
// trimmed, and m_city[1] there. Group codes such as 0, 3 or 16 fall to the default.
CodeField FieldOfCode(int code) {
    switch (code) {
    case 1: return {kRightSalutation, Setter::Cut, MRecord::kNameLimit};
    case 2: return {kRightSuffix, Setter::Cut, MRecord::kNameLimit};
    case 5: return {kRightFirstName, Setter::Cut, MRecord::kNameLimit};
    case 6: return {kRightMiddleName, Setter::Cut, MRecord::kNameLimit};
    case 7: return {kRightLastName, Setter::Cut, MRecord::kNameLimit};
    case 8: return {kRightCompany, Setter::Cut, MRecord::kTitleLimit};
    case 9: return {kRightTitle, Setter::Cut, MRecord::kTitleLimit};
    case 10: return {kRightAddress1, Setter::Trim, 0};
    case 11: return {kRightCity1, Setter::CutTrim, MRecord::kPlaceLimit};
    case 12: return {kRightState1, Setter::CutTrim, MRecord::kPlaceLimit};
    case 13: return {kRightZip1, Setter::CutTrim, MRecord::kZipLimit};
    case 14: return {kRightCountry1, Setter::CutTrim, MRecord::kPlaceLimit};
    case 19: return {kRightFirstNote, Setter::Trim, 0};
    case 20: return {kRightSecondNote, Setter::Trim, 0};
    case 21: return {kRightDescription2, Setter::Trim, 0};
    case 22: return {kRightAddress2, Setter::Trim, 0};
    case 23: return {kRightCity2, Setter::CutTrim, MRecord::kPlaceLimit};
    case 24: return {kRightState2, Setter::CutTrim, MRecord::kPlaceLimit};
    case 25: return {kRightZip2, Setter::CutTrim, MRecord::kZipLimit};
    case 26: return {kRightCountry2, Setter::CutTrim, MRecord::kPlaceLimit};
    case 27: return {kRightDescription3, Setter::Trim, 0};
    case 28: return {kRightAddress3, Setter::Trim, 0};
    case 29: return {kRightCity3, Setter::CutTrim, MRecord::kPlaceLimit};
    case 30: return {kRightState3, Setter::CutTrim, MRecord::kPlaceLimit};
    case 31: return {kRightZip3, Setter::CutTrim, MRecord::kZipLimit};
    case 32: return {kRightCountry3, Setter::CutTrim, MRecord::kPlaceLimit};
    default: return {};
    }
}

bool SameNameNoCase(const MString& a, const MString& b) {
    return Utf8CompareNoCase(a.View(), b.View()) == 0;
}

}  // namespace

// Walks a record's candidates; a friend of MRecord so that it reaches the members behind the
// guarded getters when it writes.
class MRecordCandidates {
public:
    // The field name is kept by reference, so the spec it comes from must outlive the walker.
    MRecordCandidates(MRecord& record, int32_t code, const MString& fieldName)
        : m_r(record), m_code(code), m_fieldName(fieldName) {}

    // Calls visit(candidate, counter) for every candidate in order until it returns true.
    template <typename Visit>
    void Walk(Visit visit) {
        // Raised before each visit, so the first candidate gets number 0.
        int counter = -1;
        // An empty range to begin with: codes above 32 keep it and go straight to the telephone
        // and user field loops.
        int from = 1, to = 0;
        if (m_code == 0) {
            from = 1, to = 32;
        } else if (m_code == 3) {
            from = 5, to = 7;
        } else if (m_code == 4) {
            from = 5, to = 8;
        } else if (m_code == 18) {
            from = 19, to = 20;
        } else if (m_code >= -1 && m_code <= 32) {
            // The group codes 15, 16 and 17 come through here too and yield one Code candidate
            // without text. It still takes number 0, so with code 15 the categories start at 1.
            from = to = m_code;
        }
        // For code 0 the codes 1 to 32 take the numbers 0 to 31, including group codes that have
        // no text. With two categories (32 and 33) and three telephone types, the numbers are 34
        // to 36, the extensions 37 to 39, and the user fields start at 40.
        for (int c = from; c <= to; ++c)
            if (visit(Candidate{Kind::Code, c, 0}, ++counter)) return;
        if (m_code == 0 || m_code == 15) {
            int n = m_r.GetCategoryCount();
            // An empty category list uses up one number, just as a list with one category does.
            if (n == 0 && visit(Candidate{Kind::NoCategory, 0, 0}, ++counter)) return;
            for (int i = 0; i < n; ++i)
                if (visit(Candidate{Kind::Category, 0, i}, ++counter)) return;
        }
        if (m_code == 0 || m_code == 16 || m_code > 32) {
            // The loops run over the list of type names, not over the stored entries. A type
            // without a stored number is a candidate as well, and the numbering does not shift
            // when an entry is added or removed.
            int n = m_r.m_phoneOrder.GetSize();
            for (int i = 0; i < n; ++i)
                if (visit(Candidate{Kind::Phone, 0, i}, ++counter)) return;
            for (int i = 0; i < n; ++i)
                if (visit(Candidate{Kind::Extension, 0, i}, ++counter)) return;
        }
        if (m_code == 0 || m_code == 17 || m_code > 32) {
            int n = m_r.m_fieldOrder.GetSize();
            for (int i = 0; i < n; ++i)
                if (visit(Candidate{Kind::UserField, 0, i}, ++counter)) return;
        }
    }

    // Meant for Phone, Extension and UserField candidates only, since their index points into an
    // order list. The reference may point into that list.
    const MString& TypeName(const Candidate& c) const {
        const MStringArray& order = c.kind == Kind::UserField ? m_r.m_fieldOrder : m_r.m_phoneOrder;
        const auto* s = static_cast<const MString*>(order.GetAt(c.index));
        return s ? *s : theEmptyString;
    }

    // The candidate's display name: the field name reported on a match, and for codes above
    // 32 the name compared with the search's field name.
    MString DisplayName(const Candidate& c, bool forMatchReport) const {
        switch (c.kind) {
        // Code -1, the sort text, has no place in the table and gets an empty name.
        case Kind::Code: return c.code >= 0 ? MString(static_cast<int>(theSearchFieldTable[c.code])) : MString();
        case Kind::Category:
        case Kind::NoCategory: return MString(static_cast<int>(IDS_FIELD_CATEGORY));
        case Kind::Phone: return MString(static_cast<int>(IDS_PREFIX_PHONE)) + TypeName(c);
        case Kind::Extension:
            // A reported extension match carries the group name for all telephones, while the
            // comparison in Selected needs the full name with prefix, type and suffix to tell an
            // extension from its number.
            if (forMatchReport) return MString(static_cast<int>(IDS_SEARCH_ALL_PHONES));
            return MString(static_cast<int>(IDS_PREFIX_PHONE)) + TypeName(c) +
                   MString(static_cast<int>(IDS_SUFFIX_EXT));
        case Kind::UserField: return MString(static_cast<int>(IDS_PREFIX_FIELD)) + TypeName(c);
        }
        return MString();
    }

    // For codes above 32 only the named telephone number, extension or user field counts.
    bool Selected(const Candidate& c) const {
        if (m_code <= 32 || c.kind == Kind::Code) return true;
        // The search's field name must hold the whole display name, prefix included; only letter
        // case is ignored. A candidate turned down here has already used up its number.
        return SameNameNoCase(DisplayName(c, false), m_fieldName);
    }

    // The text examined for a candidate, as the guarded getters show it, where it lies (or in
    // `scratch` when it is made for the call); null when the candidate is not examined at all.
    // A search looks at every candidate of every record and copies none of them.
    const MString* TextOf(const Candidate& c, ARecordLookup* database, MString& scratch) {
        switch (c.kind) {
        case Kind::Code:
            // The sort text is made by the database, so without one this candidate is skipped. The
            // returned pointer refers to `scratch`, which the next such call overwrites.
            if (c.code == -1) {
                if (!database) return nullptr;
                scratch = database->GetSortText(m_r);
                return &scratch;
            } else {
                const MString* member = Member(c.code);
                if (!member) return nullptr;
                // A hidden field is examined as empty text instead of being skipped, so its
                // content neither matches nor reaches the caller, while a negated search can still
                // stop at it.
                return m_r.Visible(FieldOfCode(c.code).right) ? member : &theEmptyString;
            }
        case Kind::NoCategory: return &theEmptyString;
        case Kind::Category: {
            if (!m_r.Visible(kRightCategory)) return &theEmptyString;
            const auto* name = static_cast<const MString*>(m_r.m_categories.GetAt(c.index));
            return name ? name : &theEmptyString;
        }
        case Kind::Phone: {
            if (!m_r.Visible(kRightPhoneNumbers)) return &theEmptyString;
            // A type without a stored entry reads as empty text and is examined, so a negated
            // search can stop at it and Replace can then create the entry.
            int i = m_r.m_phones.FindByName(TypeName(c).GetText());
            return i >= 0 ? &m_r.m_phones.GetAt(i)->m_number : &theEmptyString;
        }
        case Kind::Extension: {
            // Unlike a number, a hidden, absent or empty extension is not examined at all, so a
            // negated search does not stop at every telephone that lacks one.
            if (!m_r.Visible(kRightPhoneNumbers)) return nullptr;
            int i = m_r.m_phones.FindByName(TypeName(c).GetText());
            if (i < 0 || m_r.m_phones.GetAt(i)->m_extension.IsEmpty()) return nullptr;
            return &m_r.m_phones.GetAt(i)->m_extension;
        }
        case Kind::UserField: {
            if (!m_r.Visible(kRightUserFields)) return &theEmptyString;
            int i = m_r.m_fields.FindByName(TypeName(c).GetText());
            return i >= 0 ? &m_r.m_fields.GetAt(i)->m_value : &theEmptyString;
        }
        }
        return nullptr;
    }

    // Gives direct write access past the rights, so callers check the field's right themselves.
    // Codes 10, 22 and 28 are the addresses in slots 0, 1 and 2, while the descriptions, codes 21
    // and 27, use slots 0 and 1. Null marks a code without a member.
    MString* Member(int code) {
        switch (code) {
        case 1: return &m_r.m_salutation;
        case 2: return &m_r.m_suffix;
        case 5: return &m_r.m_firstName;
        case 6: return &m_r.m_middleName;
        case 7: return &m_r.m_lastName;
        case 8: return &m_r.m_company;
        case 9: return &m_r.m_title;
        case 10: return &m_r.m_address[0];
        case 11: return &m_r.m_city[0];
        case 12: return &m_r.m_state[0];
        case 13: return &m_r.m_zip[0];
        case 14: return &m_r.m_country[0];
        case 19: return &m_r.m_firstNote;
        case 20: return &m_r.m_secondNote;
        case 21: return &m_r.m_description[0];
        case 22: return &m_r.m_address[1];
        case 23: return &m_r.m_city[1];
        case 24: return &m_r.m_state[1];
        case 25: return &m_r.m_zip[1];
        case 26: return &m_r.m_country[1];
        case 27: return &m_r.m_description[1];
        case 28: return &m_r.m_address[2];
        case 29: return &m_r.m_city[2];
        case 30: return &m_r.m_state[2];
        case 31: return &m_r.m_zip[2];
        case 32: return &m_r.m_country[2];
        default: return nullptr;
        }
    }

    // The new value of a text: the replacement, or the match at `position` replaced.
    static bool NewValue(const MString& old, const AFindSpec& spec, const char* replacement,
                         int position, bool whole, MString& out) {
        // A whole replacement ignores both the old text and the position and cannot fail, even
        // when the replacement is empty.
        if (whole) {
            out = replacement;
            return true;
        }
        // Works on a copy, so a failed replacement leaves the old text alone. Replacing "Street"
        // at position 5 of "Main Street" with "Road" gives "Main Road".
        out = old;
        return out.ReplaceAt(spec.m_findText.GetText(), replacement, position) != 0;
    }

    // Whether Replace may change the candidate at all: a field the user may only read, or one
    // that is not stored (the sort text), keeps its value.
    bool Changeable(const Candidate& c) {
        // Mirrors the right checks in Replace, and the two must stay in step. A true result only
        // means that the change is permitted; Replace can still return false, for instance when
        // the match is no longer at the position.
        switch (c.kind) {
        case Kind::Code: return Member(c.code) && FieldOfCode(c.code).setter != Setter::None &&
                                m_r.Changeable(FieldOfCode(c.code).right);
        case Kind::NoCategory:
        case Kind::Category: return m_r.Changeable(kRightCategory);
        case Kind::Phone:
        case Kind::Extension: return m_r.Changeable(kRightPhoneNumbers);
        case Kind::UserField: return m_r.Changeable(kRightUserFields);
        }
        return false;
    }

    // Each case checks the right first, builds the new text apart from the record and stores it
    // last, so a false return for a missing right or match leaves the record untouched.
    bool Replace(const Candidate& c, const AFindSpec& spec, const char* replacement, int position,
                 bool whole) {
        MString value;
        switch (c.kind) {
        case Kind::Code: {
            MString* member = Member(c.code);
            CodeField f = FieldOfCode(c.code);
            if (!member || !m_r.Changeable(f.right)) return false;
            if (!NewValue(*member, spec, replacement, position, whole, value)) return false;
            // The limit and the trimming are applied to the finished text, because a replacement
            // can make it longer than the field allows.
            switch (f.setter) {
            case Setter::Cut: RecordText::SetCut(*member, value.GetText(), f.limit); break;
            case Setter::Trim: RecordText::SetTrimmed(*member, value.GetText()); break;
            case Setter::CutTrim: RecordText::SetCutTrimmed(*member, value.GetText(), f.limit); break;
            case Setter::None: return false;
            }
            return true;
        }
        case Kind::NoCategory:
            if (!m_r.Changeable(kRightCategory)) return false;
            // There is no old text here, so `position` and `whole` play no part: the replacement
            // becomes the category. An empty one adds nothing and gives false.
            return AddCategoryChecked(replacement);
        case Kind::Category: {
            if (!m_r.Changeable(kRightCategory)) return false;
            const auto* old = static_cast<const MString*>(m_r.m_categories.GetAt(c.index));
            // The new name must be complete before the removal below, since `old` points at the
            // entry that is about to go.
            if (!old || !NewValue(*old, spec, replacement, position, whole, value)) return false;
            // Taken out and added again, so the list stays sorted, cut and free of duplicates.
            m_r.m_categories.RemoveAt(c.index);
            // The result is ignored on purpose of the return value below: the old name is gone
            // either way. Changing "Friend" to "Customer" where "Customer" already exists leaves
            // one entry, and an empty name just deletes the old one.
            AddCategoryChecked(value.GetText());
            return true;
        }
        case Kind::Phone:
        case Kind::Extension: {
            if (!m_r.Changeable(kRightPhoneNumbers)) return false;
            bool ext = c.kind == Kind::Extension;
            const MString& name = TypeName(c);
            int i = m_r.m_phones.FindByName(name.GetText());
            // With no entry for this type, the replacement is used as it stands and `position` is
            // ignored. The new entry gets either a number or an extension, and the other stays
            // empty.
            if (i < 0) {
                APhoneRecord entry(-1, name.GetText(), 0, 0, 0, ext ? "" : replacement,
                                   ext ? replacement : "");
                return m_r.m_phones.AddOrReplace(entry) >= 0;
            }
            // The change is made on a copy of the entry, so that its other parts are kept and
            // nothing is stored if NewValue fails.
            APhoneRecord entry(*m_r.m_phones.GetAt(i));
            MString& target = ext ? entry.m_extension : entry.m_number;
            // An empty extension holds no match to replace; only a whole replacement may fill it.
            if (!whole && ext && target.IsEmpty()) return false;
            if (!NewValue(target, spec, replacement, position, whole, value)) return false;
            target = value;
            StorePhone(i, entry);
            return true;
        }
        case Kind::UserField: {
            if (!m_r.Changeable(kRightUserFields)) return false;
            const MString& name = TypeName(c);
            int i = m_r.m_fields.FindByName(name.GetText());
            // As with telephones, a missing user field is created with the replacement as its
            // entire value.
            if (i < 0) {
                AFieldRecord entry(-1, name.GetText(), 0, replacement);
                return m_r.m_fields.AddOrReplace(entry) >= 0;
            }
            AFieldRecord entry(*m_r.m_fields.GetAt(i));
            if (!whole && entry.m_value.IsEmpty()) return false;
            if (!NewValue(entry.m_value, spec, replacement, position, whole, value)) return false;
            entry.m_value = value;
            // A user field emptied by the replacement is removed instead of being stored without a
            // value.
            if (entry.m_value.IsEmpty())
                m_r.m_fields.GetArray().RemoveAt(i);
            else
                m_r.m_fields.SetAt(i, entry);
            return true;
        }
        }
        return false;
    }

private:
    bool AddCategoryChecked(const char* name) {
        // Null and empty names are refused before the text is cut.
        if (!name || !*name) return false;
        int before = m_r.m_categories.GetSize();
        // Cut before the lookup, so the name is compared in the form in which it would be stored.
        // Two long names that differ only beyond kCategoryLimit become one category.
        MString cut(RecordText::CutChars(name, MRecord::kCategoryLimit));
        m_r.m_categories.FindOrAddString(cut.GetText(), false);
        // A list that has not grown means that nothing was added, as when the name was already
        // present.
        return m_r.m_categories.GetSize() != before;
    }

    // Stores a changed entry in place; an entry left without number and extension goes.
    void StorePhone(int i, const APhoneRecord& entry) {
        // Clearing the number keeps the entry as long as an extension remains, and the other way
        // round. After a removal `i` no longer refers to this entry.
        if (entry.m_number.IsEmpty() && entry.m_extension.IsEmpty())
            m_r.m_phones.GetArray().RemoveAt(i);
        else
            m_r.m_phones.SetAt(i, entry);
    }

    MRecord& m_r;
    // The code that drives the walk, which may be a group; a candidate's own code is in
    // Candidate::code.
    int32_t m_code;
    const MString& m_fieldName;
};

// Stops at the first hit and fills the outputs only then; each output pointer may be null.
// `runningPos` works both ways: it says which candidate to begin with and receives the number of
// the hit. With 5 there and `start` 8, candidate 5 is searched from 8 and candidate 6 from 0.
// Without it the whole record is searched.
bool MRecord::FindText(ARecordLookup* database, const AFindSpec& spec, bool negate, int start,
                       MString* foundText, int* foundPos, MString* fieldName, int* runningPos) {
    bool matchCase = (spec.m_flags & AFindSpec::kMatchCase) != 0;
    bool wholeWord = (spec.m_flags & AFindSpec::kWholeWord) != 0;
    bool beginsWith = (spec.m_flags & AFindSpec::kBeginsWith) != 0;
    MRecordCandidates walker(*this, spec.m_fieldCode, spec.m_fieldName);
    bool found = false;
    MString scratch;
    walker.Walk([&](const Candidate& c, int counter) {
        // Skipped candidates are still counted by Walk, which keeps the numbers the same from call
        // to call.
        if (runningPos && counter < *runningPos) return false;
        if (!walker.Selected(c)) return false;
        const MString* text = walker.TextOf(c, database, scratch);
        if (!text) return false;
        // Categories are compared without regard to case even when the spec asks for matching
        // case.
        bool caseForThis = matchCase && c.kind != Kind::Category && c.kind != Kind::NoCategory;
        int at = text->Search(spec.m_findText.GetText(), start, caseForThis, wholeWord, beginsWith);
        // `start` belongs to the first text that is actually searched; the ones after it are
        // searched from their beginning.
        start = 0;
        // A hit is a found text in a plain search and a missing one in a negated search. With
        // `negate` set, a match at 3 is passed over and a result of -1 counts as the hit.
        if ((at >= 0) == negate) return false;
        // Copied out because `text` points into the record or at `scratch`, which does not outlive
        // this call.
        if (foundText) *foundText = *text;
        if (foundPos) *foundPos = negate ? -1 : at;
        if (fieldName) *fieldName = walker.DisplayName(c, true);
        if (runningPos) *runningPos = counter;
        found = true;
        return true;
    });
    return found;
}

// `spec` must carry the field code under which `runningPos` was obtained. A position past the last
// candidate gives false.
bool MRecord::CanReplaceIn(const AFindSpec& spec, int runningPos) {
    MRecordCandidates walker(*this, spec.m_fieldCode, spec.m_fieldName);
    bool changeable = false;
    walker.Walk([&](const Candidate& c, int counter) {
        if (counter < runningPos) return false;
        if (walker.Selected(c)) changeable = walker.Changeable(c);
        // Ends the walk at the requested candidate whether or not it is selected, so the answer
        // never comes from a later one.
        return true;
    });
    return changeable;
}

// The walk follows `fieldCode`, not the code in `spec`, and `runningPos` must have been counted
// under that same code: the first name is number 4 under code 0 but number 0 under code 3. Returns
// whether Replace reported a change.
bool MRecord::ReplaceText(const AFindSpec& spec, const char* replacement, int position,
                          int32_t fieldCode, int runningPos, uint16_t options) {
    // A hit of a negated search has no match position, so the whole text is replaced instead of a
    // part of it.
    bool whole = (options & AFindSpec::kNegate) != 0;
    // Null is treated as empty text, which deletes the match.
    if (!replacement) replacement = "";
    MRecordCandidates walker(*this, fieldCode, spec.m_fieldName);
    bool changed = false;
    walker.Walk([&](const Candidate& c, int counter) {
        if (counter < runningPos) return false;
        // Only this one candidate is changed. The walk has to stop right after it, because Replace
        // may have altered the list being walked.
        if (walker.Selected(c)) changed = walker.Replace(c, spec, replacement, position, whole);
        return true;
    });
    return changed;
}
