/*
 * Turns a dialog template into a list of control records that can be read and changed without a
 * window. Build fills the list in layout order; reading, setting and removing then go by control
 * id. Text set on a control is cut to its limit, counted in characters.
 */
#include "phonebook/ARecordPage.h"

#include <algorithm>
#include <string_view>

#include "foundation/MDialogTemplate.h"
#include "platform/TextCase.h"
#include "resources/WindowStyles.h"

namespace {

bool SameClass(const std::string& a, const char* b) {
    return Utf8CompareNoCase(a, b) == 0;
}

ARecordControlKind KindOf(const MDialogItemTemplate& item) {
    if (SameClass(item.className, "edit")) {
        return (item.style & ES_MULTILINE) ? ARecordControlKind::MultiLine : ARecordControlKind::Edit;
    }
    if (SameClass(item.className, "combobox")) {
        // The combo type is a two-bit value, not a flag: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST 3,
        // so both bits are compared.
        return (item.style & 0x3) == CBS_DROPDOWNLIST ? ARecordControlKind::DropList
                                                       : ARecordControlKind::Combo;
    }
    if (SameClass(item.className, "button")) return ARecordControlKind::Button;
    if (SameClass(item.className, "static")) return ARecordControlKind::Static;
    return ARecordControlKind::Other;
}

}  // namespace

MString CutToCharacters(const char* text, int limit) {
    if (!text) return MString();
    std::string_view view(text);
    if (limit <= 0) return MString(view);
    // The limit becomes a byte length first, so no multi-byte character is split.
    return MString(view.substr(0, Utf8PrefixBytes(view, static_cast<size_t>(limit))));
}

bool ARecordPage::Build(int templateId) {
    Clear();
    auto layout = MDialogTemplate::FromResource(templateId);
    if (!layout) return false;
    m_templateId = templateId;
    m_cx = layout->cx;
    m_cy = layout->cy;
    for (const MDialogItemTemplate& item : layout->items) {
        // The first control with an id wins, which keeps ids unique for Find.
        if (item.id <= 0 || Has(item.id)) continue;  // labels without an id are never touched
        ARecordControl control;
        control.id = item.id;
        control.kind = KindOf(item);
        control.text = item.text.c_str();
        control.enabled = (item.style & WS_DISABLED) == 0;
        // Other window classes give this style bit other meanings, so kind must be set before
        // IsEdit is asked.
        control.readOnly = (item.style & ES_READONLY) != 0 && control.IsEdit();
        m_controls.push_back(std::move(control));
    }
    return true;
}

void ARecordPage::Clear() {
    m_templateId = 0;
    m_cx = m_cy = 0;
    m_controls.clear();
}

// The pointer goes into the vector: Build, Clear and Remove can leave it dangling.
ARecordControl* ARecordPage::Find(int id) {
    for (ARecordControl& c : m_controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

const ARecordControl* ARecordPage::Find(int id) const {
    return const_cast<ARecordPage*>(this)->Find(id);
}

void ARecordPage::Remove(int id) {
    m_controls.erase(std::remove_if(m_controls.begin(), m_controls.end(),
                                    [id](const ARecordControl& c) { return c.id == id; }),
                     m_controls.end());
}

MString ARecordPage::GetText(int id) const {
    const ARecordControl* c = Find(id);
    return c ? c->text : MString();
}

void ARecordPage::SetText(int id, const char* text) {
    ARecordControl* c = Find(id);
    if (!c) return;
    c->text = CutToCharacters(text, c->limit);
    int end = static_cast<int>(Utf8Length(c->text.GetText()));
    // The selection collapses to its old start, or to the end of a shorter text: 8 to 10 becomes 5
    // when the new text has 5 characters.
    c->selStart = c->selEnd = std::min(c->selStart, end);
}
