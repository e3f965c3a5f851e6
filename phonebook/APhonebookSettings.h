#pragma once
// Settings of the phone book windows: the product section and the open database's section of
// the program INI file.
#include <cstdint>

#include "foundation/MString.h"

class MStringArray;

// The product section's name ("ORLO Telvan").
MString ListProductSection();

// Values of the open database's section (theDatabaseSection).
int32_t GetDatabaseInt(const char* key, int32_t defaultValue);
void SetDatabaseInt(const char* key, int32_t value);
bool GetDatabaseBool(const char* key, bool defaultValue);
void SetDatabaseBool(const char* key, bool value);
MString GetDatabaseString(const char* key, const char* defaultText = "");
void SetDatabaseString(const char* key, const char* text);

// A text of any section of the program INI file (the default when the key is missing).
MString GetSectionString(const char* section, const char* key, const char* defaultText = "");

// The section that holds the chosen categories of the categories list.
MString CategoryListSection();

// Follows a category that was renamed, merged into another or deleted (newName null) in a
// list of chosen category names: each entry of the old name (letter case aside, as the
// category table compares names) takes the new name, or goes; a name that then stands twice
// stays where it stood first. True when the list changed.
bool FollowCategoryChange(MStringArray& names, const char* oldName, const char* newName);

inline constexpr char kListViewType[] = "ListViewType";
inline constexpr char kListViewIndex[] = "ListViewIndex";
inline constexpr char kListViewAscending[] = "ListViewAscending";
inline constexpr char kCategoryIndex[] = "CategoryIndex";
inline constexpr char kListViewChar[] = "ListViewChar";
inline constexpr char kListViewResult[] = "ListViewResult";
inline constexpr char kListDateFrom[] = "ListDateFrom";
inline constexpr char kListDateThru[] = "ListDateThru";
