#pragma once
// The compiled-in resources: the string table (numeric id -> UTF-8 text, sorted by id) and the
// dialog layouts (sorted by id), both made by the resource compiler from resources/*.rc.

namespace orlotvn_resources {

struct StringEntry {
    long id;
    const char* text;
};

extern const StringEntry kStrings[];
extern const unsigned kStringCount;

// One control of a dialog layout; position and size are in dialog units.
struct DialogItemEntry {
    long id;
    const char* className;
    unsigned long style;
    const char* text;
    short x, y, cx, cy;
};

struct DialogEntry {
    long id;
    const char* name;  // the layout's name in the scripts
    unsigned long style;
    short x, y, cx, cy;
    const char* menu;
    const char* className;
    const char* caption;
    int pointSize;  // 0: no font given
    const char* faceName;
    const DialogItemEntry* items;
    unsigned itemCount;
};

extern const DialogEntry kDialogs[];
extern const unsigned kDialogCount;

}  // namespace orlotvn_resources

// The text of string-table entry `id`, or nullptr when the table has no such entry.
const char* FindResourceString(long id);

// The dialog layout with that id or that name, or nullptr when there is none.
const orlotvn_resources::DialogEntry* FindResourceDialog(long id);
const orlotvn_resources::DialogEntry* FindResourceDialog(const char* name);
