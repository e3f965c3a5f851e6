#include "exchange/AImportRecord.h"

#include <cmath>

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

namespace {

std::string TrimBlanks(const std::string& v) {
    size_t b = v.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = v.find_last_not_of(' ');
    return v.substr(b, e - b + 1);
}

}  // namespace

int ImportRecord(long* newId, const std::vector<uint16_t>& codes, const std::vector<std::string>& columns,
                 const MStringArray& names, ADatabase& database, bool undefinedToNotes) {
    if (newId) *newId = 0;
    MRecord record;
    bool allEmpty = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string t = TrimBlanks(columns[i]);
        if (t.empty()) continue;
        allEmpty = false;
        uint16_t code = i < codes.size() ? codes[i] : kImportColumnUnattached;
        const MString* entry = nullptr;
        if (code != kImportColumnUnattached && code < names.GetSize())
            entry = static_cast<const MString*>(names.GetAt(code));
        if (entry && entry->GetLength() > 0) {
            // A name that matches nothing lands in the first note, like an unattached column.
            record.SetFieldByName(entry->GetText(), t.c_str(), true);
            continue;
        }
        if (undefinedToNotes) {
            std::string note = std::string(record.GetFirstNote()) + t + "\r\n";
            MRecordIgnoreRights ignore(record);
            record.SetFirstNote(note.c_str());
        }
    }
    if (allEmpty) return 1;
    if (!database.AddRecord(record)) return 0;
    if (newId) *newId = static_cast<long>(std::floor(record.GetId()));
    return 1;
}
