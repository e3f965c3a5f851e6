#include "exchange/AImportSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "exchange/AImportExportDll.h"
#include "exchange/cellfile/DbfCodePages.h"
#include "foundation/MString.h"
#include "platform/CodePage.h"
#include "platform/WholeFile.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint64_t kTvnHeaderSize = 27;
constexpr int kTvnVersion = 330;
constexpr uint64_t kCardEntrySize = 52;

uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool EqualNoCase(const unsigned char* bytes, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = bytes[i], b = static_cast<unsigned char>(text[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

bool ReadHead(const std::string& path, unsigned char* into, size_t n) {
    MReadFile file;
    return file.Open(path) == MReadResult::kRead && ::pread(file.Descriptor(), into, n, 0) == static_cast<ssize_t>(n);
}

// Lines of a text: cut at every LF, each losing its first CR.
void AppendLines(const std::string& text, std::vector<std::string>& out) {
    size_t from = 0;
    for (;;) {
        size_t lf = text.find('\n', from);
        std::string line = text.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
        size_t cr = line.find('\r');
        if (cr != std::string::npos) line.erase(cr, 1);
        out.push_back(std::move(line));
        if (lf == std::string::npos) return;
        from = lf + 1;
    }
}

// The language driver byte of a dBase table that the library reads as Windows-1252 because it
// does not know it; 0 for any other file. The header is checked as the library's reader
// recognises a table: a dBase version byte, a month and day, and a header of whole field
// descriptors.
int UnknownDbfDriver(const std::string& path) {
    unsigned char head[32];
    if (!ReadHead(path, head, sizeof head)) return 0;
    static constexpr unsigned char kVersions[] = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x43, 0x63, 0x83, 0x8B, 0xCB, 0xF5};
    const unsigned header = head[8] | (head[9] << 8);
    const bool table = std::memchr(kVersions, head[0], sizeof kVersions) != nullptr && header >= 65 &&
                       (header - 1) % 32 == 0 && head[2] >= 1 && head[2] <= 12 && head[3] >= 1 && head[3] <= 31;
    if (!table || head[29] == 0 || cellfile::DbfDriverCodePage(head[29])) return 0;
    return head[29];
}

}  // namespace

AImportSource::AImportSource(AImportExportDll& library) : m_library(library) {}

AImportSource::~AImportSource() { Close(); }

int AImportSource::CheckCardfile(const std::string& path) {
    unsigned char head[15];
    if (ReadHead(path, head, 7) && EqualNoCase(head, "MGC", 3) && Le32(head + 3) != 0) return kImportCardfile;
    if (ReadHead(path, head, 15) && EqualNoCase(head, "RRG", 3) && Le32(head + 11) != 0) return kImportCardfile31;
    return 0;
}

bool AImportSource::CheckTvnFile(const std::string& path) {
    unsigned char head[kTvnHeaderSize];
    return ReadHead(path, head, sizeof head) && EqualNoCase(head, "Telvan", 6) && head[6] == 0 &&
           Le32(head + 7) == static_cast<uint32_t>(kTvnVersion);
}

bool AImportSource::Open(const std::string& path, int& formatCode, int* messageId) {
    Close();
    auto fail = [&](int id) {
        if (messageId) *messageId = id;
        Close();
        return false;
    };
    // Only a regular file is read (a fifo or a device is looked at without waiting).
    MReadFile file;
    if (file.Open(path) != MReadResult::kRead) return fail(IDS_CANNOT_OPEN_FILE);
    if (formatCode == kImportCardfile || formatCode == kImportCardfile31) {
        int code = CheckCardfile(path);
        if (code == 0) return fail(IDS_CARDFILE_INVALID);
        formatCode = code;
    } else if (formatCode == kImportTvn && !CheckTvnFile(path)) {
        return fail(IDS_TVN_INVALID);
    }
    m_length = static_cast<uint64_t>(file.Status().st_size);
    m_format = formatCode;
    if (formatCode == kImportLibrary) {
        if (!m_library.FileOpenRead(&m_handle, path.c_str(), 0, 0) || m_handle == 0) return fail(IDS_CANNOT_OPEN_FILE);
        if (int driver = UnknownDbfDriver(path); driver > 0) {
            char text[512];
            std::snprintf(text, sizeof text, MString(IDS_IMPORT_DBF_CODE_PAGE).GetText(), static_cast<long>(driver));
            m_openNote = text;
        }
        return true;
    }
    m_file = ::fdopen(file.Descriptor(), "rb");
    if (!m_file) return fail(IDS_CANNOT_OPEN_FILE);
    file.Release();
    if (m_format == kImportCardfile || m_format == kImportCardfile31) {
        // The card count of the header bounds the index; an index the file cannot hold is damage
        // found when that card is reached.
        unsigned char head[15];
        size_t countAt = m_format == kImportCardfile ? 3 : 11;
        if (!ReadAt(0, head, countAt + 4)) return fail(IDS_CANNOT_OPEN_FILE);
        m_cardCount = Le32(head + countAt);
    }
    Rewind();
    return true;
}

void AImportSource::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (m_handle) m_library.FileClose(m_handle);
    m_handle = 0;
    m_length = 0;
    m_cardCount = 0;
    m_sawUtf8Bom = m_notUtf8 = m_damaged = false;
    m_problem.clear();
    m_openNote.clear();
}

