/*
 * Loads the database engine's library at run time and offers the engine's functions under their
 * own names as forwarders into it. DbiInitFn loads the library and DbiExit frees it. The
 * forwarders made by DBI_FORWARD share the handle g_engine, take their entry from a static slot
 * and pass the arguments and the result through unchanged. Unloading empties the slots before the
 * library goes, so calls after a new load look their entries up afresh.
 */
#include "database/EngineLoader.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/MRegistryValue.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "resources/resource_ids.h"

namespace {

// Null while no library is loaded. Only LoadEngineLibrary sets it and only UnloadEngineLibrary
// clears it. It is read without a lock, so neither may run while another thread is inside a
// forwarder.
void* g_engine = nullptr;

// A lookup that keeps nothing, for DbiInitFn and DbiExit. The caller checks g_engine first and
// names the function's type, which nothing here can compare with the real entry.
template <typename Function>
Function Entry(const char* name) {
    return reinterpret_cast<Function>(FindModuleEntry(g_engine, name));
}

// One forwarding function's entry, looked up by name at its first call after a load and kept
// until the library is freed: a symbol lookup on every engine call costs more than many of
// the calls themselves. A missing entry is not kept, so it is looked for again next time.
class EntrySlot;
// Guards the list of slots, not the entries in them, which are atomic. Slots register at the first
// call of their forwarder, which may happen on several threads at once.
std::mutex g_slotsMutex;
std::vector<EntrySlot*>& Slots() {
    // Built at first use, so it exists before the first slot is added, whatever the order of
    // static initialization.
    static std::vector<EntrySlot*> slots;
    return slots;
}

class EntrySlot {
public:
    explicit EntrySlot(const char* name) : m_name(name) {
        std::lock_guard<std::mutex> hold(g_slotsMutex);
        // A slot is never taken off the list, so it must live until the program ends, as the
        // static ones in DBI_FORWARD do.
        Slots().push_back(this);
    }
    template <typename Function>
    Function Get() {
        void* entry = m_entry.load(std::memory_order_acquire);
        // Two threads may both find the slot empty and look the name up. Both store the same
        // address, so no lock is needed here.
        if (!entry && g_engine) {
            entry = FindModuleEntry(g_engine, m_name);
            m_entry.store(entry, std::memory_order_release);
        }
        return reinterpret_cast<Function>(entry);
    }
    void Forget() { m_entry.store(nullptr, std::memory_order_release); }

private:
    // Only the pointer is kept, so the text must outlive the slot; DBI_FORWARD passes a string
    // literal.
    const char* m_name;
    std::atomic<void*> m_entry{nullptr};
};

// The entries of a freed library must never be called again, and a later load may be another
// file.
void ForgetEntries() {
    // Held for the whole walk, since a slot added meanwhile could move the vector's storage under
    // the loop.
    std::lock_guard<std::mutex> hold(g_slotsMutex);
    for (EntrySlot* slot : Slots()) slot->Forget();
}

}  // namespace

// Null while no library is loaded. An entry looked up through this handle must not be kept past
// UnloadEngineLibrary, which can empty only the registered slots.
void* EngineLibraryHandle() { return g_engine; }

// Prefers the program's own directory when the library file is there. The fallback is returned
// without a look at whether it holds the file.
std::string DefaultEngineDirectory() {
    const std::string program = ProgramDirectory();
    // F_OK asks only whether the file exists; a file that cannot be loaded still selects this
    // directory.
    if (::access(JoinPath(program, ModuleFileName("IDAPI32.DLL")).c_str(), F_OK) == 0) return program;
    return PrivateLibraryDirectory();
}

// Returns no result: a caller sees success only by g_engine being set. It stays null when the
// current directory cannot be read, the library's directory cannot be entered or LoadModule gives
// nothing. The change of directory holds for the whole process, so relative paths used by other
// threads meanwhile resolve against the library's directory.
void LoadEngineLibrary() {
    // A repeated call keeps the loaded library. Loading again would overwrite the handle and leave
    // the slots with entries from the earlier load.
    if (g_engine) return;
    // The library's directory; without a setting, where the build or the install put it.
    MRegistryString dllPath(IDS_BDE_KEY, IDS_BDE_DLLPATH, DefaultEngineDirectory().c_str());
    std::string dir = ToSlashes(dllPath.Get().View());
    // A directory such as "lib/engine" becomes "lib/engine/". An empty one stays empty, as a slash
    // added to it would name the root directory.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    char current[4096];
    // Without a directory to come back to, nothing is loaded. This includes a current path that
    // does not fit the buffer with its closing zero, that is, one of more than 4,095 bytes.
    if (!::getcwd(current, sizeof current)) return;
    // The library is entered as the current directory while it loads, as its own files may be
    // found from there; the caller's directory comes back whatever happens.
    if (::chdir(dir.empty() ? "." : dir.c_str()) == 0) {
        g_engine = LoadModule(dir, ModuleFileName("IDAPI32.DLL"));
    }
    // Runs after a failed load too. When the library's directory could not be entered, it merely
    // enters the current one again.
    if (::chdir(current) != 0) {
        // The directory the program stood in has gone; nothing better to return to.
    }
}

