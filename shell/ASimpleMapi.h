#pragma once
// The messaging library behind the telephone-message commands, loaded at run time: its user
// count, the twelve entry points it must offer, and the calls the program makes, each
// answering the general failure code 2 while the library is not loaded. There is no messaging
// library on this system by default: one is used only when the setting "MapiLibrary" names it
// (and "Mapi" is on); without it the message buttons stay hidden.
#include <cstdint>
#include <string>

// A recipient as the library hands it over.
struct MapiRecipDesc {
    unsigned long ulReserved;
    unsigned long ulRecipClass;  // 1 To, 2 Cc, 3 Bcc
    char* lpszName;
    char* lpszAddress;
    unsigned long ulEIDSize;
    void* lpEntryID;
};

class ASimpleMapi {
public:
    static constexpr unsigned long kFailure = 2;
    static constexpr int kEntryCount = 12;
    // The entry point names, in the order they are looked up.
    static const char* const kEntryNames[kEntryCount];

    // Loads the library the settings name (once per process; later calls count a user more).
    bool Load();
    // The same for a library path given.
    bool LoadFrom(const std::string& path);
    bool ResolveEntries();
    static bool IsLoaded();
    // One user less; the library goes with the last. Always true.
    bool Unload();

    unsigned long Logon(uintptr_t uiParam, const char* profile, const char* password, unsigned long flags,
                        unsigned long reserved, uintptr_t* session);
    unsigned long Logoff(uintptr_t session, uintptr_t uiParam, unsigned long flags, unsigned long reserved);
    unsigned long FreeBuffer(void* buffer);
    unsigned long Address(uintptr_t session, uintptr_t uiParam, const char* caption, unsigned long editFields,
                          const char* labels, unsigned long recipientCount, MapiRecipDesc* recipients,
                          unsigned long flags, unsigned long reserved, unsigned long* newCount,
                          MapiRecipDesc** newRecipients);
};

// The program's one wrapper.
extern ASimpleMapi theSimpleMapi;

// The To and Cc texts of the recipients an address book returned: each name followed by ";",
// To recipients in `to`, Cc and Bcc in `cc`, nameless and other ones left out. At most
// `maxCount` recipients and `maxName` bytes of a name are read: the library's answer is taken as
// untrusted.
void AppendRecipients(const MapiRecipDesc* recipients, unsigned long count, std::string& to, std::string& cc,
                      unsigned long maxCount = 1000, size_t maxName = 256);
