#pragma once
// The holder of one of the maker's add-on libraries. It does not load a library itself:
// whoever loads one hands its handle over. Unloading first lets the library shut down
// through its "OrloDLLTerminate" entry when it has one.
class MHelperDll {
public:
    MHelperDll() = default;
    ~MHelperDll() { Unload(); }
    MHelperDll(const MHelperDll&) = delete;
    MHelperDll& operator=(const MHelperDll&) = delete;

    // Takes over a loaded library (a held one is unloaded first).
    void Attach(void* module);
    bool IsLoaded() const { return m_module != nullptr; }
    // False when nothing is held; otherwise shuts the library down, releases it, true.
    bool Unload();

private:
    void* m_module = nullptr;
};
