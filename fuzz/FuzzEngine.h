#pragma once
// The engine as the table-file fuzz targets use it: its entries, looked up in the engine library
// linked into the target (the program's database layer forwards the same names to a library it
// loads itself), and a private directory with an engine started on it and a database open.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/IdapiTypes.h"

namespace fuzzsupport {

struct EngineEntries {
    void* lib = ::dlopen("libidapi32.so", RTLD_NOW | RTLD_NOLOAD);
#define ORLOTVN_FUZZ_ENTRY(name) decltype(&::name) name = Get<decltype(&::name)>(#name)
    ORLOTVN_FUZZ_ENTRY(DbiBeginTran);
    ORLOTVN_FUZZ_ENTRY(DbiCloseCursor);
    ORLOTVN_FUZZ_ENTRY(DbiCreateTable);
    ORLOTVN_FUZZ_ENTRY(DbiEndTran);
    ORLOTVN_FUZZ_ENTRY(DbiExit);
    ORLOTVN_FUZZ_ENTRY(DbiFreeBlob);
    ORLOTVN_FUZZ_ENTRY(DbiGetBlob);
    ORLOTVN_FUZZ_ENTRY(DbiGetBlobSize);
    ORLOTVN_FUZZ_ENTRY(DbiGetCursorProps);
    ORLOTVN_FUZZ_ENTRY(DbiGetErrorContext);
    ORLOTVN_FUZZ_ENTRY(DbiGetErrorText);
    ORLOTVN_FUZZ_ENTRY(DbiGetField);
    ORLOTVN_FUZZ_ENTRY(DbiGetFieldDescs);
    ORLOTVN_FUZZ_ENTRY(DbiGetNextRecord);
    ORLOTVN_FUZZ_ENTRY(DbiGetPriorRecord);
    ORLOTVN_FUZZ_ENTRY(DbiGetRecord);
    ORLOTVN_FUZZ_ENTRY(DbiGetRecordCount);
    ORLOTVN_FUZZ_ENTRY(DbiGetSeqNo);
    ORLOTVN_FUZZ_ENTRY(DbiInitFn);
    ORLOTVN_FUZZ_ENTRY(DbiInitRecord);
    ORLOTVN_FUZZ_ENTRY(DbiInsertRecord);
    ORLOTVN_FUZZ_ENTRY(DbiModifyRecord);
    ORLOTVN_FUZZ_ENTRY(DbiOpenBlob);
    ORLOTVN_FUZZ_ENTRY(DbiOpenDatabase);
    ORLOTVN_FUZZ_ENTRY(DbiOpenTable);
    ORLOTVN_FUZZ_ENTRY(DbiPutBlob);
    ORLOTVN_FUZZ_ENTRY(DbiPutField);
    ORLOTVN_FUZZ_ENTRY(DbiReadScanRows);
    ORLOTVN_FUZZ_ENTRY(DbiRelRecordLock);
    ORLOTVN_FUZZ_ENTRY(DbiScanFields);
    ORLOTVN_FUZZ_ENTRY(DbiSetPrivateDir);
    ORLOTVN_FUZZ_ENTRY(DbiSetToBegin);
    ORLOTVN_FUZZ_ENTRY(DbiSetToEnd);
    ORLOTVN_FUZZ_ENTRY(DbiSetToScanRow);
    ORLOTVN_FUZZ_ENTRY(DbiSetToSeqNo);
    ORLOTVN_FUZZ_ENTRY(DbiUseIdleTime);
#undef ORLOTVN_FUZZ_ENTRY

    // A text of the last failure whole (DbiGetErrorText).
    std::string ErrorText(int16_t which) const {
        uint32_t length = 0;
        if (DbiGetErrorText(which, nullptr, 0, &length) != kDbiOk) std::abort();
        std::string text(size_t(length) + 1, '\0');
        if (DbiGetErrorText(which, text.data(), uint32_t(text.size()), &length) != kDbiOk) std::abort();
        text.resize(length);
        return text;
    }

    template <typename F>
    F Get(const char* name) {
        if (!lib) std::abort();
        void* f = ::dlsym(lib, name);
        if (!f) std::abort();
        return reinterpret_cast<F>(f);
    }
};

inline EngineEntries& Engine() {
    static EngineEntries entries;
    return entries;
}

// A private directory (named after `tag`) holding the engine's configuration and its network
// directory; the engine is started on it and a database opened. Everything goes at the end.
struct EngineWorkspace {
    std::string dir;
    std::string cfg;
    DbiDbHandle db = nullptr;

    explicit EngineWorkspace(const char* tag) {
        std::string pattern = std::string("/tmp/orlotvn-") + tag + "-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        std::string net = dir + "/net";
        ::mkdir(net.c_str(), 0700);
        cfg = dir + "/IDAPI.CFG";
        std::ofstream(cfg) << "[\\DRIVERS\\PARADOX\\INIT]\nNET DIR=" << net << "\n";
        DbiEnv env;
        env.configFile = cfg.c_str();
        env.userName = "fuzz";
        EngineEntries& e = Engine();
        if (DbiResult r = e.DbiInitFn(kDbiInterfaceVersion, &env)) {
            std::fprintf(stderr, "engine start: %04X\n", unsigned(r));
            std::abort();
        }
        e.DbiSetPrivateDir(dir.c_str());
        if (e.DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db) != kDbiOk) std::abort();
    }

    ~EngineWorkspace() {
        Engine().DbiExit();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    EngineWorkspace(const EngineWorkspace&) = delete;
    EngineWorkspace& operator=(const EngineWorkspace&) = delete;

    // A new table `path` of `fields` (the first an Id, the second a Name), keyed by the Id, with a
    // second, case-blind order "IndexName" by the Name and then the Id.
    void CreateTable(const std::string& path, DbiFieldDesc* fields, uint16_t fieldCount) const {
        DbiIndexDesc ix[2];
        ix[0].primary = ix[0].unique = true;
        ix[0].keyFieldCount = 1;
        ix[0].keyFields[0] = 1;
        std::snprintf(ix[1].name, sizeof ix[1].name, "IndexName");
        ix[1].indexId = 1;
        ix[1].caseInsensitive = true;
        ix[1].keyFieldCount = 2;
        ix[1].keyFields[0] = 2;
        ix[1].keyFields[1] = 1;
        DbiTableDesc d;
        std::snprintf(d.tableName, sizeof d.tableName, "%s", path.c_str());
        d.fieldCount = fieldCount;
        d.fields = fields;
        d.indexCount = 2;
        d.indexes = ix;
        if (Engine().DbiCreateTable(db, true, &d) != kDbiOk) std::abort();
    }

    // A new table `path` of an Id and a Name of 20 characters, ordered as CreateTable orders.
    void CreateIdNameTable(const std::string& path) const {
        DbiFieldDesc fields[2];
        std::snprintf(fields[0].name, sizeof fields[0].name, "Id");
        fields[0].type = kFldFloat;
        std::snprintf(fields[1].name, sizeof fields[1].name, "Name");
        fields[1].type = kFldZString;
        fields[1].units1 = 20;
        CreateTable(path, fields, 2);
    }

    // `path` opened shared for reading and writing in the order of `index`; null when refused.
    DbiCurHandle Open(const std::string& path, uint16_t index) const {
        DbiCurHandle c = nullptr;
        if (Engine().DbiOpenTable(db, path.c_str(), "PARADOX", nullptr, nullptr, index, kDbiReadWrite, kDbiShared,
                                  kDbiXltField, false, nullptr, &c) != kDbiOk) {
            return nullptr;
        }
        return c;
    }
};

}  // namespace fuzzsupport
