/*
 * Runs one export in small steps: Start opens the output and writes what comes before the records,
 * Step then handles one record per call, and the call after the last record completes the file.
 * Library formats go cell by cell through a library handle, the others through a byte buffer into
 * a file descriptor. A new file is built under a temporary name and renamed over the target at the
 * end, while an append writes into the target and remembers its old length. Failing and cancelling
 * both end in Discard, which takes the output back. The reader made at the end of the code
 * supplies the records and holds the database for reading.
 */
#include "exchange/AExportJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "database/ADatabase.h"
#include "database/AHeldFiles.h"
#include "database/MRecord.h"
#include "exchange/AImportExportDll.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/CodePage.h"
#include "platform/Services.h"
#include "platform/WriteAll.h"
#include "printing/RecordFieldText.h"
#include "resources/resource_ids.h"

namespace {

std::string ExportJobText(int id) { return MString(id).ToStdString(); }

// Values go to the file in pieces of this size: the file grows as records are written, and
// the run never holds more than this.
constexpr size_t kFlushSize = 64 * 1024;

// The library's cell type and attribute word for a text cell.
constexpr int16_t kCellText = 4;
constexpr int32_t kCellAttributes = 0x1000;
// Caps the measured column widths, at the same width the format table gives dBase columns.
constexpr int kMaxWidth = 254;

// The static string keeps the returned pointer valid after the call, and the name is looked up on
// first use only.
const char* ProductSection() {
    static const std::string section = ExportJobText(IDS_PRODUCT_NAME);
    return section.c_str();
}

// A name beside `path` that nothing else uses, made as an empty file with the mode the new
// file will keep: an existing file's, else what the user's umask allows.
int MakeTempBeside(const std::string& path, std::string& temp) {
    // The temporary file lies in the target's own directory because a rename cannot cross file
    // systems. For "/data/list.csv" the pattern is "/data/.list.csv.XXXXXX"; a bare file name gets
    // "./" in front.
    std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path();
    std::string pattern = (dir.empty() ? std::string(".") : dir.string()) + "/." +
                          target.filename().string() + ".XXXXXX";
    // mkstemp writes the name it chose into its argument, so it needs a writable copy that ends in
    // a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    temp.assign(name.data());
    struct stat st {};
    mode_t mode;
    // mkstemp makes the file readable and writable by its owner only; without a mode set here the
    // finished export would keep that.
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once; it belongs to the
        // whole process. With a mask of 022 the mode becomes 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) { /* the file stays private to the user: still usable */ }
    return fd;
}

// Syncs the file at `path` to the disk; false when it cannot be opened or synced.
bool SyncExportFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    // close stands first so that the descriptor is released even when the sync failed.
    return close(fd) == 0 && ok;
}

// Syncs the directory holding `path`, so that a rename into it reaches the disk with the file.
bool SyncExportDirectory(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A path without a directory part means the current directory.
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// The code page the library writes a format's texts in.
MCodePage LibraryCodePage(int format) {
    // The job uses this only to count values that lose characters; the texts themselves go to the
    // library unconverted.
    switch (format) {
    case kExportWks:
    case kExportWk3:
    case kExportWk4:
    case kExportWk5: return MCodePage::kOem850;
    case kExportWk1:
    case kExportWr1:
    case kExportWkq: return MCodePage::kOem437;
    default: return MCodePage::kWindows1252;
    }
}

// The field table's names and the column prefixes, looked up in the string table once: a
// run asks for them for every column of every record.
struct AColumnNames {
    std::vector<std::pair<std::string, int>> fields;  // name, field type
    std::string phone, extension, field;
};

// Filled on the first call and kept from then on, so the names stay those of the string table as
// it was at that moment.
const AColumnNames& ColumnNames() {
    static const AColumnNames names = [] {
        AColumnNames n;
        for (const AExportFieldEntry* row = theExportFieldTable; row->type != 0; ++row)
            n.fields.emplace_back(ExportJobText(row->id), row->type);
        n.phone = ExportJobText(IDS_PREFIX_PHONE);
        n.extension = ExportJobText(IDS_SUFFIX_EXT);
        n.field = ExportJobText(IDS_PREFIX_FIELD);
        return n;
    }();
    return names;
}

// 0 can stand for "no such field" because a type of 0 ends the table and so belongs to no field.
int FieldTypeOf(const std::string& column) {
    for (const auto& [name, type] : ColumnNames().fields)
        if (column == name) return type;
    return 0;
}

}  // namespace

