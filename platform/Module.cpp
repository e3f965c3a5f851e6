/*
 * Builds the path of a shared library, opens it with the system's dynamic loader and keeps the
 * text of a failure for the calling thread. The free functions work on bare handles. MModule owns
 * one handle, goes through those functions for loading, lookup and release, and keeps its own copy
 * of the error text of a failed load or release.
 */
#include "platform/Module.h"

#include <dlfcn.h>

#include <utility>

#include "platform/Paths.h"

namespace {

thread_local std::string lastError;

void NoteFailure(const std::string& fallback) {
    const char* e = dlerror();
    lastError = e ? e : fallback;
}

std::string ModulePath(std::string_view directory, std::string_view name) {
    std::string n = ToSlashes(name);
    if (n.find('/') != std::string::npos) return n;
    std::string dir = directory.empty() ? ProgramDirectory() : ToSlashes(directory);
    // dlopen searches the library path for a name without '/': keep one in every path.
    std::string path = JoinPath(dir, n);
    if (path.find('/') == std::string::npos) path = "./" + path;
    return path;
}

}  // namespace

// Any directory is dropped when the ending matches: "C:\BIN\IDAPI32.DLL" gives "libidapi32.so".
// Only A to Z are lowered, whatever the locale.
std::string ModuleFileName(std::string_view windowsName) {
    std::string name(PathFileName(windowsName));
    if (name.size() < 4) return std::string(windowsName);
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext != ".dll") return std::string(windowsName);
    std::string base = name.substr(0, name.size() - 4);
    for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return "lib" + base + ".so";
}

void* LoadModule(std::string_view directory, std::string_view name) {
    if (name.empty()) {
        lastError = "no library name";
        return nullptr;
    }
    std::string path = ModulePath(directory, name);
    dlerror();
    // RTLD_NOW makes an undefined function fail here instead of at its first call; RTLD_LOCAL
    // keeps this library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) NoteFailure("cannot load " + path);
    else lastError.clear();
    return handle;
}

void* FindModuleEntry(void* module, std::string_view entryName) {
    if (!module) {
        lastError = "no library loaded";
        return nullptr;
    }
    // A symbol can exist with a null value, and then dlsym reports no error. Clearing first keeps
    // an older message from being taken for this lookup's.
    dlerror();
    void* entry = dlsym(module, std::string(entryName).c_str());
    if (!entry) NoteFailure("no entry " + std::string(entryName));
    return entry;
}

bool FreeModule(void* module) {
    if (!module) return false;
    dlerror();
    if (dlclose(module) != 0) {
        NoteFailure("cannot release the library");
        return false;
    }
    return true;
}

std::string ModuleError() { return lastError; }

MModule::MModule(MModule&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error)) {}

MModule& MModule::operator=(MModule&& other) noexcept {
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool MModule::Load(std::string_view directory, std::string_view name) {
    // The old library goes first, so a failed load leaves the object empty.
    Unload();
    m_handle = LoadModule(directory, name);
    if (!m_handle) {
        m_error = ModuleError();
        return false;
    }
    m_path = ModulePath(directory, name);
    m_error.clear();
    return true;
}

bool MModule::Unload() {
    if (!m_handle) return false;
    bool ok = FreeModule(m_handle);
    if (!ok) m_error = ModuleError();
    // The handle is dropped even when the release failed, so the destructor does not try it again.
    m_handle = nullptr;
    m_path.clear();
    return ok;
}
