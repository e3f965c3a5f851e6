// Symbolic Link files: one record per line, fields separated by ';' (";;" inside a field is
// one ';'). "ID" opens the file, "C" records carry cells ("Y" row, "X" column, both 1-based,
// a missing one kept from the cell before; "K" the value, text in double quotes), "F"
// records may move the position as well, "E" ends the file.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/cellfile/CellFormat.h"

namespace cellfile {
namespace {

constexpr size_t kMaxSylkBytes = 256u << 20;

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

std::string CellValue(std::string_view v) {
    if (!v.empty() && v.front() == '"') {
        v.remove_prefix(1);
        if (!v.empty() && v.back() == '"') v.remove_suffix(1);
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            out += v[i];
            if (v[i] == '"' && i + 1 < v.size() && v[i + 1] == '"') ++i;
        }
        return TextCell(out);
    }
    return TextCell(v);
}

class ASylkReader : public AGridReader {
public:
    bool Open(const std::string& path) override {
        std::string bytes;
        if (!ReadWholeFile(path, bytes, kMaxSylkBytes)) return false;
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
            if (kind != "C" && kind != "F") continue;
            const std::string* value = nullptr;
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
                default: break;
                }
            }
            if (value) {
                if (row == 0 || column == 0) return false;
                if (!m_grid.Set(row - 1, column - 1, CellValue(std::string_view(*value).substr(1)))) return false;
            }
        }
        return !first;
    }
};

}  // namespace

AProbe ProbeSylk(std::string_view head, std::string_view extension) {
    if (head.starts_with("ID;")) return AProbe::kYes;
    return extension == ".slk" ? AProbe::kMaybe : AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeSylkReader() { return std::make_unique<ASylkReader>(); }

}  // namespace cellfile
