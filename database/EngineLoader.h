#pragma once
// The database engine is a library loaded at run time: the engine's start loads it from the
// directory its registry configuration names (DLLPATH), and every engine entry of
// engine/IdapiTypes.h is a forwarding function here that looks its entry up by name at its
// first call after each load. Without the library, or without the entry, a call answers kDbiEngineMissing (0x210A).
#include <string>

#include "engine/IdapiTypes.h"

// The engine library's directory when the configuration names none: the program's own
// directory when the library is there (the build tree), else the install's private library
// directory.
std::string DefaultEngineDirectory();
// Loads the library unless it is loaded; the handle tells whether it worked.
void LoadEngineLibrary();
// Frees the library when loaded: nonzero when it was released, 0 when nothing was loaded or
// the release failed.
int UnloadEngineLibrary();
// The loaded library, or null.
void* EngineLibraryHandle();
