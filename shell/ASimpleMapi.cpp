/*
 * Loads a messaging library with dlopen, looks up its entry points by name and forwards calls
 * through the pointers found. The handle, user count and pointer table sit in one process-wide
 * state, so every wrapper object sees the same library. Each successful load is to be matched by
 * an Unload; the last one closes the library and empties the table, after which the forwarding
 * calls answer the failure code. AppendRecipients stands apart and only turns returned recipients
 * into text.
 */
#include "shell/ASimpleMapi.h"

#include <dlfcn.h>

#include <cstring>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "resources/resource_ids.h"

const char* const ASimpleMapi::kEntryNames[kEntryCount] = {
    "MAPILogon",    "MAPILogOff",  "MAPISendMail",   "MAPISendDocuments", "MAPIFindNext", "MAPIReadMail",
    "MAPISaveMail", "MAPIDeleteMail", "MAPIFreeBuffer", "MAPIAddress",    "MAPIDetails",  "MAPIResolveName"};

ASimpleMapi theSimpleMapi;

namespace {

// Shared by every wrapper object: the library is loaded once per process.
struct LibraryState {
    void* handle = nullptr;
    int users = 0;
    void* entries[ASimpleMapi::kEntryCount] = {};
};
LibraryState& State() {
    static LibraryState state;
    return state;
}

// Positions in kEntryNames, which ResolveEntries also uses for the pointer table: reordering the
// names without changing these would call the wrong function.
enum Entry { kLogon = 0, kLogoff = 1, kFreeBuffer = 8, kAddress = 9 };

using LogonFn = unsigned long (*)(uintptr_t, const char*, const char*, unsigned long, unsigned long, uintptr_t*);
using LogoffFn = unsigned long (*)(uintptr_t, uintptr_t, unsigned long, unsigned long);
using FreeBufferFn = unsigned long (*)(void*);
using AddressFn = unsigned long (*)(uintptr_t, uintptr_t, const char*, unsigned long, const char*, unsigned long,
                                    MapiRecipDesc*, unsigned long, unsigned long, unsigned long*, MapiRecipDesc**);

// The cast is unchecked, so F must be the signature of the entry at that index; an unresolved
// entry comes back as null.
template <typename F>
F EntryAt(int index) {
    return reinterpret_cast<F>(State().entries[index]);
}

void ClearEntries() {
    for (void*& entry : State().entries) entry = nullptr;
}

}  // namespace

bool ASimpleMapi::Load() {
    MStringHandle name(theIniFile.GetString(MString(IDS_PRODUCT_NAME).GetText(), "MapiLibrary", ""));
    // The setting matters only for the first load; once a library is open, an empty or changed
    // name still just adds a user.
    if (!State().handle && (!name || name->IsEmpty())) return false;
    return LoadFrom(name ? name->ToStdString() : std::string());
}

bool ASimpleMapi::LoadFrom(const std::string& path) {
    LibraryState& state = State();
    if (!state.handle) {
        if (path.empty()) return false;
        // RTLD_NOW makes a library with unresolved functions fail here and not in a later call.
        state.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!state.handle) return false;
        if (!ResolveEntries()) {
            // The count is still 0 here; setting it to 1 lets Unload take it back to 0, close the
            // handle and clear the entries found so far.
            state.users = 1;
            Unload();
            return false;
        }
    }
    ++state.users;
    return true;
}

bool ASimpleMapi::ResolveEntries() {
    LibraryState& state = State();
    ClearEntries();
    if (!state.handle) return false;
    for (int i = 0; i < kEntryCount; ++i) {
        state.entries[i] = dlsym(state.handle, kEntryNames[i]);
        if (!state.entries[i]) return false;
    }
    return true;
}

bool ASimpleMapi::IsLoaded() { return State().handle != nullptr; }

bool ASimpleMapi::Unload() {
    LibraryState& state = State();
    if (!state.handle) return true;
    if (state.users > 0) --state.users;
    // After two loads the first call leaves one user and the library open, the second reaches 0.
    // The pointers must go with the handle, since they lead into code that may no longer be
    // mapped.
    if (state.users == 0) {
        dlclose(state.handle);
        state.handle = nullptr;
        ClearEntries();
    }
    return true;
}

unsigned long ASimpleMapi::Logon(uintptr_t uiParam, const char* profile, const char* password, unsigned long flags,
                                 unsigned long reserved, uintptr_t* session) {
    auto f = EntryAt<LogonFn>(kLogon);
    return f ? f(uiParam, profile, password, flags, reserved, session) : kFailure;
}

unsigned long ASimpleMapi::Logoff(uintptr_t session, uintptr_t uiParam, unsigned long flags, unsigned long reserved) {
    auto f = EntryAt<LogoffFn>(kLogoff);
    return f ? f(session, uiParam, flags, reserved) : kFailure;
}

unsigned long ASimpleMapi::FreeBuffer(void* buffer) {
    auto f = EntryAt<FreeBufferFn>(kFreeBuffer);
    return f ? f(buffer) : kFailure;
}

unsigned long ASimpleMapi::Address(uintptr_t session, uintptr_t uiParam, const char* caption, unsigned long editFields,
                                   const char* labels, unsigned long recipientCount, MapiRecipDesc* recipients,
                                   unsigned long flags, unsigned long reserved, unsigned long* newCount,
                                   MapiRecipDesc** newRecipients) {
    auto f = EntryAt<AddressFn>(kAddress);
    return f ? f(session, uiParam, caption, editFields, labels, recipientCount, recipients, flags, reserved, newCount,
                 newRecipients)
             : kFailure;
}

// Appends to both texts without clearing them. A class 1 recipient named "Ann" followed by a line
// break and more text adds "Ann;" to `to`; with class 3 it would go to `cc`.
void AppendRecipients(const MapiRecipDesc* recipients, unsigned long count, std::string& to, std::string& cc,
                      unsigned long maxCount, size_t maxName) {
    if (!recipients) return;
    if (count > maxCount) count = maxCount;
    for (unsigned long i = 0; i < count; ++i) {
        const MapiRecipDesc& r = recipients[i];
        if (!r.lpszName || !*r.lpszName) continue;
        // A name is one line of at most maxName bytes, whatever the library put there.
        std::string name(r.lpszName, strnlen(r.lpszName, maxName));
        if (size_t end = name.find_first_of("\r\n"); end != std::string::npos) name.resize(end);
        if (r.ulRecipClass == 1) {
            to += name + ";";
        } else if (r.ulRecipClass == 2 || r.ulRecipClass == 3) {
            cc += name + ";";
        }
    }
}