AExportSettings AExportSettings::Read() {
    AExportSettings s;
    s.oem = theIniFile.GetBool(ProductSection(), ExportJobText(IDS_KEY_OEM).c_str(), false);
    s.wpOem = theIniFile.GetBool(ProductSection(), ExportJobText(IDS_KEY_WPOEM).c_str(), true);
    s.dbf4Upper = theIniFile.GetBool(ProductSection(), ExportJobText(IDS_KEY_DBF4UPPER).c_str(), false);
    return s;
}

// Nothing is opened here; that is left to Start. An append asked for in a format that cannot take
// one becomes a new file, and a negative total counts as 0.
AExportJob::AExportJob(AImportExportDll& library, std::string path, int format, uint16_t options, bool append,
                       std::vector<std::string> columns, AExportSettings settings, int total, AExportReader reader)
    : m_library(library),
      m_path(std::move(path)),
      m_format(format),
      m_options(options),
      m_append(append && ExportCanAppend(format)),
      m_columns(std::move(columns)),
      m_settings(settings),
      m_total(std::max(total, 0)),
      m_reader(std::move(reader)) {}

// A job dropped in the middle of a run leaves no half-written file behind; one that has ended was
// already completed or discarded.
AExportJob::~AExportJob() {
    if (m_started && m_end == AEnd::kRunning) Discard();
}

// The field table's names are tried first, then the phone prefix, then the prefix of user fields.
// A column that fits none, or a type the record's lists do not have, gives an empty text.
std::string AExportJob::ColumnText(const std::string& column, MRecord& record) {
    if (int type = FieldTypeOf(column)) {
        MString text, second;
        GetRecordFieldText(type, record, text, second);
        return text.ToStdString();
    }
    const std::string& phone = ColumnNames().phone;
    const std::string& ext = ColumnNames().extension;
    const std::string& field = ColumnNames().field;
    if (column.compare(0, phone.size(), phone) == 0) {
        std::string type = column.substr(phone.size());
        // The length is compared first because the sizes are unsigned: for a type shorter than the
        // suffix the subtraction would wrap round.
        bool extension = type.size() >= ext.size() && type.compare(type.size() - ext.size(), ext.size(), ext) == 0;
        if (extension) type.resize(type.size() - ext.size());
        int n = record.GetPhoneList().FindByName(type.c_str());
        if (n < 0) return {};
        return (extension ? record.GetPhoneExtension(n) : record.GetPhoneNumber(n)).ToStdString();
    }
    if (column.compare(0, field.size(), field) == 0) {
        int n = record.GetFieldList().FindByName(column.substr(field.size()).c_str());
        if (n < 0) return {};
        return record.GetUserFieldText(n).ToStdString();
    }
    return {};
}

std::string AExportJob::Encode(const std::string& text, bool oem) const {
    return oem ? Utf8ToCodePage(text, MCodePage::kOem850) : text;
}

// Counts values, not characters: a cell with five characters outside the code page adds one. It
// has to see the text before Encode, as the converted text no longer shows what was lost.
void AExportJob::CountLoss(const std::string& cell, MCodePage codePage) {
    if (!FitsCodePage(cell, codePage)) ++m_lostValues;
}

// Start and Complete both name the columns through this, so the width set at the end goes with the
// same name as at the beginning.
std::string AExportJob::LibraryColumnName(const std::string& name) const {
    return m_format == kExportDbf && m_settings.dbf4Upper ? UpperDbfColumnName(name) : name;
}

