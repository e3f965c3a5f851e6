/*
 * Turns the stored field table and the database's own type names into one pick list, and a
 * dialog's choices into a search. The two meet in the field code, which is a position in that
 * list, so the order of the names matters.
 */
#include "phonebook/AFindOptions.h"

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MStringArray.h"
#include "resources/resource_ids.h"

std::vector<MString> SearchFieldNames(ADatabase* database) {
    std::vector<MString> names;
    for (int code = 0; code < kSearchFieldCount; ++code)
        names.emplace_back(static_cast<int>(theSearchFieldTable[code]));
    if (!database) return names;
    MString phone(static_cast<int>(IDS_PREFIX_PHONE)), ext(static_cast<int>(IDS_SUFFIX_EXT));
    MString field(static_cast<int>(IDS_PREFIX_FIELD));
    MStringArray types;
    database->GetPhoneTypeNames(types);
    for (int i = 0; i < types.GetSize(); ++i) {
        const MString* type = types.GetStringAt(i);
        if (!type) continue;
        // Each telephone type takes two places, so with two types the first user field lands at
        // kSearchFieldCount + 4.
        names.push_back(phone + *type);
        names.push_back(phone + *type + ext);
    }
    MStringArray fields;
    database->GetFieldTypeNames(fields);
    for (int i = 0; i < fields.GetSize(); ++i)
        if (const MString* type = fields.GetStringAt(i)) names.push_back(field + *type);
    return names;
}

AFindSpec BuildFindSpec(const AFindChoices& c, bool findAll) {
    AFindSpec spec;
    // A plain assignment that replaces every flag, so it must precede the lines that add to them.
    spec.m_flags = findAll ? AFindSpec::kFindAll : AFindSpec::kFindNext;
    spec.SetFindText(c.text.GetText());
    if (c.matchCase) spec.m_flags |= AFindSpec::kMatchCase;
    if (c.beginsWith) spec.m_flags |= AFindSpec::kBeginsWith;
    if (c.wholeWord) spec.m_flags |= AFindSpec::kWholeWord;
    spec.m_fieldCode = c.fieldCode;
    spec.m_fieldName = c.fieldName;
    // A scope other than these two exact values falls back to the current list.
    if (c.scope == AFindSpec::kSelections || c.scope == AFindSpec::kEntireDatabase)
        spec.m_flags |= c.scope;
    else
        spec.m_flags |= AFindSpec::kCurrentList;
    if (c.keepSelections) spec.m_flags |= AFindSpec::kKeepSelections;
    if (c.newList) spec.m_flags |= AFindSpec::kNewList;
    // AFindWorker::Start resumes only from 0 up, so -1 makes a Find Next begin at the first
    // position.
    spec.m_resumeListPos = -1;
    return spec;
}
