/*
 * Looks up compiled-in strings and dialog layouts, by binary search for ids and by a linear scan
 * for names, and returns pointers into the tables themselves.
 */
#include "resources/ResourceData.h"

#include <algorithm>
#include <cstring>

const char* FindResourceString(long id) {
    using namespace orlotvn_resources;
    const StringEntry* end = kStrings + kStringCount;
    const StringEntry* it =
        std::lower_bound(kStrings, end, id, [](const StringEntry& e, long v) { return e.id < v; });
    // The search yields the first id not below the wanted one, possibly the end, so the end is
    // tested before the entry is read.
    return (it != end && it->id == id) ? it->text : nullptr;
}

const orlotvn_resources::DialogEntry* FindResourceDialog(long id) {
    using namespace orlotvn_resources;
    const DialogEntry* end = kDialogs + kDialogCount;
    const DialogEntry* it =
        std::lower_bound(kDialogs, end, id, [](const DialogEntry& e, long v) { return e.id < v; });
    return (it != end && it->id == id) ? it : nullptr;
}

const orlotvn_resources::DialogEntry* FindResourceDialog(const char* name) {
    using namespace orlotvn_resources;
    if (!name) return nullptr;
    // The order by id does not help here; names must match in case.
    for (unsigned i = 0; i < kDialogCount; ++i)
        if (std::strcmp(kDialogs[i].name, name) == 0) return &kDialogs[i];
    return nullptr;
}
