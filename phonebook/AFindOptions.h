#pragma once
// What the Find and Replace dialogs offer: the names of the field list, and the search built
// from the dialogs' choices.
#include <cstdint>
#include <vector>

#include "database/AFindSpec.h"
#include "foundation/MString.h"

class ADatabase;

// The field list: every search field by code, then with a database "Phone: " and ", " Ext" for
// each telephone type and "Field: " for each user-field type. The index of a name is its field
// code.
std::vector<MString> SearchFieldNames(ADatabase* database);

// The choices of a Find or Replace dialog.
struct AFindChoices {
    MString text;
    int32_t fieldCode = 0;
    MString fieldName;
    bool matchCase = false;
    bool wholeWord = false;
    bool beginsWith = false;
    uint16_t scope = AFindSpec::kCurrentList;  // one of the three scope flags
    bool keepSelections = false;
    bool newList = false;
};

// The search of a Find All (findAll) or Find Next: a leading "!" of the text
// negates it.
AFindSpec BuildFindSpec(const AFindChoices& choices, bool findAll);
