// A messaging library for the tests: the twelve entry points, an address book that always
// returns the same picks, and a logon that an environment variable can make refuse.
#include <cstdlib>
#include <cstring>

// Stands in for a mail system with fixed answers, so a caller's handling of them can be checked
// without user input. A logon hands out a session number, which the later calls accept without
// checking. The address book returns its picks in one heap block that the caller gives back
// through MAPIFreeBuffer. Frees and logoffs are counted in file-wide totals, which two extra
// exports let a test read.
struct MapiRecipDesc {
    unsigned long ulReserved;
    unsigned long ulRecipClass;
    char* lpszName;
    char* lpszAddress;
    unsigned long ulEIDSize;
    void* lpEntryID;
};

namespace {
int theFrees = 0;
int theLogoffs = 0;
// Writable arrays, because lpszName is a plain char* and cannot take a string literal.
char kAnn[] = "Ann";
char kBob[] = "Bob";
char kCid[] = "Cid";
char kDee[] = "Dee";
char kEve[] = "Eve";
char kEmpty[] = "";
}  // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned long MAPILogon(unsigned long, const char*, const char*, unsigned long,
                                                               unsigned long, unsigned long* session) {
    // The variable is read at each logon and its mere presence refuses, even with an empty value;
    // *session is then left unwritten.
    if (std::getenv("ORLOTVN_TEST_MAPI_REFUSE")) return 1;
    *session = 42;
    return 0;
}
__attribute__((visibility("default"))) unsigned long MAPILogOff(unsigned long, unsigned long, unsigned long, unsigned long) {
    ++theLogoffs;
    return 0;
}
__attribute__((visibility("default"))) unsigned long MAPISendMail() { return 2; }
__attribute__((visibility("default"))) unsigned long MAPISendDocuments() { return 2; }
__attribute__((visibility("default"))) unsigned long MAPIFindNext() { return 2; }
__attribute__((visibility("default"))) unsigned long MAPIReadMail() { return 2; }
__attribute__((visibility("default"))) unsigned long MAPISaveMail() { return 2; }
__attribute__((visibility("default"))) unsigned long MAPIDeleteMail() { return 2; }
__attribute__((visibility("default"))) unsigned long MAPIFreeBuffer(void* buffer) {
    // Counts calls, so a null buffer adds one too.
    ++theFrees;
    std::free(buffer);
    return 0;
}
__attribute__((visibility("default"))) unsigned long MAPIAddress(unsigned long, unsigned long, const char*, unsigned long,
                                                                 const char*, unsigned long, MapiRecipDesc*,
                                                                 unsigned long, unsigned long, unsigned long* count,
                                                                 MapiRecipDesc** picked) {
    // Ann and Bob To, Cid Cc, Dee Bcc, a nameless one and one of no known class.
    const MapiRecipDesc picks[] = {{0, 1, kAnn, nullptr, 0, nullptr}, {0, 2, kCid, nullptr, 0, nullptr},
                                   {0, 1, kBob, nullptr, 0, nullptr}, {0, 3, kDee, nullptr, 0, nullptr},
                                   {0, 1, kEmpty, nullptr, 0, nullptr}, {0, 9, kEve, nullptr, 0, nullptr}};
    *count = sizeof picks / sizeof picks[0];
    *picked = static_cast<MapiRecipDesc*>(std::malloc(sizeof picks));
    // The array dies on return, so the caller gets a copy. Only the six descriptors are copied:
    // their names still point at the static arrays, and one free releases the whole block.
    std::memcpy(*picked, picks, sizeof picks);
    return 0;
}
#ifndef ORLOTVN_TEST_MAPI_PARTIAL
// Defining ORLOTVN_TEST_MAPI_PARTIAL builds a library that lacks this one entry point, so looking
// it up by name fails.
__attribute__((visibility("default"))) unsigned long MAPIDetails() { return 2; }
#endif
__attribute__((visibility("default"))) unsigned long MAPIResolveName() { return 2; }
// Nothing here resets the totals, so a test compares readings from before and after.
__attribute__((visibility("default"))) int TestMapiFrees() { return theFrees; }
__attribute__((visibility("default"))) int TestMapiLogoffs() { return theLogoffs; }
}
