/*
 * Orders contact items by name, ignoring case, or by type number; two entries differing in number
 * still match when names agree.
 */
#include "database/ARecordItemList.h"

#include "platform/TextCase.h"

int CompareRecordItemTypes(int32_t typeA, const MString& nameA, int32_t typeB,
                           const MString& nameB) {
    if (!nameA.IsEmpty() && !nameB.IsEmpty()) {
        int c = Utf8CompareNoCase(nameA.View(), nameB.View());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (typeA == -1 || typeB == -1) return -1;
    return typeA - typeB;
}
