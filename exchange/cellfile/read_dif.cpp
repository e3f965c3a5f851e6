// Data Interchange Format: a header of sections (TABLE, VECTORS, TUPLES, ..., DATA), each a
// topic line, a "number,value" line and a string line; then the data as pairs of lines: a
// "type,number" line and a string line. Type -1 carries BOT (a new row) or EOD; type 0 a
// number (its string line says V, NA, ERROR, TRUE or FALSE); type 1 a text in quotes.
//
// A text's string runs from its first quote to the last quote of its line: the spreadsheet
// programs write a quote inside a text as it is, and some double it ("" reads as one quote).
// A text with a line break inside is written with the break as it is, so a string whose line
// does not end with a quote goes on over the next lines up to the one that does.
#include <string>
#include <string_view>

#include "exchange/cellfile/CellFormat.h"
#include "platform/WholeFile.h"

namespace cellfile {
namespace {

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

// A string: quoted (from the first quote to the last; "" inside reads as one quote) or bare.
std::string Unquote(std::string_view v) {
    v = ReadDifTrim(v);
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
    v = v.substr(1, v.size() - 2);
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        out += v[i];
        if (v[i] == '"' && i + 1 < v.size() && v[i + 1] == '"') ++i;
    }
    return out;
}

// True when a text's string line opens a quote that the line does not close.
bool OpensMultiLineText(std::string_view line) {
    line = ReadDifTrim(line);
    return !line.empty() && line.front() == '"' && (line.size() == 1 || line.back() != '"');
}

class ADifReader : public AGridReader {
public:
    bool Open(const std::string& path) override {
        std::string bytes;
        if (ReadWholeFile(path, bytes) != MReadResult::kRead) return false;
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
                std::string whole(text);
                // The lines of a text with line breaks, up to the one that closes its quote;
                // a quote never closed takes the rest of the file.
                for (bool open = OpensMultiLineText(text); open && lines.Next(text);) {
                    whole += "\r\n";
                    whole.append(text);
                    open = ReadDifTrim(text).empty() || ReadDifTrim(text).back() != '"';
                }
                cell = TextCell(Unquote(whole));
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
