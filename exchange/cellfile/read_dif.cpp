// Data Interchange Format: a header of sections (TABLE, VECTORS, TUPLES, ..., DATA), each a
// topic line, a "number,value" line and a string line; then the data as pairs of lines: a
// "type,number" line and a string line. Type -1 carries BOT (a new row) or EOD; type 0 a
// number (its string line says V, NA, ERROR, TRUE or FALSE); type 1 a text in quotes.
#include <string>
#include <string_view>

#include "exchange/cellfile/CellFormat.h"

namespace cellfile {
namespace {

// A DIF file is text: anything bigger than this is not one we will read.
constexpr size_t kMaxDifBytes = 256u << 20;

class ALineCursor {
public:
    explicit ALineCursor(std::string_view text) : m_text(text) {}
    bool Next(std::string_view& line) {
        if (m_pos >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_pos = end + 1;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

std::string_view ReadDifTrim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// A string line: quoted ("" inside stands for one quote) or bare.
std::string Unquote(std::string_view v) {
    v = ReadDifTrim(v);
    if (v.size() < 2 || v.front() != '"') return std::string(v);
    std::string out;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] == '"') {
            if (i + 1 < v.size() && v[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            break;
        }
        out += v[i];
    }
    return out;
}

class ADifReader : public AGridReader {
public:
    bool Open(const std::string& path) override {
        std::string bytes;
        if (!ReadWholeFile(path, bytes, kMaxDifBytes)) return false;
        ALineCursor lines(bytes);
        std::string_view topic, numbers, text;
        // Header sections up to DATA.
        if (!lines.Next(topic) || ReadDifTrim(topic) != "TABLE") return false;
        for (;;) {
            if (!lines.Next(numbers) || !lines.Next(text)) return false;
            if (!lines.Next(topic)) return false;
            if (ReadDifTrim(topic) == "DATA") break;
        }
        if (!lines.Next(numbers) || !lines.Next(text)) return false;

        int32_t row = -1;
        int32_t column = 0;
        for (;;) {
            if (!lines.Next(numbers)) return true;  // no EOD: what was read stands
            if (!lines.Next(text)) return false;
            std::string_view head = ReadDifTrim(numbers);
            size_t comma = head.find(',');
            std::string_view type = comma == std::string_view::npos ? head : ReadDifTrim(head.substr(0, comma));
            std::string_view value = comma == std::string_view::npos ? std::string_view() : ReadDifTrim(head.substr(comma + 1));
            std::string_view indicator = ReadDifTrim(text);
            if (type == "-1") {
                if (indicator == "EOD") return true;
                if (indicator == "BOT") {
                    ++row;
                    column = 0;
                    if (row >= kMaxRows) return false;
                    if (!m_grid.Set(row, 0, std::string())) return false;
                }
                continue;
            }
            if (row < 0) return false;  // a value before the first row
            std::string cell;
            if (type == "0") {
                if (indicator == "V") cell = std::string(value);
                else if (indicator == "TRUE" || indicator == "FALSE") cell = std::string(indicator);
            } else if (type == "1") {
                cell = TextCell(Unquote(text));
            } else {
                return false;
            }
            if (!m_grid.Set(row, column, std::move(cell))) return false;
            ++column;
        }
    }
};

}  // namespace

AProbe ProbeDif(std::string_view head, std::string_view extension) {
    std::string_view first = head.substr(0, head.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (ReadDifTrim(first) == "TABLE") return AProbe::kYes;
    return extension == ".dif" ? AProbe::kMaybe : AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeDifReader() { return std::make_unique<ADifReader>(); }

}  // namespace cellfile
