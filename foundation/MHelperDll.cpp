/*
 * Shuts the held library down through its own exit entry first, because that code must still be
 * loaded.
 */
#include "foundation/MHelperDll.h"

#include "platform/Module.h"

void MHelperDll::Attach(void* module) {
    if (module != m_module) Unload();
    m_module = module;
}

bool MHelperDll::Unload() {
    if (!m_module) return false;
    if (void* entry = FindModuleEntry(m_module, "OrloDLLTerminate")) reinterpret_cast<void (*)()>(entry)();
    FreeModule(m_module);
    m_module = nullptr;
    return true;
}
