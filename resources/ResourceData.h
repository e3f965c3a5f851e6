#pragma once
// The compiled-in string table: numeric id -> UTF-8 text, sorted by id.

namespace orlotvn_resources {

struct StringEntry {
    long id;
    const char* text;
};

extern const StringEntry kStrings[];
extern const unsigned kStringCount;

}  // namespace orlotvn_resources

// The text of string-table entry `id`, or nullptr when the table has no such entry.
const char* FindResourceString(long id);
