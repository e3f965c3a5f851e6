#pragma once
// Run-time loaded libraries (dlopen / dlsym / dlclose). The engine and the import/export
// library are shared libraries that the program loads when it needs them and whose entries it
// looks up by name.
//
// A library is always loaded from a named file: a name without a directory is taken from the
// given directory, or from the program's directory, never searched for along the system's
// library path, so a stray library elsewhere cannot stand in for ours.
#include <string>
#include <string_view>

// The file name a library of the Windows program goes by here: "IDAPI32.DLL" is
// "libidapi32.so". Names without the ".DLL" ending are returned unchanged.
std::string ModuleFileName(std::string_view windowsName);

// Loads `name` from `directory` (empty: the program's directory); a name with a directory of
// its own is loaded as it stands. Null on failure; ModuleError() tells why.
void* LoadModule(std::string_view directory, std::string_view name);

// The entry's address, or null when the module is null or has no such entry.
void* FindModuleEntry(void* module, std::string_view entryName);

// Releases a loaded module; false when it is null or the release failed.
bool FreeModule(void* module);

// The text of the last loading or lookup failure in this thread ("" when none).
std::string ModuleError();

// One loaded library, released when the object ends.
class MModule {
public:
    MModule() = default;
    MModule(std::string_view directory, std::string_view name) { Load(directory, name); }
    ~MModule() { Unload(); }
    MModule(MModule&& other) noexcept;
    MModule& operator=(MModule&& other) noexcept;
    MModule(const MModule&) = delete;
    MModule& operator=(const MModule&) = delete;

    // Releases a held library first. False on failure (Error() tells why).
    bool Load(std::string_view directory, std::string_view name);
    // False when nothing was loaded or the release failed.
    bool Unload();

    bool IsLoaded() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

    void* Entry(std::string_view entryName) const { return FindModuleEntry(m_handle, entryName); }
    template <typename Function>
    Function EntryAs(std::string_view entryName) const {
        return reinterpret_cast<Function>(Entry(entryName));
    }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};
