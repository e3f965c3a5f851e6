#pragma once
// The word lists offered in the Record window's Salutation, Title and Company fields. Each is
// a section of the program's INI file named after the list, one word per key "0", "1", ...
#include <string>
#include <vector>

class MIniFile;

// The words under the section's all-digit keys, sorted in byte order (capitals first).
std::vector<std::string> ReadWordList(MIniFile& ini, const char* section);
// The words as a list keeps them: sorted in byte order, each once, no empty word (a word of
// blanks stays a word).
std::vector<std::string> NormaliseWordList(std::vector<std::string> words);
// Replaces the section by the normalised words under the keys "0", "1", ...; false when the
// file could not be written.
bool WriteWordList(MIniFile& ini, const char* section, const std::vector<std::string>& words);
