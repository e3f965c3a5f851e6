// The forwarding function of the engine's field descriptions, beside the loader's others: the
// entry is looked up in the loaded library by name; without either it answers
// kDbiEngineMissing.
#include "database/EngineLoader.h"
#include "platform/Module.h"

DbiResult DbiGetFieldDescs(DbiCurHandle cursor, DbiFieldDesc* descs) {
    void* engine = EngineLibraryHandle();
    if (!engine) return kDbiEngineMissing;
    auto entry = reinterpret_cast<decltype(&::DbiGetFieldDescs)>(FindModuleEntry(engine, "DbiGetFieldDescs"));
    if (!entry) return kDbiEngineMissing;
    return entry(cursor, descs);
}