bool AExportJob::Start() {
    m_startMessages.clear();
    m_stepped = m_rows = m_lostValues = 0;
    // A file the program holds is never written, whenever its name was chosen (the user has
    // been told why).
    if (RefuseHeldFile(m_path.c_str())) {
        // With m_started false the destructor and Step leave the file alone.
        m_started = false;
        m_end = AEnd::kFailed;
        return false;
    }
    m_end = AEnd::kRunning;
    m_started = true;
    bool ok = FindExportFormat(m_format) && FindExportFormat(m_format)->library ? StartLibrary() : StartText();
    if (!ok) {
        // When the file could not even be opened, this message follows the one StartText has
        // already added.
        m_startMessages.push_back(IDS_CANNOT_CREATE_FILE);
        // Start may have failed halfway, with a file open or a temporary name taken; Discard tests
        // each of them and clears what there is.
        Discard();
        m_started = false;
        m_end = AEnd::kFailed;
    }
    return ok;
}

bool AExportJob::StartText() {
    if (m_append) {
        // Without O_CREAT an append to a file that does not exist fails instead of making one.
        m_fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && lseek(m_fd, 0, SEEK_END) >= 0) {
            // Discard cuts the file back to this length when the run does not finish.
            m_oldLength = st.st_size;
        } else if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    } else {
        m_fd = MakeTempBeside(m_path, m_temp);
    }
    if (m_fd < 0) {
        m_startMessages.push_back(IDS_CANNOT_OPEN_FILE);
        return false;
    }
    // The header is the prefix, the names code, the names each ended by "~", one more "~", the
    // record end and a form feed. Columns A and B give "A~B~~". The names are written whether or
    // not kExportFieldNames is set.
    if (m_format == kExportMerge) {
        std::string header(reinterpret_cast<const char*>(kMergePrefix), sizeof kMergePrefix);
        header.append(reinterpret_cast<const char*>(kMergeNamesCode), sizeof kMergeNamesCode);
        for (const std::string& name : m_columns) {
            if (m_settings.wpOem) CountLoss(name, MCodePage::kOem850);
            header += Encode(name, m_settings.wpOem) + "~";
        }
        header += "~";
        header.append(reinterpret_cast<const char*>(kMergeRecordEnd), sizeof kMergeRecordEnd);
        header += '\x0C';
        // Flushed at once, so a file that cannot be written fails in Start and not many records
        // later.
        return WriteBytes(header) && Flush();
    }
    if (m_options & kExportFieldNames) {
        const char separator = m_format == kExportTab ? '\t' : ',';
        std::string line;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (i > 0) line += separator;
            if (m_settings.oem) CountLoss(m_columns[i], MCodePage::kOem850);
            line += PrepareExportName(m_columns[i], m_format, m_options);
        }
        line += "\r\n";
        return WriteBytes(Encode(line, m_settings.oem)) && Flush();
    }
    return true;
}

