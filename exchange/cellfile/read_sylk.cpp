// Symbolic Link files: one record per line, fields separated by ';' (";;" inside a field is
// one ';'). "ID" opens the file, "C" records carry cells ("Y" row, "X" column, both 1-based,
// a missing one kept from the cell before; "K" the value, text in double quotes), "F"
// records may move the position as well, "E" ends the file.
//
// Dates are numbers (days since 1900 as the spreadsheet programs count them) in a date
// format: "P;P" records list the number formats in order, and an "F" record gives a cell
// ("Y"/"X"), a column ("C") or a row ("R") its format by number ("P"). A number in a date or
// time format is read as the Excel import reads one: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or
// "HH:MM:SS". Inside a text, ESC ":" (with or without a blank between) is a line break.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/cellfile/CellFormat.h"
#include "platform/WholeFile.h"

namespace cellfile {
namespace {

// The most number formats and cell formats kept: a file naming more is read without them.
constexpr int32_t kMaxSylkFormats = 65536;
constexpr size_t kMaxSylkCellFormats = 1u << 20;

std::vector<std::string> SplitRecord(std::string_view line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ';') {
            if (i + 1 < line.size() && line[i + 1] == ';') {
                fields.back() += ';';
                ++i;
                continue;
            }
            fields.emplace_back();
            continue;
        }
        fields.back() += line[i];
    }
    return fields;
}

// A 1-based coordinate; 0 when it is not a number in range.
int32_t Coordinate(std::string_view v, int32_t limit) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > limit) return 0;
    return n;
}

// A 0-based number format's index; -1 when it is not a number in range.
int32_t SylkFormatIndex(std::string_view v) {
    int32_t n = -1;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < 0 || n >= kMaxSylkFormats) return -1;
    return n;
}

// What a number format shows of a date: nothing, the day, the time of day, or both.
enum class ASylkDateKind { kNone, kDate, kTime, kDateTime };

// A number format's kind, by its letters outside quoted parts, escapes and brackets.
ASylkDateKind SylkDateKindOf(std::string_view format) {
    bool day = false, time = false, month = false;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '"') {
            size_t end = format.find('"', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '[') {
            size_t end = format.find(']', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        switch (c) {
        case 'y': case 'Y': case 'd': case 'D': day = true; break;
        case 'm': case 'M': month = true; break;
        case 'h': case 'H': case 's': case 'S': time = true; break;
        case '0': case '#': case '?': return ASylkDateKind::kNone;
        default: break;
        }
    }
    // "m" alone is a month; beside hours or seconds it is minutes.
    day = day || (month && !time);
    if (day && time) return ASylkDateKind::kDateTime;
    if (day) return ASylkDateKind::kDate;
    return time ? ASylkDateKind::kTime : ASylkDateKind::kNone;
}

// A day number of the 1900 date system as the spreadsheet programs count it (1 is 1900-01-01,
// and they count a 29 February 1900 that never was) in the kind's form; "" when out of range.
std::string SylkDateText(double serial, ASylkDateKind kind) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
    long days = static_cast<long>(std::floor(serial));
    long seconds = std::lround((serial - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    char text[32];
    std::string date;
    if (kind != ASylkDateKind::kTime) {
        if (days < 1) return {};
        int year, month, day;
        if (days == 60) {
            year = 1900, month = 2, day = 29;
        } else {
            // Days from 1970-01-01 of the civil calendar, then back to year, month and day.
            long z = days - (days > 60 ? 25569 : 25568) + 719468;
            const long era = (z >= 0 ? z : z - 146096) / 146097;
            const long doe = z - era * 146097;
            const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
            const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
            const long mp = (5 * doy + 2) / 153;
            day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
            month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
            year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
        }
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        date = text;
    }
    if (kind == ASylkDateKind::kDate) return date;
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return date.empty() ? std::string(text) : date + " " + text;
}

// A text value's characters: ESC ":" is a line break; other escapes stay as they are.
std::string SylkText(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\x1B') {
            size_t colon = i + 1;
            if (colon < v.size() && v[colon] == ' ') ++colon;
            if (colon < v.size() && v[colon] == ':') {
                out += "\r\n";
                i = colon;
                continue;
            }
        }
        out += v[i];
        if (v[i] == '"' && i + 1 < v.size() && v[i + 1] == '"') ++i;
    }
    return out;
}

