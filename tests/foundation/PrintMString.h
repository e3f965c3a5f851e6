#pragma once
// Readable failure messages for strings in assertions.
#include <ostream>

#include "foundation/MString.h"

inline void PrintTo(const MString& s, std::ostream* os) { *os << '"' << s.GetText() << '"'; }
