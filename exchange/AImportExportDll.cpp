/*
 * Finds the import/export library at run time and forwards calls to it by entry name. Load fills
 * m_module, Entry looks names up in it, and the D32_CALL macro turns each lookup into a typed
 * call. Only Load and SysInit open the library; the file operations answer 0 until one of them has
 * succeeded, and again after Free or SysExit.
 */
#include "exchange/AImportExportDll.h"

#include <string>

#include "exchange/cellfile/D32.h"
#include "platform/Module.h"
#include "platform/Paths.h"

#ifndef ORLOTVN_LIBRARY_DIR
#define ORLOTVN_LIBRARY_DIR ""
#endif

// Load reads these only while no handle is held, so a changed path has no effect until the library
// has been freed.
const char* AImportExportDll::theSearchPaths[2] = {nullptr, ORLOTVN_LIBRARY_DIR};

AImportExportDll theImportLibrary;
AImportExportDll theExportLibrary;

// Releases the module only; the library's own D32SysExit entry is called from SysExit alone.
AImportExportDll::~AImportExportDll() { Free(); }

bool AImportExportDll::Load() {
    if (m_module) return true;
    const std::string file = ModuleFileName("VIVODE32.DLL");
    // The program's directory first (an empty directory means it), then the install's.
    const char* directories[2] = {theSearchPaths[0] ? theSearchPaths[0] : "", theSearchPaths[1]};
    for (int i = 0; i < 2 && !m_module; ++i) {
        // The i > 0 test keeps an empty first slot from being skipped.
        if (i > 0 && (!directories[i] || !*directories[i])) continue;
        m_module = LoadModule(directories[i], file);
    }
    return m_module != nullptr;
}

bool AImportExportDll::Free() {
    if (m_module) FreeModule(m_module);
    m_module = nullptr;
    return true;
}

// Looking the name up at each call means no entry pointer is kept that could outlive Free.
void* AImportExportDll::Entry(const char* name) const {
    return m_module ? FindModuleEntry(m_module, name) : nullptr;
}

// Each operation: no library or no entry answers 0; else the entry's own answer.
#define D32_CALL(name, ...)                                              \
    auto fn = reinterpret_cast<name##Fn>(Entry(#name));                  \
    return fn ? fn(__VA_ARGS__) : 0

int32_t AImportExportDll::SysInit(int32_t reserved) {
    // The result needs no check: after a failed Load, Entry returns null and the macro answers 0.
    // The macro declares fn and returns, so it has to be the last statement of its function.
    Load();
    D32_CALL(D32SysInit, reserved);
}

int32_t AImportExportDll::SysExit(int32_t reserved) {
    if (!m_module) return 0;
    // The entry's code lives in the module, so it must run before Free. Its answer is dropped.
    if (auto fn = reinterpret_cast<D32SysExitFn>(Entry("D32SysExit"))) fn(reserved);
    Free();
    return 1;
}

int32_t AImportExportDll::FileOpenRead(uint32_t* handle, const char* path, int32_t reserved1, int32_t reserved2) {
    D32_CALL(D32FileOpenRead, handle, path, reserved1, reserved2);
}

int32_t AImportExportDll::FileOpenWrite(uint32_t* handle, const char* path, const char* format, int32_t reserved) {
    D32_CALL(D32FileOpenWrite, handle, path, format, reserved);
}

int32_t AImportExportDll::FileGetActiveSize(uint32_t handle, int32_t* rows, int16_t* columns, int16_t* sheets) {
    D32_CALL(D32FileGetActiveSize, handle, rows, columns, sheets);
}

int32_t AImportExportDll::FileSetActiveSize(uint32_t handle, int32_t rows, int16_t columns, int32_t sheets) {
    D32_CALL(D32FileSetActiveSize, handle, rows, columns, sheets);
}

int32_t AImportExportDll::FileColSetAttributes(uint32_t handle, int32_t column, int16_t cellType, int16_t width,
                                               int32_t decimals, int32_t flags, const char* name) {
    D32_CALL(D32FileColSetAttributes, handle, column, cellType, width, decimals, flags, name);
}

int32_t AImportExportDll::FileSetCursor(uint32_t handle, int32_t row, int32_t column, int32_t access) {
    D32_CALL(D32FileSetCursor, handle, row, column, access);
}

int32_t AImportExportDll::FileCellGetAsString(uint32_t handle, char* buffer, int32_t size) {
    D32_CALL(D32FileCellGetAsString, handle, buffer, size);
}

int32_t AImportExportDll::FileCellSetAttributes(uint32_t handle, int16_t cellType, int32_t length,
                                                int32_t decimals, int32_t flags) {
    D32_CALL(D32FileCellSetAttributes, handle, cellType, length, decimals, flags);
}

int32_t AImportExportDll::FileCellSetAlpha(uint32_t handle, const char* text) {
    D32_CALL(D32FileCellSetAlpha, handle, text);
}

// Close files before SysExit or Free; afterwards this answers 0 without reaching the library.
int32_t AImportExportDll::FileClose(uint32_t handle) { D32_CALL(D32FileClose, handle); }
