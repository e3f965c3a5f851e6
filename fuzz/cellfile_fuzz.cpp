// Every reader of the import/export library on hostile bytes: the input is written to a file
// under each extension the readers know, opened through the library's own entries, and every
// cell of the area is read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/cellfile/D32.h"

extern "C" {
int32_t D32FileOpenRead(uint32_t* handle, const char* path, int32_t, int32_t);
int32_t D32FileGetActiveSize(uint32_t handle, int32_t* rows, int16_t* columns, int16_t* sheets);
int32_t D32FileSetCursor(uint32_t handle, int32_t row, int32_t column, int32_t access);
int32_t D32FileCellGetAsString(uint32_t handle, char* buffer, int32_t size);
int32_t D32FileClose(uint32_t handle);
}

// Excel workbooks and the Lotus family are read in the library's reader program
// (orlotvn-cellread), and a file that makes a library there read out of bounds ends that
// program with a sanitizer report, which it does not symbolize either. Symbolizing a report
// takes seconds, counted against the input's time limit, for frames of a library without
// symbols; so reports here are not symbolized (ASAN_OPTIONS=symbolize=1 for an artifact's).
// The Lotus conversion itself is fuzzed in-process by lotus_sheet_fuzz, the reading of the
// program's frames by sheet_frames_fuzz; here the reader program is only met by inputs that
// look like those formats.
extern "C" const char* __asan_default_options() { return "symbolize=0"; }

// A reader program that an input keeps busy is stopped after its wait, well within an input's
// time limit (unless the wait is set outside).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ORLOTVN_XLS_WAIT_SECONDS", "5", 0);
    setenv("ORLOTVN_LOTUS_WAIT_SECONDS", "5", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".xls", ".dbf", ".dif", ".slk"};
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/cellfile-fuzz-" + std::to_string(getpid());
    for (const char* ext : kExtensions) {
        std::string path = base + ext;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        uint32_t handle = 0;
        if (D32FileOpenRead(&handle, path.c_str(), 0, 0)) {
            int32_t rows = 0;
            int16_t columns = 0, sheets = 0;
            if (D32FileGetActiveSize(handle, &rows, &columns, &sheets)) {
                char cell[64];
                // The area is bounded by the library; the walk is bounded here too, to stay fast.
                for (int32_t r = 0; r < rows && r < 2000; ++r) {
                    for (int32_t c = 0; c < columns && c < 256; ++c) {
                        if (D32FileSetCursor(handle, r, c, 0)) D32FileCellGetAsString(handle, cell, sizeof cell);
                    }
                }
            }
            D32FileClose(handle);
        }
        std::remove(path.c_str());
    }
    return 0;
}
