// dBase IV tables, written with shapelib. A table names its columns and their widths before
// the first record, but a column's width is known only once every value has been seen, so the
// rows go to a spill file first and the table is made at the end; memory stays flat in the
// number of rows. Every column is a character field as wide as its longest value (at most 254
// bytes, the field limit; at least 1). Texts are Windows-1252 and the header's language
// driver (87) says so, as the programs that read dBase tables expect; a character Windows-1252
// lacks becomes "?". The header's date of last update is the day the table is written. Field
// names keep letters, digits and "_" (anything else becomes "_"), are cut to 10 bytes and made
// unique.
//
// shapelib makes a table's file name itself (it puts ".dbf" in place of any extension), so the
// table is made under a fixed name in a private folder beside the target and renamed onto the
// target once it is complete.
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "exchange/cellfile/CellFormat.h"
#include "platform/CodePage.h"
#include "platform/TextCase.h"

namespace cellfile {
namespace {

constexpr size_t kMaxWidth = 254;
constexpr size_t kNameLength = 10;

class ADbfWriter : public ACellWriter {
public:
    ~ADbfWriter() override {
        if (m_spill) std::fclose(m_spill);
        RemoveFolder();
    }
    bool Create(const std::string& path) override {
        m_path = path;
        // The target must be writable now, not only at the end.
        std::FILE* probe = std::fopen(path.c_str(), "ab");
        if (!probe) return false;
        std::fclose(probe);
        const size_t slash = path.find_last_of('/');
        std::string pattern = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.dbfXXXXXX";
        if (!::mkdtemp(pattern.data())) return false;
        m_folder = pattern;
        m_table = m_folder + "/table.dbf";
        m_spill = std::tmpfile();
        return m_spill != nullptr;
    }
    bool SetSize(int32_t rows, int32_t columns) override {
        m_rows = std::max(rows, 0);
        if (columns > 255 || columns < 0) return false;  // a dBase IV table holds 255 fields
        m_names.resize(static_cast<size_t>(columns));
        m_widths.resize(static_cast<size_t>(columns), 0);
        return true;
    }
    bool SetColumn(int32_t column, int, const std::string& name) override {
        if (column < 0 || column >= 255) return false;
        if (m_names.size() <= static_cast<size_t>(column)) {
            m_names.resize(static_cast<size_t>(column) + 1);
            m_widths.resize(static_cast<size_t>(column) + 1, 0);
        }
        m_names[static_cast<size_t>(column)] = name;
        return true;
    }
    // The spill file holds each value already in the table's code page and cut to the field
    // limit.
    bool WriteRow(int32_t row, const std::vector<std::string>& cells) override {
        if (!m_spill || row < m_written) return false;
        const uint32_t count = static_cast<uint32_t>(std::min(cells.size(), m_names.size()));
        bool ok = Put(static_cast<uint32_t>(row)) && Put(count);
        for (uint32_t c = 0; c < count && ok; ++c) {
            // One byte a character in the code page: cut in whole letters before converting.
            const std::string& cell = cells[c];
            std::string text = Utf8ToCp1252(std::string_view(cell).substr(0, Utf8PrefixBytes(cell, kMaxWidth)));
            m_widths[c] = std::max(m_widths[c], std::min(text.size(), kMaxWidth));
            ok = Put(static_cast<uint32_t>(text.size())) && std::fwrite(text.data(), 1, text.size(), m_spill) == text.size();
        }
        m_written = row + 1;
        return ok;
    }
    bool Finish() override {
        if (!m_spill || std::fflush(m_spill) != 0 || std::fseek(m_spill, 0, SEEK_SET) != 0) return false;
        DBFHandle dbf = DBFCreateEx(m_table.c_str(), "LDID/87");
        if (!dbf) return false;
        const std::time_t now = std::time(nullptr);
        std::tm today {};
        if (localtime_r(&now, &today)) DBFSetLastModifiedDate(dbf, today.tm_year, today.tm_mon + 1, today.tm_mday);
        bool ok = true;
        std::set<std::string> taken;
        for (size_t c = 0; c < m_names.size() && ok; ++c) {
            std::string name = FieldName(m_names[c], c, taken);
            int width = static_cast<int>(std::max<size_t>(m_widths[c], 1));
            ok = DBFAddField(dbf, name.c_str(), FTString, width, 0) >= 0;
        }
        int record = 0;
        std::vector<std::string> cells;
        uint32_t row = 0;
        while (ok && Next(row, cells)) {
            // Rows that never came are empty records.
            while (ok && static_cast<uint32_t>(record) < row) ok = EmptyRecord(dbf, record++);
            for (size_t c = 0; c < m_names.size() && ok; ++c) {
                const std::string text = c < cells.size() ? cells[c] : std::string();
                ok = DBFWriteStringAttribute(dbf, record, static_cast<int>(c), text.c_str()) != 0 || text.empty();
            }
            ++record;
        }
        while (ok && record < m_rows) ok = EmptyRecord(dbf, record++);
        if (!m_spillOk) ok = false;
        const long expected = static_cast<long>(dbf->nHeaderLength) + static_cast<long>(dbf->nRecordLength) * record;
        DBFClose(dbf);
        // shapelib does not report every failed write: a table shorter than its records is
        // one that did not reach the disk whole.
        struct stat st {};
        ok = ok && ::stat(m_table.c_str(), &st) == 0 && st.st_size >= expected;
        ok = ok && std::rename(m_table.c_str(), m_path.c_str()) == 0;
        RemoveFolder();
        return ok;
    }

private:
    void RemoveFolder() {
        if (m_folder.empty()) return;
        ::unlink(m_table.c_str());
        ::rmdir(m_folder.c_str());
        m_folder.clear();
    }
    bool Put(uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        return std::fwrite(b, 1, 4, m_spill) == 4;
    }
    bool Get(uint32_t& v) {
        unsigned char b[4];
        if (std::fread(b, 1, 4, m_spill) != 4) return false;
        v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    // The next row of the spill file; false at its end (m_spillOk false when it broke off).
    bool Next(uint32_t& row, std::vector<std::string>& cells) {
        uint32_t count = 0;
        if (!Get(row)) return false;
        if (!Get(count) || count > m_names.size()) return m_spillOk = false;
        cells.assign(count, std::string());
        for (uint32_t c = 0; c < count; ++c) {
            uint32_t length = 0;
            if (!Get(length) || length > (64u << 20)) return m_spillOk = false;
            cells[c].resize(length);
            if (length && std::fread(cells[c].data(), 1, length, m_spill) != length) return m_spillOk = false;
        }
        return true;
    }
    bool EmptyRecord(DBFHandle dbf, int record) {
        for (size_t c = 0; c < m_names.size(); ++c)
            if (!DBFWriteNULLAttribute(dbf, record, static_cast<int>(c))) return false;
        return true;
    }
    static std::string FieldName(const std::string& given, size_t column, std::set<std::string>& taken) {
        std::string name;
        for (char ch : given) {
            unsigned char u = static_cast<unsigned char>(ch);
            name += (std::isalnum(u) && u < 0x80) || ch == '_' ? ch : '_';
            if (name.size() == kNameLength) break;
        }
        if (name.empty()) name = "FIELD" + std::to_string(column + 1);
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        for (int n = 1; taken.count(key); ++n) {
            std::string suffix = std::to_string(n);
            name = name.substr(0, kNameLength - suffix.size()) + suffix;
            key = name;
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        }
        taken.insert(key);
        return name;
    }

    std::string m_path;
    std::string m_folder;  // the private folder the table is made in
    std::string m_table;   // the table's name in it
    std::FILE* m_spill = nullptr;
    bool m_spillOk = true;
    int32_t m_rows = 0;
    int32_t m_written = 0;
    std::vector<std::string> m_names;
    std::vector<size_t> m_widths;
};

}  // namespace

std::unique_ptr<ACellWriter> MakeDbfWriter() { return std::make_unique<ADbfWriter>(); }

}  // namespace cellfile