bool AImportSource::Rewind() {
    m_damaged = false;
    m_problem.clear();
    if (!m_file) return m_handle != 0;
    uint64_t start = m_format == kImportTvn ? kTvnHeaderSize : 0;
    if (std::fseek(m_file, static_cast<long>(start), SEEK_SET) != 0) return false;
    if (m_format == kImportCsv || m_format == kImportTab) {
        // A UTF-8 signature says how the whole file is written; it is not part of the data.
        unsigned char bom[3];
        m_sawUtf8Bom = std::fread(bom, 1, 3, m_file) == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF;
        if (!m_sawUtf8Bom) std::fseek(m_file, 0, SEEK_SET);
    }
    return true;
}

uint64_t AImportSource::Position() const {
    if (!m_file) return 0;
    long p = std::ftell(m_file);
    return p < 0 ? m_length : static_cast<uint64_t>(p);
}

int32_t AImportSource::LibraryRows() const {
    int32_t rows = 0;
    int16_t columns = 0, sheets = 0;
    if (!m_handle || !m_library.FileGetActiveSize(m_handle, &rows, &columns, &sheets)) return 0;
    return rows;
}

bool AImportSource::Damage(const std::string& why) {
    m_damaged = true;
    m_problem = why;
    return false;
}

bool AImportSource::ReadAt(uint64_t offset, void* into, size_t n) {
    if (!m_file || offset > m_length || n > m_length - offset) return false;
    if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, n, m_file) == n;
}

std::string AImportSource::Decode1252(const std::string& bytes) const { return Cp1252ToUtf8(bytes); }

std::string AImportSource::Decode(std::string bytes) {
    if (m_charset == AImportCharset::kOem) return CodePageToUtf8(bytes, MCodePage::kOem850);
    if (m_sawUtf8Bom) return IsValidUtf8(bytes) ? std::move(bytes) : Cp1252ToUtf8(bytes);
    // Without a signature: UTF-8 as long as every record is; once one is not, the file is
    // Windows-1252 from there on.
    if (!m_notUtf8 && IsValidUtf8(bytes)) return bytes;
    m_notUtf8 = true;
    return Cp1252ToUtf8(bytes);
}

bool AImportSource::ReadRecord(long index, std::vector<std::string>& columns) {
    columns.clear();
    if (m_damaged) return false;
    if (m_handle) return ReadLibraryRow(index, columns);
    if (!m_file) return false;
    switch (m_format) {
    case kImportCsv: return ReadDelimited(',', columns);
    case kImportTab: return ReadDelimited('\t', columns);
    case kImportTvn: return ReadTvn(columns);
    case kImportQkd: return ReadQkd(columns);
    case kImportCardfile:
    case kImportCardfile31: return ReadCard(index, columns);
    default: return false;
    }
}

