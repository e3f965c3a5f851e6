#pragma once
// The shipped sample backup ("orlotvn.tvb") is made at build time from a readable list of
// invented contacts: one block of "Name = value" lines a record, blocks separated by blank
// lines, "#" lines are comments. Names are the record's field names for import and scripting
// ("Phone: TYPE", "Phone: TYPE Ext", "Field: TYPE" included); "\n" in a value starts a new
// line; "Last Call Date" and "Next Call Date" are written YYYY-MM-DD with an optional HH:MM.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MRecord;

// The records of the list, in order; false with `error` (line number and reason) when a line
// is neither a comment, blank, nor "Name = value" with a name the record knows.
bool ReadSampleContacts(std::string_view text, std::vector<std::unique_ptr<MRecord>>& records, std::string* error);

// A backup file's bytes holding the records. Each record is numbered from 1 as a database
// numbers its records: a backup's reader takes a record without an id for damage.
std::string WriteSampleBackup(std::vector<std::unique_ptr<MRecord>>& records);
