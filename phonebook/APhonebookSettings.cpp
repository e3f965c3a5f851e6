/*
 * Reads and writes typed values in the INI section named by theDatabaseSection, looked up at each
 * call, so a change of that name redirects later calls. Separately, it keeps a list of chosen
 * category names in step with the categories, working on the array alone and leaving the storing
 * to the caller.
 */
#include "phonebook/APhonebookSettings.h"

#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

MString ListProductSection() { return MString(IDS_PRODUCT_NAME); }

int32_t GetDatabaseInt(const char* key, int32_t defaultValue) {
    return theIniFile.GetInt(theDatabaseSection.GetText(), key, defaultValue);
}

void SetDatabaseInt(const char* key, int32_t value) {
    theIniFile.WriteInt(theDatabaseSection.GetText(), key, value);
}

bool GetDatabaseBool(const char* key, bool defaultValue) {
    return theIniFile.GetBool(theDatabaseSection.GetText(), key, defaultValue);
}

void SetDatabaseBool(const char* key, bool value) {
    theIniFile.WriteBool(theDatabaseSection.GetText(), key, value);
}

MString GetDatabaseString(const char* key, const char* defaultText) {
    return GetSectionString(theDatabaseSection.GetText(), key, defaultText);
}

MString GetSectionString(const char* section, const char* key, const char* defaultText) {
    // The string comes with a reference to give back, so it is copied before Release; a null
    // answer yields the default text.
    MString* value = theIniFile.GetString(section, key, defaultText);
    MString result = value ? *value : MString(defaultText);
    if (value) value->Release();
    return result;
}

void SetDatabaseString(const char* key, const char* text) {
    theIniFile.WriteString(theDatabaseSection.GetText(), key, text);
}

MString CategoryListSection() { return theDatabaseSection + "-Categories"; }

// With {Work, Home, Office}, renaming Office to Work first gives {Work, Home, Work}, and the
// second pass drops the later Work.
bool FollowCategoryChange(MStringArray& names, const char* oldName, const char* newName) {
    if (!oldName || !*oldName) return false;
    auto same = [](const MString* a, const char* b) { return a && Utf8CompareNoCase(a->View(), b) == 0; };
    bool changed = false;
    // Runs from the end, so a removal shifts only entries already looked at.
    for (int i = names.GetSize() - 1; i >= 0; --i) {
        if (!same(names.GetStringAt(i), oldName)) continue;
        if (newName) {
            MString* renamed = new MString(newName);
            names.SetAt(i, renamed);
            renamed->Release();
        } else {
            names.RemoveAt(i);
        }
        changed = true;
    }
    // Without a match the list stays untouched, even if the new name already stands in it twice.
    if (!changed || !newName) return changed;
    // A merge: the names of the kept category after its first place go.
    bool seen = false;
    // `i` stays put after a removal, because the next entry has moved into its place.
    for (int i = 0; i < names.GetSize();) {
        if (!same(names.GetStringAt(i), newName)) {
            ++i;
        } else if (!seen) {
            seen = true;
            ++i;
        } else {
            names.RemoveAt(i);
        }
    }
    return true;
}
