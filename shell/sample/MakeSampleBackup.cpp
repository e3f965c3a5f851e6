// Build-time tool: makes the shipped sample backup from the list of invented contacts.
//     orlotvn_mksample contacts.txt orlotvn.tvb
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "shell/ASampleContacts.h"

// Reads the contacts, turns them into records and writes the backup bytes. Returns 2 for a wrong
// argument count, 1 for a step that failed and 0 when done.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orlotvn_mksample CONTACTS.TXT OUTPUT.TVB\n";
        return 2;
    }
    InstallImportFieldTable();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::unique_ptr<MRecord>> records;
    std::string error;
    if (!ReadSampleContacts(text.str(), records, &error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    std::string bytes = WriteSampleBackup(records);
    // The bytes go to a .part file beside the output and are renamed over it last, so a write that
    // fails here leaves an earlier output as it was.
    std::string temp = std::string(argv[2]) + ".part";
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before the
        // rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << temp << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
