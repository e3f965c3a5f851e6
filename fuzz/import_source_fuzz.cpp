// The import's own readers on hostile bytes: the input is read as each of the program's
// source formats (delimited text, Cardfile, the older data and dialler files) to its end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/AImportExportDll.h"
#include "exchange/AImportSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AImportExportDll noLibrary;
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/import-fuzz-" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (int format : {kImportCsv, kImportTab, kImportCardfile, kImportTvn, kImportQkd}) {
        AImportSource source(noLibrary);
        int code = format;
        if (!source.Open(path, code, nullptr)) continue;
        std::vector<std::string> columns;
        for (long i = 0; i < 100000 && source.ReadRecord(i, columns); ++i) {
        }
    }
    std::remove(path.c_str());
    return 0;
}