bool AExportJob::StartLibrary() {
    const AExportFormatInfo* info = FindExportFormat(m_format);
    int fd = MakeTempBeside(m_path, m_temp);
    if (fd < 0) return false;
    // Only the name and the mode are wanted from this file; the library opens it again by its
    // path.
    close(fd);
    if (!m_library.FileOpenWrite(&m_handle, m_temp.c_str(), info->library, 0) || m_handle == 0) {
        // 0 is the mark for "no library file", which Discard and Complete go by.
        m_handle = 0;
        return false;
    }
    // The names take a row of their own: 200 records with names make 201 rows.
    const int rows = m_total + ((m_options & kExportFieldNames) ? 1 : 0);
    // The library takes the column count as a 16-bit number, so at most 32767 columns are written.
    const int columns = static_cast<int>(std::min<size_t>(m_columns.size(), 0x7FFF));
    if (!m_library.FileSetActiveSize(m_handle, rows, static_cast<int16_t>(columns), 1)) return false;
    for (int c = 0; c < columns; ++c) {
        const std::string name = LibraryColumnName(m_columns[static_cast<size_t>(c)]);
        if (!m_library.FileColSetAttributes(m_handle, c, kCellText, info->width, 0, kCellAttributes, name.c_str()))
            return false;
    }
    // Its size is the capped column count, and Step goes by it, so no cell is written outside the
    // active size.
    m_widths.assign(static_cast<size_t>(columns), 0);
    if (m_options & kExportFieldNames) {
        for (int c = 0; c < columns; ++c) {
            // The names row shows the column's own name; the dBase spelling is used only for the
            // column attributes.
            const std::string& name = m_columns[static_cast<size_t>(c)];
            CountLoss(name, LibraryCodePage(m_format));
            if (!m_library.FileSetCursor(m_handle, 0, c, 1) ||
                !m_library.FileCellSetAttributes(m_handle, kCellText, static_cast<int32_t>(name.size()), 0,
                                                 kCellAttributes) ||
                !m_library.FileCellSetAlpha(m_handle, name.c_str()))
                return false;
        }
        // m_rows is the next row to write, and row 0 now holds the names.
        m_rows = 1;
    }
    return true;
}

// True may mean only that the bytes are in the buffer, so a full disk can show up at a later
// record or in Complete.
bool AExportJob::WriteBytes(const std::string& bytes) {
    m_buffer += bytes;
    return m_buffer.size() < kFlushSize || Flush();
}

bool AExportJob::Flush() {
    if (!WriteAll(m_fd, m_buffer)) return false;
    m_buffer.clear();
    return true;
}

// False means that the run is over, whether finished, failed or cancelled; m_end tells which.
bool AExportJob::Step() {
    if (m_end != AEnd::kRunning || !m_started) return false;
    // With a total of 0 the first call already comes here and completes a file without records.
    if (m_stepped >= m_total) {
        // The reader's hold on the database ends with the reading.
        m_reader = nullptr;
        // When Complete fails it has already set the failed state through Fail.
        if (Complete()) m_end = AEnd::kFinished;
        return false;
    }
    // Counted before the reading, so positions start at 1 and a record that cannot be read still
    // moves the run on. Such a record takes no row, as m_rows grows only after a write.
    ++m_stepped;
    MRecord record;
    if (!m_reader || m_reader(m_stepped, record) <= 0) return true;

    const AExportFormatInfo* info = FindExportFormat(m_format);
    if (info && info->library) {
        for (size_t i = 0; i < m_widths.size(); ++i) {
            std::string value = PrepareExportValue(ColumnText(m_columns[i], record), m_format, m_options);
            // An empty cell is not written and leaves the column's width as it was.
            if (value.empty()) continue;
            const int c = static_cast<int>(i);
            const int32_t length = static_cast<int32_t>(std::min<size_t>(value.size(), 0x7FFFFFFF));
            if (!m_library.FileSetCursor(m_handle, m_rows, c, 1) ||
                !m_library.FileCellSetAttributes(m_handle, kCellText, length, 0, kCellAttributes)) {
                Fail(ExportJobText(IDS_EXPORT_LIBRARY_FAILED));
                return false;
            }
            // Keeps the longest value so far, in bytes of UTF-8: lengths of 12, 300 and 40 leave
            // 254.
            m_widths[i] = std::max(m_widths[i], std::min(length, kMaxWidth));
            CountLoss(value, LibraryCodePage(m_format));
            if (!m_library.FileCellSetAlpha(m_handle, value.c_str())) {
                Fail(ExportJobText(IDS_EXPORT_LIBRARY_FAILED));
                return false;
            }
        }
        ++m_rows;
        return true;
    }

    std::string out;
    if (m_format == kExportMerge) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const std::string value = PrepareExportValue(ColumnText(m_columns[i], record), m_format, m_options);
            if (m_settings.wpOem) CountLoss(value, MCodePage::kOem850);
            out += Encode(value, m_settings.wpOem);
            if (i + 1 < m_columns.size()) {
                out.append(reinterpret_cast<const char*>(kMergeFieldEnd), sizeof kMergeFieldEnd);
                out += '\x0C';
            } else {
                out.append(reinterpret_cast<const char*>(kMergeRecordEnd), sizeof kMergeRecordEnd);
                // The last position of the run ends in a zero byte, the others in a line feed.
                // With a total of 3 the third step gives 3 - 2 = 1 and so the zero.
                out += m_total - (m_stepped - 1) == 1 ? '\0' : '\x0A';
            }
        }
    } else {
        const char separator = m_format == kExportTab ? '\t' : ',';
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (i > 0) out += separator;
            const std::string value = PrepareExportValue(ColumnText(m_columns[i], record), m_format, m_options);
            if (m_settings.oem) CountLoss(value, MCodePage::kOem850);
            out += value;
        }
        out += "\r\n";
        // The line is converted as a whole after the losses were counted value by value.
        out = Encode(out, m_settings.oem);
    }
    if (!WriteBytes(out)) {
        Fail(ExportJobText(IDS_WRITE_ERROR));
        return false;
    }
    ++m_rows;
    return true;
}