std::string CellValue(std::string_view v, ASylkDateKind kind) {
    if (!v.empty() && v.front() == '"') {
        v.remove_prefix(1);
        if (!v.empty() && v.back() == '"') v.remove_suffix(1);
        return TextCell(SylkText(v));
    }
    if (kind != ASylkDateKind::kNone) {
        double serial = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), serial);
        if (ec == std::errc() && end == v.data() + v.size()) {
            std::string date = SylkDateText(serial, kind);
            if (!date.empty()) return date;
        }
    }
    return TextCell(v);
}

class ASylkReader : public AGridReader {
public:
    bool Open(const std::string& path) override {
        std::string bytes;
        if (ReadWholeFile(path, bytes) != MReadResult::kRead) return false;
        std::string_view text(bytes);
        int32_t row = 0, column = 0;  // 1-based; 0 = none yet
        bool first = true;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            std::vector<std::string> fields = SplitRecord(line);
            const std::string& kind = fields[0];
            if (first) {
                if (kind != "ID") return false;
                first = false;
                continue;
            }
            if (kind == "E") break;
            if (kind == "P") {
                // Number formats are counted in order; fonts ("P;F", "P;E") are not formats.
                if (fields.size() > 1 && !fields[1].empty() && fields[1][0] == 'P') {
                    if (m_formats.size() < static_cast<size_t>(kMaxSylkFormats))
                        m_formats.push_back(SylkDateKindOf(std::string_view(fields[1]).substr(1)));
                }
                continue;
            }
            if (kind != "C" && kind != "F") continue;
            const std::string* value = nullptr;
            int32_t format = -1, formatColumn = 0, formatRow = 0;
            for (size_t i = 1; i < fields.size(); ++i) {
                const std::string& f = fields[i];
                if (f.empty()) continue;
                std::string_view rest = std::string_view(f).substr(1);
                switch (f[0]) {
                case 'Y':
                    row = Coordinate(rest, kMaxRows);
                    if (row == 0) return false;
                    break;
                case 'X':
                    column = Coordinate(rest, kMaxColumns);
                    if (column == 0) return false;
                    break;
                case 'K':
                    if (kind == "C") value = &f;
                    break;
                case 'P':
                    if (kind == "F") format = SylkFormatIndex(rest);
                    break;
                case 'C':
                    if (kind == "F") formatColumn = Coordinate(rest, kMaxColumns);
                    break;
                case 'R':
                    if (kind == "F") formatRow = Coordinate(rest, kMaxRows);
                    break;
                default: break;
                }
            }
            if (kind == "F" && format >= 0) {
                const ASylkDateKind dateKind = FormatKind(format);
                // A format of a whole column or row, else of the cell the record stands on.
                if (formatColumn) m_columnKinds[formatColumn] = dateKind;
                else if (formatRow) m_rowKinds[formatRow] = dateKind;
                else if (row && column && m_cellKinds.size() < kMaxSylkCellFormats) m_cellKinds[{row, column}] = dateKind;
            }
            if (value) {
                if (row == 0 || column == 0) return false;
                if (!m_grid.Set(row - 1, column - 1, CellValue(std::string_view(*value).substr(1), KindAt(row, column))))
                    return false;
            }
        }
        return !first;
    }

private:
    ASylkDateKind FormatKind(int32_t format) const {
        return format >= 0 && static_cast<size_t>(format) < m_formats.size() ? m_formats[static_cast<size_t>(format)]
                                                                              : ASylkDateKind::kNone;
    }
    ASylkDateKind KindAt(int32_t row, int32_t column) const {
        if (auto cell = m_cellKinds.find({row, column}); cell != m_cellKinds.end()) return cell->second;
        if (auto r = m_rowKinds.find(row); r != m_rowKinds.end()) return r->second;
        if (auto c = m_columnKinds.find(column); c != m_columnKinds.end()) return c->second;
        return ASylkDateKind::kNone;
    }

    std::vector<ASylkDateKind> m_formats;
    std::map<std::pair<int32_t, int32_t>, ASylkDateKind> m_cellKinds;
    std::map<int32_t, ASylkDateKind> m_rowKinds;
    std::map<int32_t, ASylkDateKind> m_columnKinds;
};

}  // namespace

AProbe ProbeSylk(std::string_view head, std::string_view extension) {
    if (head.starts_with("ID;")) return AProbe::kYes;
    return extension == ".slk" ? AProbe::kMaybe : AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeSylkReader() { return std::make_unique<ASylkReader>(); }

}  // namespace cellfile
