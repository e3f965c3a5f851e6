#include "phonebook/APhonebookSettings.h"

#include "foundation/MIniFile.h"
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
    MString* value = theIniFile.GetString(section, key, defaultText);
    MString result = value ? *value : MString(defaultText);
    if (value) value->Release();
    return result;
}

void SetDatabaseString(const char* key, const char* text) {
    theIniFile.WriteString(theDatabaseSection.GetText(), key, text);
}

MString CategoryListSection() { return theDatabaseSection + "-Categories"; }
