#pragma once
// One source record into one new contact: each column's text goes to the database field its
// column is attached to (the field-name list holds the import field names, then "Phone: " and
// "Field: " names of the database's types); a column attached to nothing goes to the first
// note when `undefinedToNotes` is set and is dropped otherwise.
#include <cstdint>
#include <string>
#include <vector>

class ADatabase;
class MStringArray;

inline constexpr uint16_t kImportColumnUnattached = 0xFFFF;

// 1 when the record was added (its id, as a whole number, in *newId) and also when every
// column was empty (nothing added, *newId 0); 0 when the database refused it.
int ImportRecord(long* newId, const std::vector<uint16_t>& codes, const std::vector<std::string>& columns,
                 const MStringArray& names, ADatabase& database, bool undefinedToNotes);
