/*
 * Turns a readable contact list into records and records into the bytes of a backup. Reading goes
 * line by line: field lines fill one current record, and a blank line or the end of the text hands
 * it to the caller's vector. The first bad line stops the reading, and records completed before it
 * stay in that vector. Writing then numbers the records and passes them to the archive writer in
 * the same order.
 */
#include "shell/ASampleContacts.h"

#include <cstdio>

#include "database/ABackupArchive.h"
#include "database/MRecord.h"

namespace {

// Carriage returns count as blanks here, so text with CR LF line ends reads the same as text with
// LF alone.
std::string Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

// Only a backslash followed by "n" is replaced; any other backslash stays in the value as written.
std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// "YYYY-MM-DD[ HH:MM]" as the record's date ("M/D/Y") and time ("H:M") texts; false when the
// text is not such a date.
bool SplitDate(const std::string& value, std::string& date, std::string& time) {
    int y = 0, m = 0, d = 0, hh = -1, mm = -1;
    // The count of converted numbers tells the forms apart: 3 is a date alone, 5 a date with time,
    // and 4, an hour without minutes, is refused. "2024-03-05 09:07" becomes "3/5/2024" and "9:7",
    // without leading zeros.
    int n = std::sscanf(value.c_str(), "%4d-%2d-%2d %2d:%2d", &y, &m, &d, &hh, &mm);
    if (n != 3 && n != 5) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    date = std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
    time = n == 5 ? std::to_string(hh) + ":" + std::to_string(mm) : "";
    return true;
}

}  // namespace

bool ReadSampleContacts(std::string_view text, std::vector<std::unique_ptr<MRecord>>& records, std::string* error) {
    std::unique_ptr<MRecord> current;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    auto finish = [&] {
        // The move leaves `current` null, so several blank lines in a row add no empty records.
        if (current) records.push_back(std::move(current));
    };
    size_t pos = 0;
    // With "<=", text that ends in a newline gets one more, empty line, which closes the last
    // record; empty text gives no records and succeeds.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        // A comment line does not close the record, so it may stand between the fields of one
        // contact.
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty()) {
            finish();
            if (end == text.size()) break;
            continue;
        }
        // The first " = " divides the line, so a value may itself contain " = ".
        size_t eq = line.find(" = ");
        std::string name, value;
        if (eq != std::string::npos) {
            name = Trim(line.substr(0, eq));
            value = Unescape(Trim(line.substr(eq + 3)));
        } else if (!line.empty() && line.back() == '=') {
            // Trimming has already taken the blank after "Name = ", so a field with an empty value
            // arrives here ending in "=".
            name = Trim(line.substr(0, line.size() - 1));
        } else {
            return fail("\"Name = value\" expected");
        }
        if (!current) current = std::make_unique<MRecord>();
        if (name == "Last Call Date" || name == "Next Call Date") {
            std::string date, time;
            if (!SplitDate(value, date, time)) return fail("date YYYY-MM-DD[ HH:MM] expected");
            bool last = name == "Last Call Date";
            current->SetFieldByName(last ? "Last Call Date" : "Next Call Date", date.c_str(), false);
            // A date without a time leaves the record's time field untouched.
            if (!time.empty()) current->SetFieldByName(last ? "Last Call Time" : "Next Call Time", time.c_str(), false);
            continue;
        }
        if (!current->SetFieldByName(name.c_str(), value.c_str(), false)) return fail("unknown field name \"" + name + "\"");
        if (end == text.size()) break;
    }
    finish();
    return true;
}

std::string WriteSampleBackup(std::vector<std::unique_ptr<MRecord>>& records) {
    ABackupArchiveWriter writer;
    double id = 0.0;
    for (auto& record : records) {
        // The id is set before the record is added, and it replaces whatever id the caller's
        // record had.
        record->SetId(++id);
        writer.Add(*record);
    }
    return writer.GetBytes();
}
