#pragma once
// What the Import dialog decides without a window: the formats it offers (all of them with
// the import/export library, the program's own five without), the format code and the file
// filter of a format's text, the column layouts kept in the program's INI file (shared with
// the Export dialog), and the column codes handed to the run.
#include <cstdint>
#include <string>
#include <vector>

// The format texts in list order.
std::vector<std::string> ImportFormatNames(bool libraryLoaded);
// The reader's code for a format text: the program's own five by exact text, any other the
// library's.
int ImportFormatCode(const std::string& formatText);
// The file dialog's filter for a format text ("Name (*.x)|*.x|...|").
std::string ImportFormatFilter(const std::string& formatText);

// Layouts: section "Import/Export Layouts" lists the names; the section of a name holds the
// attached field of each source column under "0", "1", ... (empty: not attached).
std::vector<std::string> LoadImportLayout(const std::string& name);
void SaveImportLayout(const std::string& name, const std::vector<std::string>& fields);
void EraseImportLayout(const std::string& name);
std::string ImportLayoutSection(const std::string& name);

// mapping[i] = 0: column i not attached; k: attached to field entry k - 1. The codes the run
// hands on: 0xFFFF for no field, else the import column map's entry k - 1.
std::vector<uint16_t> BuildImportColumnCodes(const std::vector<unsigned>& mapping,
                                             const std::vector<uint16_t>& columnMap);
