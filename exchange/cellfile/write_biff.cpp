// Excel worksheets and workbooks as BIFF record streams (little-endian type and length, then
// the data).
//
// - Excel 2.x, 3.x and 4.x: a bare worksheet stream. BOF names the version and a worksheet,
//   CODEPAGE says the texts are Windows-1252, then the font, the number format "General" and
//   the cell formats every LABEL names (a reader looks each cell's format up and takes a sheet
//   without them for damaged), DIMENSIONS the used area, one LABEL record a text cell, EOF ends
//   the sheet.
// - Excel 5.x: a BIFF5 workbook, the stream "Book" of an OLE2 compound file (libgsf writes
//   the container). The workbook part holds the code page, a font, the cell formats every
//   workbook carries, the Normal style and one sheet entry that points at the sheet's BOF;
//   the sheet part holds its area, its window and the LABEL records.
//
// A text cell holds at most 255 characters (the format's limit); a longer text is cut there, in
// whole letters (a letter with its marks, which the code page shows as "?", goes whole). A
// character Windows-1252 lacks becomes "?". Rows are written as they arrive, so memory stays
// flat in the number of rows. An area beyond 16,384 rows or 256 columns is refused when it is
// announced, never cut.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/CellWriteShared.h"
#include "platform/CodePage.h"
#include "platform/TextCase.h"

namespace cellfile {
namespace {

// The largest row and column a BIFF2-5 sheet can hold.
constexpr int32_t kBiffRows = 16384;
constexpr int32_t kBiffColumns = 256;
constexpr size_t kMaxLabel = 255;

std::string Le16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Record(uint16_t type, const std::string& data) { return Le16(type) + Le16(static_cast<uint32_t>(data.size())) + data; }

// Where the records go: a plain file, or the workbook stream of a compound file.
class ARecordSink {
public:
    virtual ~ARecordSink() = default;
    virtual bool Open(const std::string& path) = 0;
    virtual bool Write(const std::string& bytes) = 0;
    virtual bool Close() = 0;
};

class AFileSink : public ARecordSink {
public:
    bool Open(const std::string& path) override { return m_out.Open(path); }
    bool Write(const std::string& bytes) override { return m_out.Write(bytes); }
    bool Close() override { return m_out.Close(); }

private:
    ATextOut m_out;
};

// The stream "Book" of an OLE2 compound file. libgsf writes the file under a name of its own
// beside the target and renames it into place when the container is closed.
class ACompoundSink : public ARecordSink {
public:
    ~ACompoundSink() override { Release(); }
    bool Open(const std::string& path) override {
        static std::once_flag once;
        std::call_once(once, [] { gsf_init(); });
        GError* error = nullptr;
        m_file = gsf_output_stdio_new(path.c_str(), &error);
        if (error) g_error_free(error);
        if (!m_file) return false;
        m_container = gsf_outfile_msole_new(m_file);
        if (!m_container) return false;
        m_book = gsf_outfile_new_child(m_container, "Book", FALSE);
        return m_book != nullptr;
    }
    bool Write(const std::string& bytes) override {
        m_ok = m_ok && m_book &&
               (bytes.empty() || gsf_output_write(m_book, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())));
        return m_ok;
    }
    bool Close() override {
        if (!m_book) return false;
        bool ok = m_ok;
        ok = gsf_output_close(m_book) && ok;
        // Closing the container writes its directory and closes the file, which renames it
        // into place unless a write failed.
        ok = gsf_output_close(GSF_OUTPUT(m_container)) && ok;
        if (!gsf_output_is_closed(m_file)) ok = gsf_output_close(m_file) && ok;
        ok = ok && gsf_output_error(m_file) == nullptr;
        Release();
        return ok;
    }

private:
    void Release() {
        // A file never completed is dropped: with an error set, libgsf removes its temporary
        // file instead of renaming it into place.
        if (m_file && !gsf_output_is_closed(m_file)) gsf_output_set_error(m_file, 0, "not completed");
        if (m_book) g_object_unref(m_book);
        if (m_container) g_object_unref(m_container);
        if (m_file) {
            if (!gsf_output_is_closed(m_file)) gsf_output_close(m_file);
            g_object_unref(m_file);
        }
        m_book = nullptr;
        m_container = nullptr;
        m_file = nullptr;
    }

