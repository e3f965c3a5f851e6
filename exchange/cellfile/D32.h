#pragma once
// The entries of libvivode32.so, the import/export library, as the program calls them. Every
// entry answers a 32-bit integer: non-zero on success, 0 on failure. A file handle is an
// opaque 32-bit value; 0 means no file. Texts are UTF-8.
//
// The program never links the library: it loads it on first use and looks each entry up by
// name at every call (exchange/AImportExportDll.h). These types are what it casts the entries
// to, so they and the definitions in D32Api.cpp must stay alike.
#include <cstdint>

extern "C" {

using D32SysInitFn = int32_t (*)(int32_t reserved);
using D32SysExitFn = int32_t (*)(int32_t reserved);
// Opens a file for reading; its format is told by its content. `reserved1` and `reserved2`
// are 0.
using D32FileOpenReadFn = int32_t (*)(uint32_t* handle, const char* path, int32_t reserved1,
                                      int32_t reserved2);
// Creates a file of the named format ("DBF4", "DIF", "SYLK", "WK1", "XLS5", ...).
using D32FileOpenWriteFn = int32_t (*)(uint32_t* handle, const char* path, const char* format,
                                       int32_t reserved);
// The used area: rows, columns, and the number of sheets (the program ignores it).
using D32FileGetActiveSizeFn = int32_t (*)(uint32_t handle, int32_t* rows, int16_t* columns,
                                           int16_t* sheets);
using D32FileSetActiveSizeFn = int32_t (*)(uint32_t handle, int32_t rows, int16_t columns,
                                           int32_t sheets);
using D32FileColSetAttributesFn = int32_t (*)(uint32_t handle, int32_t column, int16_t cellType,
                                              int16_t width, int32_t decimals, int32_t flags,
                                              const char* name);
// Moves to a cell (0-based); `access` is 0 to read it, 1 to write it.
using D32FileSetCursorFn = int32_t (*)(uint32_t handle, int32_t row, int32_t column, int32_t access);
// Copies the cursor's cell as text into `buffer` (at most size - 1 bytes and a zero byte; a
// character is never cut in two).
using D32FileCellGetAsStringFn = int32_t (*)(uint32_t handle, char* buffer, int32_t size);
using D32FileCellSetAttributesFn = int32_t (*)(uint32_t handle, int16_t cellType, int32_t length,
                                               int32_t decimals, int32_t flags);
using D32FileCellSetAlphaFn = int32_t (*)(uint32_t handle, const char* text);
// Closes a file; for a written file, 0 when it could not be completed.
using D32FileCloseFn = int32_t (*)(uint32_t handle);

}  // extern "C"