// Gives 1 when the library was freed, and 0 when none was loaded or FreeModule reported failure.
int UnloadEngineLibrary() {
    if (!g_engine) return 0;
    // Comes before the free, so that no slot holds an address inside a library that is already
    // gone.
    ForgetEntries();
    bool freed = FreeModule(g_engine);
    // Cleared even when the free failed: the forwarders then answer kDbiEngineMissing, and a later
    // load starts from nothing.
    g_engine = nullptr;
    return freed ? 1 : 0;
}

// Every forwarding function: the library and the entry must be there.
#define DBI_FORWARD(name, params, args)                                  \
    DbiResult name params {                                              \
        if (!g_engine) return kDbiEngineMissing;                         \
        static EntrySlot slot(#name);                                    \
        auto entry = slot.Get<decltype(&::name)>();                      \
        if (!entry) return kDbiEngineMissing;                            \
        return entry args;                                               \
    }

// Loads the library if needed, then starts the engine. When the engine itself returns an error,
// the library stays loaded, and DbiExit or UnloadEngineLibrary has to free it.
DbiResult DbiInitFn(uint16_t version, const DbiEnv* env) {
    LoadEngineLibrary();
    auto entry = g_engine ? Entry<decltype(&::DbiInitFn)>("DbiInitFn") : nullptr;
    if (!entry) {
        // Reached with a library that lacks the entry, which is then freed, or with none at all,
        // where the call does nothing.
        UnloadEngineLibrary();
        return kDbiEngineMissing;
    }
    return entry(version, env);
}

// Ends the engine and frees its library. A second call in a row finds no library and answers
// kDbiEngineMissing.
DbiResult DbiExit() {
    if (!g_engine) return kDbiEngineMissing;
    auto entry = Entry<decltype(&::DbiExit)>("DbiExit");
    // The engine's own exit has to run while its code is still loaded, so its result is kept
    // across the unload. The library is freed whatever that result is, even when the entry is
    // missing.
    DbiResult result = entry ? entry() : kDbiEngineMissing;
    UnloadEngineLibrary();
    return result;
}

// Each use defines one function with a slot of its own: the first DbiSetToBegin looks up
// "DbiSetToBegin", later calls reuse the address until an unload. The name must be the one the
// library exports and must not be overloaded, since decltype takes the entry's type from it. The
// last argument repeats the parameters in their order; swapping two of one type, such as
// fieldCount1 and partialLength1 in DbiSetRange, would still compile and pass wrong values.
DBI_FORWARD(DbiSetPrivateDir, (const char* directory), (directory))
DBI_FORWARD(DbiOpenDatabase,
            (const char* name, const char* type, DbiOpenMode mode, DbiShareMode share, const char* password,
             DbiDbHandle* db),
            (name, type, mode, share, password, db))
DBI_FORWARD(DbiCloseDatabase, (DbiDbHandle * db), (db))
DBI_FORWARD(DbiGetNetUserName, (char* name), (name))
DBI_FORWARD(DbiOpenCfgInfoList,
            (DbiObjHandle config, DbiOpenMode mode, DbiCfgMode cfgMode, const char* nodePath, DbiCurHandle* cursor),
            (config, mode, cfgMode, nodePath, cursor))
DBI_FORWARD(DbiUseIdleTime, (), ())
DBI_FORWARD(DbiOpenTable,
            (DbiDbHandle db, const char* path, const char* driverType, const char* indexName, const char* indexTag,
             uint16_t indexId, DbiOpenMode mode, DbiShareMode share, DbiXltMode xlt, bool uniDirectional,
             const void* optParams, DbiCurHandle* cursor),
            (db, path, driverType, indexName, indexTag, indexId, mode, share, xlt, uniDirectional, optParams, cursor))
DBI_FORWARD(DbiCloseCursor, (DbiCurHandle * cursor), (cursor))
DBI_FORWARD(DbiGetCursorProps, (DbiCurHandle cursor, DbiCursorProps* props), (cursor, props))
DBI_FORWARD(DbiCreateTable, (DbiDbHandle db, bool overwrite, const DbiTableDesc* desc), (db, overwrite, desc))
DBI_FORWARD(DbiDoRestructure,
            (DbiDbHandle db, uint16_t descCount, const DbiTableDesc* desc, const char* saveAs,
             const char* keyViolTable, const char* problemsTable, bool analyzeOnly),
            (db, descCount, desc, saveAs, keyViolTable, problemsTable, analyzeOnly))
DBI_FORWARD(DbiAddIndex,
            (DbiDbHandle db, DbiCurHandle cursor, const char* path, const char* driverType, const DbiIndexDesc* index,
             const char* keyViolTable),
            (db, cursor, path, driverType, index, keyViolTable))
DBI_FORWARD(DbiSwitchToIndex,
            (DbiCurHandle * cursor, const char* indexName, const char* indexTag, uint16_t indexId, bool keepCurrent),
            (cursor, indexName, indexTag, indexId, keepCurrent))
DBI_FORWARD(DbiCopyTable,
            (DbiDbHandle db, bool overwrite, const char* source, const char* driverType, const char* destination),
            (db, overwrite, source, driverType, destination))
DBI_FORWARD(DbiDeleteTable, (DbiDbHandle db, const char* path, const char* driverType), (db, path, driverType))
DBI_FORWARD(DbiCheckTable, (DbiDbHandle db, const char* path), (db, path))
DBI_FORWARD(DbiSetToBegin, (DbiCurHandle cursor), (cursor))
DBI_FORWARD(DbiSetToEnd, (DbiCurHandle cursor), (cursor))
DBI_FORWARD(DbiGetNextRecord, (DbiCurHandle cursor, DbiLockType lock, void* buf, DbiRecordProps* props),
            (cursor, lock, buf, props))
DBI_FORWARD(DbiGetPriorRecord, (DbiCurHandle cursor, DbiLockType lock, void* buf, DbiRecordProps* props),
            (cursor, lock, buf, props))
DBI_FORWARD(DbiGetRecord, (DbiCurHandle cursor, DbiLockType lock, void* buf, DbiRecordProps* props),
            (cursor, lock, buf, props))
DBI_FORWARD(DbiGetRecordCount, (DbiCurHandle cursor, uint32_t* count), (cursor, count))
DBI_FORWARD(DbiGetChangeStamp, (DbiCurHandle cursor, uint64_t* stamp), (cursor, stamp))
DBI_FORWARD(DbiGetOthersStamp, (DbiCurHandle cursor, uint64_t* stamp), (cursor, stamp))
DBI_FORWARD(DbiGetSeqNo, (DbiCurHandle cursor, uint32_t* seqNo), (cursor, seqNo))
DBI_FORWARD(DbiSetToSeqNo, (DbiCurHandle cursor, uint32_t seqNo), (cursor, seqNo))
DBI_FORWARD(DbiSetToCursor, (DbiCurHandle destination, DbiCurHandle source), (destination, source))
DBI_FORWARD(DbiSetToKey,
            (DbiCurHandle cursor, DbiSearchCond cond, bool directKey, uint16_t fieldCount, uint16_t partialLength,
             const void* keyBuffer),
            (cursor, cond, directKey, fieldCount, partialLength, keyBuffer))
DBI_FORWARD(DbiSetRange,
            (DbiCurHandle cursor, bool keyItself, uint16_t fieldCount1, uint16_t partialLength1, const void* key1,
             bool key1Included, uint16_t fieldCount2, uint16_t partialLength2, const void* key2, bool key2Included),
            (cursor, keyItself, fieldCount1, partialLength1, key1, key1Included, fieldCount2, partialLength2, key2,
             key2Included))
DBI_FORWARD(DbiResetRange, (DbiCurHandle cursor), (cursor))
DBI_FORWARD(DbiInitRecord, (DbiCurHandle cursor, void* buf), (cursor, buf))
DBI_FORWARD(DbiInsertRecord, (DbiCurHandle cursor, DbiLockType lock, void* buf), (cursor, lock, buf))
DBI_FORWARD(DbiModifyRecord, (DbiCurHandle cursor, void* buf, bool freeLock), (cursor, buf, freeLock))
DBI_FORWARD(DbiDeleteRecord, (DbiCurHandle cursor, void* buf), (cursor, buf))
DBI_FORWARD(DbiRelRecordLock, (DbiCurHandle cursor, bool all), (cursor, all))
DBI_FORWARD(DbiSaveChanges, (DbiCurHandle cursor), (cursor))
DBI_FORWARD(DbiGetField, (DbiCurHandle cursor, uint16_t fieldNum, const void* buf, void* dest, bool* blank),
            (cursor, fieldNum, buf, dest, blank))
DBI_FORWARD(DbiPutField, (DbiCurHandle cursor, uint16_t fieldNum, void* buf, const void* source),
            (cursor, fieldNum, buf, source))
DBI_FORWARD(DbiOpenBlob, (DbiCurHandle cursor, void* buf, uint16_t fieldNum, DbiOpenMode mode),
            (cursor, buf, fieldNum, mode))
DBI_FORWARD(DbiGetBlobSize, (DbiCurHandle cursor, const void* buf, uint16_t fieldNum, uint32_t* size),
            (cursor, buf, fieldNum, size))
DBI_FORWARD(DbiGetBlob,
            (DbiCurHandle cursor, const void* buf, uint16_t fieldNum, uint32_t offset, uint32_t length, void* dest,
             uint32_t* got),
            (cursor, buf, fieldNum, offset, length, dest, got))
DBI_FORWARD(DbiPutBlob,
            (DbiCurHandle cursor, void* buf, uint16_t fieldNum, uint32_t offset, uint32_t length, const void* source),
            (cursor, buf, fieldNum, offset, length, source))
DBI_FORWARD(DbiTruncateBlob, (DbiCurHandle cursor, void* buf, uint16_t fieldNum, uint32_t length),
            (cursor, buf, fieldNum, length))
DBI_FORWARD(DbiFreeBlob, (DbiCurHandle cursor, void* buf, uint16_t fieldNum), (cursor, buf, fieldNum))
DBI_FORWARD(DbiGetLdObj, (DbiCurHandle cursor, DbiObjHandle* languageDriver), (cursor, languageDriver))
DBI_FORWARD(DbiNativeToAnsi,
            (DbiObjHandle languageDriver, char* ansi, const char* native, uint32_t length, bool* dataLoss),
            (languageDriver, ansi, native, length, dataLoss))
DBI_FORWARD(DbiAnsiToNative,
            (DbiObjHandle languageDriver, char* native, const char* ansi, uint32_t length, bool* dataLoss),
            (languageDriver, native, ansi, length, dataLoss))
DBI_FORWARD(DbiGetErrorInfo, (bool full, DbiErrorInfo* info), (full, info))
DBI_FORWARD(DbiGetErrorString, (DbiResult code, char* message), (code, message))
DBI_FORWARD(DbiGetErrorContext, (int16_t context, char* text), (context, text))
DBI_FORWARD(DbiGetErrorText, (int16_t which, char* text, uint32_t size, uint32_t* length),
            (which, text, size, length))
DBI_FORWARD(DbiBeginTran, (DbiDbHandle db, DbiTranHandle* transaction), (db, transaction))
DBI_FORWARD(DbiEndTran, (DbiDbHandle db, DbiTranHandle transaction, DbiTranEnd end), (db, transaction, end))
DBI_FORWARD(DbiEndTranAside,
            (DbiDbHandle db, DbiTranHandle transaction, DbiTranEnd end, DbiRunWork run, void* context),
            (db, transaction, end, run, context))
DBI_FORWARD(DbiHoldReads, (DbiDbHandle db), (db))
DBI_FORWARD(DbiReleaseReads, (DbiDbHandle db), (db))
DBI_FORWARD(DbiOtherSessions, (bool* others), (others))
DBI_FORWARD(DbiHoldsFile, (const char* path, bool* held), (path, held))
DBI_FORWARD(DbiIsTableFile, (const char* path, bool* table), (path, table))
DBI_FORWARD(DbiTableFileHasField, (const char* path, const char* field, bool* has), (path, field, has))
DBI_FORWARD(DbiScanFields,
            (DbiCurHandle cursor, bool forward, uint16_t fieldCount, const uint16_t* fields, uint32_t maxRows,
             DbiScanVisit visit, void* context, uint32_t* rowsRead),
            (cursor, forward, fieldCount, fields, maxRows, visit, context, rowsRead))
DBI_FORWARD(DbiSetToScanRow, (DbiCurHandle cursor, uint32_t row, void* recordBuffer), (cursor, row, recordBuffer))
DBI_FORWARD(DbiReadScanRows, (DbiCurHandle cursor, const uint32_t* rows, uint32_t count), (cursor, rows, count))