    GsfOutput* m_file = nullptr;
    GsfOutfile* m_container = nullptr;
    GsfOutput* m_book = nullptr;
    bool m_ok = true;
};

class ABiffWriter : public ACellWriter {
public:
    explicit ABiffWriter(int version) : m_version(version) {
        if (version == 5) m_sink = std::make_unique<ACompoundSink>();
        else m_sink = std::make_unique<AFileSink>();
    }
    bool Create(const std::string& path) override { return m_sink->Open(path); }
    bool SetSize(int32_t rows, int32_t columns) override {
        if (rows < 0 || columns < 0 || rows > kBiffRows || columns > kBiffColumns) return false;
        m_rows = rows;
        m_columns = columns;
        return true;
    }
    bool SetColumn(int32_t, int, const std::string&) override { return true; }
    bool WriteRow(int32_t row, const std::vector<std::string>& cells) override {
        if (!Header() || row < 0 || row >= kBiffRows) return false;
        std::string out;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].empty()) continue;
            if (c >= static_cast<size_t>(kBiffColumns)) return false;
            // One byte a character in the code page: cut in whole letters before converting.
            const std::string& whole = cells[c];
            std::string text = Utf8ToCp1252(std::string_view(whole).substr(0, Utf8PrefixBytes(whole, kMaxLabel)));
            std::string cell = Le16(static_cast<uint32_t>(row)) + Le16(static_cast<uint32_t>(c));
            if (m_version == 2) {
                cell += std::string(3, '\0');  // cell attributes
                cell += static_cast<char>(text.size());
                out += Record(0x0004, cell + text);
            } else {
                cell += Le16(15);  // the default cell format
                cell += Le16(static_cast<uint32_t>(text.size()));
                out += Record(0x0204, cell + text);
            }
        }
        return m_sink->Write(out);
    }
    bool Finish() override { return Header() && m_sink->Write(Record(0x000A, "")) && m_sink->Close(); }