// One record of delimited text. Fields are split at the separator; a field that starts with a
// double quote runs to the closing quote, and may hold separators and line ends (CR LF or a
// lone LF, kept as they are); "" inside it is one quote. Outside quotes a line end ends the
// record. However long a line is, it is one record.
bool AImportSource::ReadDelimited(char separator, std::vector<std::string>& columns) {
    if (Position() >= m_length) return false;
    // The fields go to `columns` as read and are decoded there once the record is whole.
    std::vector<std::string>& raw = columns;
    std::string field;
    bool quoted = false;     // the field began with a quote and is still open
    bool wasQuoted = false;  // the field began with a quote
    size_t total = 0;
    auto endField = [&] {
        if (!wasQuoted) {
            // Runs of quote characters in an unquoted field stand for one.
            std::string collapsed;
            for (char c : field) {
                if (c == '"' && !collapsed.empty() && collapsed.back() == '"') continue;
                collapsed += c;
            }
            field.swap(collapsed);
        }
        raw.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    int c;
    for (;;) {
        c = getc_unlocked(m_file);
        if (c == EOF) break;
        if (++total > kMaxRecordBytes) {
            columns.clear();
            return Damage("too long");
        }
        if (quoted) {
            if (c == '"') {
                int next = getc_unlocked(m_file);
                if (next == '"') {
                    field += '"';
                    ++total;
                    continue;
                }
                if (next != EOF) ungetc(next, m_file);
                quoted = false;  // the closing quote; what follows before the separator is kept
                continue;
            }
            field += static_cast<char>(c);
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
            continue;
        }
        if (c == separator) {
            endField();
            continue;
        }
        if (c == '\n') break;
        if (c == '\r') {
            int next = getc_unlocked(m_file);
            if (next == '\n') break;
            if (next != EOF) ungetc(next, m_file);
            field += '\r';
            continue;
        }
        field += static_cast<char>(c);
    }
    // The last field counts only when it holds something (or was quoted).
    if (!field.empty() || wasQuoted) endField();
    for (std::string& f : columns) f = Decode(std::move(f));
    return true;
}

// An older data file's record: bytes up to and including the end mark 0xFF, at most the
// buffer's size; bytes 51 and 72 are separators whatever they hold.
bool AImportSource::ReadTvn(std::vector<std::string>& columns) {
    if (Position() >= m_length) return false;
    std::string record;
    int c = 0;
    while (record.size() < kImportBufferSize - 1) {
        c = getc_unlocked(m_file);
        if (c == EOF) break;
        record += static_cast<char>(c);
        if (c == 0xFF) break;
    }
    if (c != 0xFF) {
        // A record cut off by the end of the file, or one longer than a record can be: what
        // follows cannot be told apart from the next record.
        return Damage(c == EOF ? "end" : "long");
    }
    if (record.size() >= 51) record[50] = static_cast<char>(0xFE);
    if (record.size() >= 72) record[71] = static_cast<char>(0xFE);
    size_t zero = record.find('\0');
    if (zero != std::string::npos) record.resize(zero);
    std::vector<std::string> fields;
    std::string field;
    for (char ch : record) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (u == 0xFE || u == 0xFF) {
            fields.push_back(Decode1252(field));
            field.clear();
            if (u == 0xFF) break;
            continue;
        }
        field += ch;
    }
    if (!field.empty()) fields.push_back(Decode1252(field));
    if (fields.size() > 4) {
        // The address field holds its lines; they end the four columns from index 4 on.
        std::vector<std::string> lines;
        AppendLines(fields[4], lines);
        std::vector<std::string> out(fields.begin(), fields.begin() + 4);
        for (size_t i = lines.size(); i < 4; ++i) out.emplace_back();
        out.insert(out.end(), lines.begin(), lines.end());
        out.insert(out.end(), fields.begin() + 5, fields.end());
        fields.swap(out);
    }
    columns = std::move(fields);
    return true;
}

// A dialler file's record: bytes up to a zero byte, fields separated by 0xFE.
bool AImportSource::ReadQkd(std::vector<std::string>& columns) {
    if (Position() >= m_length) return false;
    std::string record;
    int c = 0;
    while (record.size() < kImportBufferSize - 1) {
        c = getc_unlocked(m_file);
        if (c == EOF || c == 0) break;
        record += static_cast<char>(c);
    }
    if (c != 0 && c != EOF) return Damage("long");
    std::string field;
    for (char ch : record) {
        if (static_cast<unsigned char>(ch) == 0xFE) {
            columns.push_back(Decode1252(field));
            field.clear();
            continue;
        }
        field += ch;
    }
    columns.push_back(Decode1252(field));
    return true;
}

