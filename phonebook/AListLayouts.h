#pragma once
// What the List window's label and envelope services need of the layout language: merging a
// layout with a record, reading a stored layout, the built-in label layout. The layout
// language lives above the phone book; the program installs its functions at start. Without
// them nothing can be merged and the services answer as for a failed merge.
class ARecordLookup;
class MRecord;
class MString;

struct AListLayoutFunctions {
    // 1 when the layout filled for the record fits in `size` characters and was stored in
    // `out`, else 0.
    int (*merge)(ARecordLookup* database, MString& out, int size, MRecord& record, const char* layout) = nullptr;
    // The layout kept in an INI section, else `defaultText` (null: none); false when neither.
    bool (*read)(const char* section, MString& out, const char* defaultText) = nullptr;
    void (*defaultLabel)(MString& out) = nullptr;
};

// Installs the functions; the previous ones are answered.
AListLayoutFunctions SetListLayoutFunctions(const AListLayoutFunctions& functions);
const AListLayoutFunctions& GetListLayoutFunctions();
