// The library's entries: a table of open files behind 32-bit handles, a cursor per file, and
// the dispatch to the format readers and writers of CellFormat.h.
//
// A handle carries the slot of its file in the low 16 bits and a use counter above them, so a
// closed handle that is used again finds nothing instead of another file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/D32.h"
#include "platform/TextCase.h"

namespace {

using namespace cellfile;

// Puts a C interface with 32-bit handles over the row readers and writers, answering 1 for success
// and 0 for failure. Reading goes through D32FileSetCursor, which loads a row into the file's
// buffer, and D32FileCellGetAsString, which copies one cell out. Writing uses the same cursor:
// D32FileCellSetAlpha fills the buffered row, which reaches the writer when the cursor moves to a
// later row or the file is closed. The table of files is shared under one mutex, while opening and
// finishing a file happen outside it.
constexpr uint32_t kMaxOpenFiles = 64;

// A slot with handle 0 is free. A used one holds either a reader or a writer, and the calls tell
// the two kinds of file apart by which pointer is set.
struct OpenFile {
    uint32_t handle = 0;
    std::unique_ptr<ACellReader> reader;
    std::unique_ptr<ACellWriter> writer;
    bool failed = false;  // a write went wrong: the file cannot be completed
    // Cursor.
    int32_t row = -1;
    int32_t column = -1;
    // The row last read, or the row being written.
    int32_t cachedRow = -1;
    // When writing, it is only as long as the highest column set so far.
    std::vector<std::string> cells;
};

// Guards g_files and g_uses. Find, NewSlot and FlushRow take no lock themselves, so their callers
// must hold it for as long as they use the OpenFile pointer.
std::mutex g_lock;
std::vector<OpenFile> g_files(kMaxOpenFiles);
uint32_t g_uses = 0;

// Handle 0x00030002 gives slot 1 and matches only if that slot still stores the same number. A low
// half of 0 wraps to 0xFFFFFFFF and fails the range test.
OpenFile* Find(uint32_t handle) {
    if (handle == 0) return nullptr;
    uint32_t slot = (handle & 0xFFFF) - 1;
    if (slot >= kMaxOpenFiles || g_files[slot].handle != handle) return nullptr;
    return &g_files[slot];
}

OpenFile* NewSlot() {
    for (uint32_t slot = 0; slot < kMaxOpenFiles; ++slot) {
        if (g_files[slot].handle != 0) continue;
        // Fifteen bits keep the handle positive when a caller holds it as a signed number; after
        // 0x7FFF the counter goes on with 1. The first file opened gets 0x00010001.
        g_uses = (g_uses + 1) & 0x7FFF;
        if (g_uses == 0) g_uses = 1;
        OpenFile& f = g_files[slot];
        f = OpenFile();
        f.handle = (g_uses << 16) | (slot + 1);
        return &f;
    }
    return nullptr;
}

// Hands the buffered row to the writer.
bool FlushRow(OpenFile& f) {
    if (!f.writer || f.cachedRow < 0) return true;
    bool ok = f.writer->WriteRow(f.cachedRow, f.cells);
    if (!ok) f.failed = true;
    f.cachedRow = -1;
    f.cells.clear();
    return ok;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t D32SysInit(int32_t) { return 1; }

__attribute__((visibility("default"))) int32_t D32SysExit(int32_t) { return 1; }

__attribute__((visibility("default"))) int32_t D32FileOpenRead(uint32_t* handle, const char* path,
                                                               int32_t, int32_t) {
    if (!handle) return 0;
    *handle = 0;
    if (!path || !*path) return 0;
    // Opened before the lock is taken, so a slow file does not hold up calls on other handles.
    std::unique_ptr<ACellReader> reader = OpenReader(path);
    if (!reader) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = NewSlot();
    if (!f) return 0;
    f->reader = std::move(reader);
    *handle = f->handle;
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileOpenWrite(uint32_t* handle, const char* path,
                                                                const char* format, int32_t) {
    if (!handle) return 0;
    *handle = 0;
    if (!path || !*path || !format) return 0;
    std::unique_ptr<ACellWriter> writer = MakeWriter(format);
    if (!writer || !writer->Create(path)) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = NewSlot();
    if (!f) return 0;
    f->writer = std::move(writer);
    *handle = f->handle;
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileGetActiveSize(uint32_t handle, int32_t* rows,
                                                                    int16_t* columns, int16_t* sheets) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    if (!f || !f->reader) return 0;
    // Limited before the narrowing cast to int16_t below, which could otherwise change the value.
    int32_t c = std::clamp<int32_t>(f->reader->ColumnCount(), 0, kMaxColumns);
    if (rows) *rows = std::clamp<int32_t>(f->reader->RowCount(), 0, kMaxRows);
    if (columns) *columns = static_cast<int16_t>(c);
    if (sheets) *sheets = 1;
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileSetActiveSize(uint32_t handle, int32_t rows,
                                                                    int16_t columns, int32_t) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    if (!f || !f->writer || rows < 0 || columns < 0) return 0;
    if (!f->writer->SetSize(rows, columns)) {
        // Remembered so that closing reports failure even if the later calls succeed.
        f->failed = true;
        return 0;
    }
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileColSetAttributes(uint32_t handle, int32_t column,
                                                                       int16_t, int16_t width, int32_t,
                                                                       int32_t, const char* name) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    if (!f || !f->writer || column < 0 || column >= kMaxColumns) return 0;
    if (!f->writer->SetColumn(column, width, name ? name : "")) {
        f->failed = true;
        return 0;
    }
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileSetCursor(uint32_t handle, int32_t row,
                                                                int32_t column, int32_t access) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    if (!f || row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns) return 0;
    if (access == 0) {
        if (!f->reader || row >= f->reader->RowCount() || column >= f->reader->ColumnCount()) return 0;
        // Moving along the columns of the loaded row reads nothing again.
        if (f->cachedRow != row) {
            // Cleared first because a failed read may leave the cells half changed;
            // D32FileCellGetAsString then refuses until a row loads.
            f->cachedRow = -1;
            if (!f->reader->ReadRow(row, f->cells)) return 0;
            f->cachedRow = row;
        }
    } else {
        if (!f->writer) return 0;
        // Rows are written in order: a row left behind is complete.
        if (f->cachedRow >= 0 && row != f->cachedRow) {
            // With row 5 buffered, row 4 is refused, while row 7 first sends row 5 to the writer.
            if (row < f->cachedRow || !FlushRow(*f)) return 0;
        }
        // From here the row counts as being written, so it reaches the writer even if no cell is
        // set.
        f->cachedRow = row;
    }
    f->row = row;
    f->column = column;
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileCellGetAsString(uint32_t handle, char* buffer,
                                                                      int32_t size) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    if (!f || !f->reader || !buffer || size <= 0 || f->cachedRow < 0 || f->row != f->cachedRow) return 0;
    static const std::string empty;
    // A row may hold fewer cells than the sheet has columns; a cell beyond its end reads as empty
    // text, not as an error.
    const std::string& text =
        static_cast<size_t>(f->column) < f->cells.size() ? f->cells[static_cast<size_t>(f->column)] : empty;
    // One byte is kept for the terminator: a size of 4 leaves at most 3 bytes of text, and a size
    // of 1 gives an empty string.
    const size_t n = Utf8FitBytes(text, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileCellSetAttributes(uint32_t handle, int16_t,
                                                                        int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    // The attributes are not stored; the answer only tells whether a row is being written.
    return f && f->writer && f->cachedRow >= 0 ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t D32FileCellSetAlpha(uint32_t handle, const char* text) {
    std::lock_guard<std::mutex> lock(g_lock);
    OpenFile* f = Find(handle);
    if (!f || !f->writer || f->cachedRow < 0 || f->column < 0) return 0;
    size_t c = static_cast<size_t>(f->column);
    // Columns skipped over become empty texts: setting column 3 in an empty row makes four cells.
    if (f->cells.size() <= c) f->cells.resize(c + 1);
    f->cells[c] = text ? text : "";
    return 1;
}

__attribute__((visibility("default"))) int32_t D32FileClose(uint32_t handle) {
    std::unique_ptr<ACellWriter> writer;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        OpenFile* f = Find(handle);
        if (!f) return 0;
        if (f->writer) {
            // The flush stands first so that the last row is still handed over when an earlier
            // step failed.
            ok = FlushRow(*f) && !f->failed;
            // Taken out of the slot so that the slot can be freed at once and Finish runs without
            // the lock.
            writer = std::move(f->writer);
        }
        *f = OpenFile();
    }
    // Finish is called even after a failed write. The handle is gone whatever the result, so
    // closing cannot be retried.
    if (writer && !writer->Finish()) ok = false;
    return ok ? 1 : 0;
}

}  // extern "C"
