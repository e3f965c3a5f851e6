// The codes file (area and country codes, edited by hand or copied from elsewhere) as the codes
// pages read it: both sections loaded and sorted either way, written back and read again; and
// an address book's recipients as the Phone Messages dialog reads them.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/ASimpleMapi.h"
#include "telephony/ACodeTable.h"

namespace {
std::string g_dir;

void RemoveDirectory() {
    std::remove(CodesFilePath().c_str());
    std::remove((g_dir + "/.ORLOTVN.COD.lock").c_str());
    ::rmdir(g_dir.c_str());
}

bool Prepare() {
    if (!g_dir.empty()) return true;
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlotvn-codes-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    g_dir = pattern;
    ::setenv("ORLOTVN_HOME", g_dir.c_str(), 1);
    std::atexit(RemoveDirectory);
    return true;
}

void Recipients(const uint8_t* data, size_t size) {
    // Each recipient: a class byte, then a name up to a zero byte.
    std::vector<std::string> names;
    std::vector<MapiRecipDesc> recipients;
    size_t at = 0;
    while (at < size && recipients.size() < 64) {
        const unsigned long recipientClass = data[at++] % 5;
        std::string name;
        while (at < size && data[at] != 0) name += static_cast<char>(data[at++]);
        ++at;
        names.push_back(name);
        recipients.push_back({0, recipientClass, nullptr, nullptr, 0, nullptr});
    }
    for (size_t i = 0; i < recipients.size(); ++i) recipients[i].lpszName = names[i].data();
    std::string to, cc;
    AppendRecipients(recipients.data(), static_cast<unsigned long>(recipients.size()), to, cc, 1000, 16);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Prepare()) return 0;
    Recipients(data, size);
    if (FILE* f = std::fopen(CodesFilePath().c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (const char* section : {"Area Codes", "Country Codes"}) {
        ACodeTable table(section);
        table.SetSortByText(true);
        table.SetSortByText(false);
        const int count = table.GetCount();
        for (int i = 0; i < count; ++i) (void)table.GetAt(i)->m_code.GetLength();
        table.Save();
        ACodeTable again(section);
        (void)again.GetCount();
    }
    return 0;
}
