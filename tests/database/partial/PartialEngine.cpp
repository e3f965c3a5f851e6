// An engine library that has only some of the entries: the loader must answer the missing
// ones itself.
#include "engine/IdapiTypes.h"

DbiResult DbiInitFn(uint16_t, const DbiEnv*) { return kDbiOk; }
DbiResult DbiExit() { return kDbiOk; }
DbiResult DbiGetNetUserName(char* name) {
    name[0] = 'p';
    name[1] = 0;
    return kDbiOk;
}
