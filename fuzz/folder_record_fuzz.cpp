// The record a folder of tables holds of the network control directory that governs it, as the
// engine reads it when a table of the folder is opened. The input is the record's bytes, as
// anyone who may write the folder can leave them; the first byte says whether another holder
// keeps the folder while the table is opened (odd) or nobody does (even), the rest is the
// record. Nobody holding it: the table opens and the record becomes the engine's own. Held: the
// table opens only when the record names this engine's directory, and is refused (naming the
// directory the record names, or none) otherwise; the record is left as it was. Either way the
// record goes when the last holder is done.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/IdapiTypes.h"
#include "fuzz/FuzzEngine.h"

namespace {

auto& E = fuzzsupport::Engine();

struct Setup : fuzzsupport::EngineWorkspace {
    std::string path, record, ours;

    Setup() : EngineWorkspace("folder") {
        path = dir + "/TABLE.DB";
        record = dir + "/" + kDbiFolderRecordName;
        CreateIdNameTable(path);
        // The engine's own record, as it writes it while the folder is in use.
        DbiCurHandle c = Open(path, 0);
        if (!c) std::abort();
        ours = Read(record);
        E.DbiCloseCursor(&c);
        if (ours.empty() || Exists(record)) std::abort();
    }

    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const bool held = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        std::FILE* f = std::fopen(setup.record.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    int hold = -1;
    if (held) {
        hold = ::open(setup.record.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock whole = {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        if (hold < 0 || ::fcntl(hold, F_OFD_SETLK, &whole) != 0) std::abort();
    }
    DbiCurHandle c = nullptr;
    const DbiResult r = E.DbiOpenTable(setup.db, setup.path.c_str(), "PARADOX", nullptr, nullptr, 0, kDbiReadWrite,
                                       kDbiShared, kDbiXltField, false, nullptr, &c);
    if (!held) {
        // A record nobody holds keeps nobody out, and becomes the engine's own.
        if (r != kDbiOk || Setup::Read(setup.record) != setup.ours) std::abort();
    } else if (bytes == setup.ours) {
        if (r != kDbiOk) std::abort();
    } else {
        // The same directory may follow lines a later version adds; anything else is refused.
        if (r != kDbiOk && r != kDbiOtherNetDir) std::abort();
        if (r == kDbiOk && bytes.compare(0, setup.ours.size(), setup.ours) != 0) std::abort();
        if (Setup::Read(setup.record) != bytes) std::abort();
    }
    if (r == kDbiOtherNetDir) {
        const std::string named = E.ErrorText(kEcDirName);
        // What it names comes from the record, never from elsewhere.
        if (!named.empty() && bytes.find(named) == std::string::npos) std::abort();
    }
    if (c) E.DbiCloseCursor(&c);
    if (hold >= 0) ::close(hold);
    // The last holder gone, the folder is free: the record is gone too, or stays for the next
    // opener to take over.
    DbiCurHandle again = nullptr;
    if (E.DbiOpenTable(setup.db, setup.path.c_str(), "PARADOX", nullptr, nullptr, 0, kDbiReadWrite, kDbiShared,
                       kDbiXltField, false, nullptr, &again) != kDbiOk) {
        std::abort();
    }
    E.DbiCloseCursor(&again);
    if (Setup::Exists(setup.record)) std::abort();
    return 0;
}