private:
    bool Header() {
        if (m_header) return true;
        m_header = true;
        const uint32_t rows = static_cast<uint32_t>(m_rows);
        const uint32_t columns = static_cast<uint32_t>(m_columns);
        const std::string area = Le16(0) + Le16(rows) + Le16(0) + Le16(columns);
        std::string head;
        switch (m_version) {
        case 2:
            head = Record(0x0009, Le16(0x0002) + Le16(0x0010)) + Record(0x0042, Le16(1252)) + Formats2() +
                   Record(0x0000, area);
            break;
        case 3:
            head = Record(0x0209, Le16(0x0000) + Le16(0x0010) + Le16(0)) + Record(0x0042, Le16(1252)) + Formats34() +
                   Record(0x0200, area + Le16(0));
            break;
        case 4:
            head = Record(0x0409, Le16(0x0000) + Le16(0x0010) + Le16(0)) + Record(0x0042, Le16(1252)) + Formats34() +
                   Record(0x0200, area + Le16(0));
            break;
        default: head = Workbook5() + Sheet5(area); break;
        }
        return m_sink->Write(head);
    }

    // The font and the formats of a 2.x worksheet: FONT 0 (Arial, 10 points), FORMAT 0
    // "General" and XF 0, the locked cell format with both, which every LABEL names by its
    // cell attributes of zero.
    static std::string Formats2() {
        const std::string face = "Arial";
        std::string out = Record(0x0031, Le16(200) + Le16(0) + std::string(1, static_cast<char>(face.size())) + face);
        out += Record(0x001E, std::string(1, 7) + "General");
        // font 0, reserved, number format 0 and locked, general alignment without borders
        out += Record(0x0043, std::string(1, '\0') + std::string(1, '\0') + std::string(1, '\x40') + std::string(1, '\0'));
        return out;
    }

    // The font and the formats of a 3.x or 4.x worksheet: FONT 0 (Arial, 10 points), the
    // number format "General", the style formats XF 0-14 and the cell format XF 15 that every
    // LABEL names.
    std::string Formats34() const {
        const std::string face = "Arial";
        std::string out = Record(0x0231, Le16(200) + Le16(0) + Le16(0x7FFF) +
                                             std::string(1, static_cast<char>(face.size())) + face);
        // FORMAT 0: "General", the number format every XF names.
        const std::string general = std::string(1, 7) + "General";
        out += m_version == 3 ? Record(0x001E, general) : Record(0x041E, Le16(0) + general);
        for (int i = 0; i < 16; ++i) {
            const bool style = i < 15;
            std::string xf(2, '\0');  // font 0, number format 0 (General)
            if (m_version == 3) {
                // locked (and a style), no attributes of its own / all its own, parent Normal
                xf += std::string(1, style ? '\x05' : '\x01');
                xf += std::string(1, style ? '\0' : '\xF8');
                xf += Le16(style ? 0xFFF0 : 0x0000);
            } else {
                xf += Le16(style ? 0xFFF5 : 0x0001);
                xf += std::string(1, '\x20');  // general, at the bottom
                xf += std::string(1, style ? '\0' : '\xF8');
            }
            xf += Le16(0xCE00);  // no pattern, automatic colours
            xf += std::string(4, '\0');  // no borders
            out += Record(m_version == 3 ? 0x0243 : 0x0443, xf);
        }
        return out;
    }

    // The workbook part of a BIFF5 file, ending with its EOF; the sheet's BOF follows it.
    static std::string Workbook5() {
        std::string globals = Record(0x0809, Le16(0x0500) + Le16(0x0005) + Le16(0x0DBB) + Le16(0x07CC));
        globals += Record(0x0042, Le16(1252));
        // WINDOW1: the workbook window, first sheet shown and selected.
        globals += Record(0x003D, Le16(0) + Le16(0) + Le16(0x25BC) + Le16(0x1572) + Le16(0x0038) + Le16(0) + Le16(0) +
                                      Le16(1) + Le16(0x0258));
        // FONT 0: Arial, 10 points, regular, automatic colour.
        const std::string face = "Arial";
        globals += Record(0x0031, Le16(200) + Le16(0) + Le16(0x7FFF) + Le16(400) + Le16(0) + std::string(4, '\0') +
                                      std::string(1, static_cast<char>(face.size())) + face);
        // XF 0-14: the style formats; XF 15: the cell format every cell uses.
        const std::string xfTail = Le16(0x0020) + Le16(0x20C0) + std::string(6, '\0');
        for (int i = 0; i < 15; ++i) globals += Record(0x00E0, Le16(0) + Le16(0) + Le16(0xFFF5) + xfTail);
        globals += Record(0x00E0, Le16(0) + Le16(0) + Le16(0x0001) + xfTail);
        // STYLE: the built-in Normal style on XF 0.
        globals += Record(0x0293, Le16(0x8000) + std::string(1, '\0') + std::string(1, '\xFF'));
        const std::string name = "Sheet1";
        // BOUNDSHEET: where the sheet's BOF begins, visible worksheet, its name.
        const std::string sheetEntry = std::string(2, '\0') + std::string(1, static_cast<char>(name.size())) + name;
        const std::string eof = Record(0x000A, "");
        const uint32_t sheetAt = static_cast<uint32_t>(globals.size() + 4 + 4 + sheetEntry.size() + eof.size());
        globals += Record(0x0085, Le32(sheetAt) + sheetEntry);
        return globals + eof;
    }
    static std::string Sheet5(const std::string& area) {
        return Record(0x0809, Le16(0x0500) + Le16(0x0010) + Le16(0x0DBB) + Le16(0x07CC)) +
               Record(0x0200, area + Le16(0)) +
               // WINDOW2: grid lines, headers and zeros shown, the sheet selected and shown.
               Record(0x023E, Le16(0x06B6) + Le16(0) + Le16(0) + Le32(0));
    }

    int m_version;
    std::unique_ptr<ARecordSink> m_sink;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    bool m_header = false;
};

}  // namespace

std::unique_ptr<ACellWriter> MakeXls2Writer() { return std::make_unique<ABiffWriter>(2); }
std::unique_ptr<ACellWriter> MakeXls3Writer() { return std::make_unique<ABiffWriter>(3); }
std::unique_ptr<ACellWriter> MakeXls4Writer() { return std::make_unique<ABiffWriter>(4); }
std::unique_ptr<ACellWriter> MakeXls5Writer() { return std::make_unique<ABiffWriter>(5); }

}  // namespace cellfile
