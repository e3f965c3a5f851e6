/*
 * Copies a compiled dialog entry, found by id or by name, into a layout the caller owns and may
 * change. Both lookups end in FromEntry, which turns a failed one into an empty optional.
 */
#include "foundation/MDialogTemplate.h"

#include "resources/ResourceData.h"

namespace {

std::optional<MDialogTemplate> FromEntry(const orlotvn_resources::DialogEntry* e) {
    if (!e) return std::nullopt;
    MDialogTemplate t;
    t.style = static_cast<std::uint32_t>(e->style);
    t.x = e->x;
    t.y = e->y;
    t.cx = e->cx;
    t.cy = e->cy;
    t.menuName = e->menu;
    t.className = e->className;
    t.caption = e->caption;
    t.pointSize = e->pointSize;
    t.faceName = e->faceName;
    for (unsigned i = 0; i < e->itemCount; ++i) {
        const auto& r = e->items[i];
        t.items.push_back(MDialogItemTemplate{static_cast<int>(r.id), r.className,
                                              static_cast<std::uint32_t>(r.style), r.text, r.x, r.y,
                                              r.cx, r.cy});
    }
    return t;
}

}  // namespace

std::optional<MDialogTemplate> MDialogTemplate::FromResource(long id) { return FromEntry(FindResourceDialog(id)); }

std::optional<MDialogTemplate> MDialogTemplate::FromResource(const char* name) {
    return FromEntry(FindResourceDialog(name));
}

const MDialogItemTemplate* MDialogTemplate::FindItem(int id) const {
    // The pointer aims into the items vector, so adding or removing items can leave it dangling.
    // Ids may repeat; the first match wins.
    for (const auto& item : items)
        if (item.id == id) return &item;
    return nullptr;
}
