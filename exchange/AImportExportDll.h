#pragma once
// AImportExportDll: the program's door to its import/export library (libvivode32.so). The
// library is never linked: Load opens it on first use, and every operation looks its entry up
// again at the call. A missing library or entry answers 0, so the program runs without it and
// the Import and Export dialogs offer only the formats the program reads and writes itself.
//
// The library is looked for in the program's directory (where the build puts it) and then in
// the program's private library directory of the install.
#include <cstdint>

class AImportExportDll {
public:
    AImportExportDll() = default;
    ~AImportExportDll();
    AImportExportDll(const AImportExportDll&) = delete;
    AImportExportDll& operator=(const AImportExportDll&) = delete;

    // True when a handle is held (loaded now or before).
    bool Load();
    bool IsLoaded() const { return m_module != nullptr; }
    // Releases the library; always true.
    bool Free();

    // Load, then the entry.
    int32_t SysInit(int32_t reserved);
    // The entry, then Free even when the entry is missing; 1 when a handle was held, else 0.
    int32_t SysExit(int32_t reserved);
    int32_t FileOpenRead(uint32_t* handle, const char* path, int32_t reserved1, int32_t reserved2);
    int32_t FileOpenWrite(uint32_t* handle, const char* path, const char* format, int32_t reserved);
    int32_t FileGetActiveSize(uint32_t handle, int32_t* rows, int16_t* columns, int16_t* sheets);
    int32_t FileSetActiveSize(uint32_t handle, int32_t rows, int16_t columns, int32_t sheets);
    int32_t FileColSetAttributes(uint32_t handle, int32_t column, int16_t cellType, int16_t width,
                                 int32_t decimals, int32_t flags, const char* name);
    int32_t FileSetCursor(uint32_t handle, int32_t row, int32_t column, int32_t access);
    int32_t FileCellGetAsString(uint32_t handle, char* buffer, int32_t size);
    int32_t FileCellSetAttributes(uint32_t handle, int16_t cellType, int32_t length, int32_t decimals,
                                  int32_t flags);
    int32_t FileCellSetAlpha(uint32_t handle, const char* text);
    int32_t FileClose(uint32_t handle);

    // Where Load looks, in order (the file name included). Tests point the first at another
    // file; empty entries are skipped.
    static const char* theSearchPaths[2];

private:
    void* Entry(const char* name) const;
    void* m_module = nullptr;
};

// The import side's instance and the export side's; each loads and frees on its own.
extern AImportExportDll theImportLibrary;
extern AImportExportDll theExportLibrary;
