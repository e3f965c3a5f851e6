#pragma once
// Text helpers shared by the record's source files (not part of the record's interface).
#include <string_view>

#include "foundation/MString.h"

namespace RecordText {
// The longest prefix of at most `limit` characters that ends between letters.
std::string_view CutChars(std::string_view text, int limit);
void SetCut(MString& member, const char* text, int limit);
// Trailing blanks removed.
void SetTrimmed(MString& member, const char* text);
// Cut to `limit`, then trailing blanks removed.
void SetCutTrimmed(MString& member, const char* text, int limit);
}  // namespace RecordText
