#include "resources/ResourceData.h"

#include <algorithm>

const char* FindResourceString(long id) {
    using namespace orlotvn_resources;
    const StringEntry* end = kStrings + kStringCount;
    const StringEntry* it =
        std::lower_bound(kStrings, end, id, [](const StringEntry& e, long v) { return e.id < v; });
    return (it != end && it->id == id) ? it->text : nullptr;
}