// The order protects the old file: the new one is written out, synced and closed before the rename
// puts it in place.
bool AExportJob::Complete() {
    if (m_handle != 0) {
        bool ok = true;
        if (m_format == kExportDbf) {
            // The dBase columns get the width of their longest value; an empty column keeps
            // room for its name.
            for (size_t i = 0; i < m_widths.size() && ok; ++i) {
                const std::string name = LibraryColumnName(m_columns[i]);
                // A longest value of 12 gives a width of 12; an empty column named "COMPANY" gets
                // 7, and one without a name gets 1.
                int width = m_widths[i] > 0 ? m_widths[i] : std::clamp(static_cast<int>(name.size()), 1, kMaxWidth);
                ok = m_library.FileColSetAttributes(m_handle, static_cast<int32_t>(i), kCellText,
                                                    static_cast<int16_t>(width), 0, kCellAttributes, name.c_str()) != 0;
            }
        }
        uint32_t handle = m_handle;
        // Cleared before the close, so that Discard, reached through Fail, does not close the same
        // handle twice.
        m_handle = 0;
        if (!m_library.FileClose(handle)) ok = false;
        // The library only closes the file: it reaches the disk before it replaces the old one.
        ok = ok && SyncExportFile(m_temp);
        if (!ok) {
            Fail(ExportJobText(IDS_EXPORT_LIBRARY_FAILED));
            return false;
        }
    } else if (m_fd >= 0) {
        if (!Flush() || fsync(m_fd) != 0) {
            Fail(ExportJobText(IDS_WRITE_ERROR));
            return false;
        }
        // close can still report a write error. m_fd is reset before the result is looked at, as
        // the descriptor must not be closed again.
        bool closed = close(m_fd) == 0;
        m_fd = -1;
        if (!closed) {
            Fail(ExportJobText(IDS_WRITE_ERROR));
            return false;
        }
    }
    // An append has no temporary name, since its bytes are already in the target.
    if (!m_temp.empty()) {
        if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            Fail(ExportJobText(IDS_WRITE_ERROR));
            return false;
        }
        m_temp.clear();
        // The rename is kept only once the directory is on the disk; the file is complete
        // either way, so a directory that cannot be synced is not an error of the run.
        if (!SyncExportDirectory(m_path)) { /* nothing more to do: the export stands */ }
    }
    return true;
}

