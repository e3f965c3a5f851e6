#pragma once
// Small system routines of the class library: file and folder tests, free space, message
// pumps through the idle service, and the 16-bit text checksum.
#include <cstdint>

#include "foundation/MString.h"

// True when the path names an existing file or folder, or, when its name part holds * or ?,
// when something in that folder matches. An empty text is not a file.
bool FileExists(const char* pathOrPattern);

// Looks for the name in the system directory, the program directory and as given, in this
// order; the first that exists replaces the name (as given leaves it) and gives true.
bool LocateFile(MString& name);

// Result codes of CheckDirectory.
inline constexpr int kDirectoryOk = 0;
inline constexpr int kDirectoryNoPlace = 3;    // no path at all
inline constexpr int kDirectoryNotFound = 18;  // the folder does not exist

// 0 when the folder exists (one trailing separator is ignored), 18 when it does not, 3 for an
// empty path.
int CheckDirectory(const char* folder);

// Bytes free to the user on the file system of `path`; 0 when it cannot be told.
uint64_t GetDirectoryFreeSpace(const char* path);
// The same for the temporary directory.
uint64_t GetTempDriveFreeSpace();

// Lets the waiting events through (the idle service); returns 0.
int PumpPendingMessages();
// Lets events through for `milliseconds` (0: one pass).
void PumpMessagesFor(uint32_t milliseconds);

// The 16-bit checksum of the text without its trailing blanks: CRC-16 (polynomial 0x1021,
// start 0, no reflection, no final XOR) with its two bytes swapped. Letters are hashed as
// they are, whatever `foldCase` says: stored checksums depend on it. Empty or blank text
// gives 0.
uint16_t HashText(const char* text, bool foldCase = false);