std::string AImportSource::SplitCardPhone(std::string& line) {
    static constexpr const char* kPhoneChars = "#()*,-0123456789@";
    // The scanned part: from the end back to the first blank met.
    size_t blank = line.find_last_of(' ');
    size_t from = blank == std::string::npos ? 0 : blank + 1;
    size_t start = std::string::npos;
    for (size_t i = from; i < line.size(); ++i) {
        if (std::strchr(kPhoneChars, line[i]) && line[i] != '\0') {
            start = i;
            break;
        }
    }
    if (start == std::string::npos) return {};
    std::string phone = line.substr(start, 79);
    line.resize(start);
    return phone;
}

bool AImportSource::ReadCard(long index, std::vector<std::string>& columns) {
    if (index < 0 || static_cast<uint64_t>(index) >= m_cardCount) return false;
    const uint64_t entryAt = (m_format == kImportCardfile ? 7 : 15) + kCardEntrySize * static_cast<uint64_t>(index);
    unsigned char entry[kCardEntrySize];
    if (!ReadAt(entryAt, entry, sizeof entry)) return Damage("index");
    const uint64_t dataAt = Le32(entry + 6);
    std::string line(reinterpret_cast<const char*>(entry + 11), 40);
    line.resize(std::strlen(line.c_str()));
    std::string phone = SplitCardPhone(line);
    columns.push_back(Decode1252(line));
    columns.push_back(Decode1252(phone));

    unsigned char word[4];
    if (!ReadAt(dataAt, word, 4)) return Damage("data");
    uint64_t at = dataAt + 4;
    uint32_t graphic = Le32(word);
    if (graphic != 0) at += static_cast<uint64_t>(graphic) + 16;
    if (!ReadAt(at, word, 4)) return at <= m_length ? true : Damage("graphic");
    uint32_t length = Le32(word);
    if (length == 0) return true;
    if (length > m_length - (at + 4)) return Damage("text");
    std::string text(std::min<uint32_t>(length, kImportBufferSize - 1), '\0');
    if (!ReadAt(at + 4, text.data(), text.size())) return Damage("text");
    std::vector<std::string> lines;
    AppendLines(text, lines);
    for (std::string& l : lines) columns.push_back(Decode1252(l));
    return true;
}

// A cell's text as a record holds it: a line break inside stays one, as CR LF (the sheet
// programs write LF, or CR LF, or CR), and only a line break that ends the text is dropped.
static std::string LibraryCellText(std::string_view cell) {
    std::string text;
    text.reserve(cell.size());
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\r' && cell[i] != '\n') {
            text += cell[i];
            continue;
        }
        if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
        if (i + 1 < cell.size()) text += "\r\n";
    }
    return text;
}

// A library row: each cell through the cursor; a cell that cannot be read is left out and the
// later cells move one column to the left.
bool AImportSource::ReadLibraryRow(long row, std::vector<std::string>& columns) {
    int32_t rows = 0;
    int16_t count = 0, sheets = 0;
    if (!m_library.FileGetActiveSize(m_handle, &rows, &count, &sheets) || count <= 0) return false;
    if (m_cell.empty()) m_cell.resize(kImportBufferSize);
    for (int32_t c = 0; c < count; ++c) {
        m_cell[0] = '\0';
        if (!m_library.FileSetCursor(m_handle, static_cast<int32_t>(row), c, 0) ||
            !m_library.FileCellGetAsString(m_handle, m_cell.data(), kImportBufferSize - 1)) {
            continue;
        }
        m_cell[kImportBufferSize - 1] = '\0';
        columns.push_back(LibraryCellText(m_cell.data()));
    }
    // A row inside the area that gives no cell at all is where the file's reader found damage
    // (or its reader program died): the end of what can be read, not of the file's data.
    if (columns.empty() && row < rows) return Damage("row");
    return !columns.empty();
}