// Each resource is marked as gone once it is released, so a second call finds nothing to do. The
// library's file is closed before its name is removed.
void AExportJob::Discard() {
    if (m_handle != 0) {
        m_library.FileClose(m_handle);
        m_handle = 0;
    }
    if (m_fd >= 0) {
        m_buffer.clear();
        // What this run appended goes again; the earlier content was never touched.
        if (m_append && ftruncate(m_fd, static_cast<off_t>(m_oldLength)) != 0) { /* reported by the caller's message */ }
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

// Letting go of the reader here ends its hold on the database at once, even if the job object
// lives on to show its message.
void AExportJob::Fail(const std::string& message) {
    m_end = AEnd::kFailed;
    m_reader = nullptr;
    m_endMessage = message;
    Discard();
}

void AExportJob::Cancel() {
    // A run that has ended is left as it is, so a late cancel cannot undo a finished export.
    if (m_end != AEnd::kRunning) return;
    m_end = AEnd::kCancelled;
    m_reader = nullptr;
    Discard();
}

std::string AExportJob::FinishedNote() const {
    if (m_lostValues == 0) return {};
    char lost[512];
    // The string table's text serves as the format and has to take exactly one long; the one below
    // takes two strings, in both of its forms. Longer results are cut to 511 bytes.
    std::snprintf(lost, sizeof lost, MString(IDS_EXPORT_LOST_CHARACTERS).GetText(), static_cast<long>(m_lostValues));
    // Delimited text is UTF-8 and holds every character, unless "OEM" puts it in a DOS code
    // page too.
    char keeping[512];
    std::snprintf(keeping, sizeof keeping,
                  MString(m_settings.oem ? IDS_EXPORT_KEEPING_TYPES_OEM : IDS_EXPORT_KEEPING_TYPES).GetText(),
                  MString(IDS_IMPORT_FMT_CSV).GetText(), MString(IDS_IMPORT_FMT_TXT).GetText());
    return std::string(lost) + "  " + keeping;
}

// The job never shows this by itself; it is for the caller to ask for after the run.
void AExportJob::TellLostCharacters() const {
    if (m_lostValues == 0) return;
    ShowPrompt(FinishedNote(), MB_OK | MB_ICONINFORMATION, m_path);
}

// Goes by positions stepped through, unreadable ones included: 50 of 200 give 25. It reaches 100
// with the last record, one Step before the file is completed. The product is taken in 64 bits
// because a total above some 21 million would overflow an int.
int AExportJob::Percent() const {
    if (m_total == 0) return m_end == AEnd::kFinished ? 100 : 0;
    return static_cast<int>(static_cast<long long>(m_stepped) * 100 / m_total);
}

// The reader keeps plain pointers to the document and the database, so both have to outlive it.
// The hold is shared because the reader may be copied; it ends with the last copy.
AExportReader MakeListExportReader(ADatabaseDoc* document, ADatabase* database, bool selectionsOnly, int& total) {
    // Every record of the run is read under one hold, until the job lets go of its reader.
    auto reads = std::make_shared<ABulkReads>();
    if (selectionsOnly && document) {
        total = document->GetListSelCount();
        return [document, reads](int position, MRecord& record) {
            // The view is asked for anew at each record, so a view that is gone makes the record
            // unreadable instead of leaving an old pointer in use.
            ADatabaseView* view = document->GetListView();
            return view && view->ReadListRecord(true, position, record) ? 1 : 0;
        };
    }
    if (database) {
        // The total is taken once, when the reader is made; if fewer records are left later, the
        // reader returns 0 for positions it cannot reach and the job passes over them.
        total = static_cast<int>(std::min<uint32_t>(database->GetRecordCount(), 0x7FFFFFFF));
        return [database, reads](int position, MRecord& record) {
            if (!database->GoToPosition(static_cast<uint32_t>(position))) return 0;
            double id = database->GetCurrentId();
            return id != 0.0 && database->ReadRecord(record, id) ? 1 : 0;
        };
    }
    total = document ? document->GetListItemCount() : 0;
    return [document, reads](int position, MRecord& record) {
        ADatabaseView* view = document ? document->GetListView() : nullptr;
        return view && view->ReadListRecord(false, position, record) ? 1 : 0;
    };
}
