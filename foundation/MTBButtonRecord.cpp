/*
 * Lays out toolbar buttons, keeps their records in an array and turns mouse input into state
 * changes, repaints and commands. The Add methods take a rectangle from the layout position and
 * hand the record to Append, so size and margin should be set before buttons are added. A press
 * sets a pressed and a capture bit in the record, MouseMove keeps the pressed bit in step with the
 * pointer, and ReleaseButton clears both and decides whether Fire runs. Effects outside the
 * records go through m_sink, and without a sink the state changes still happen.
 */
#include "foundation/MTBButtonRecord.h"


static MObject* NewButtonRecord() { return new MTBButtonRecord; }
M_IMPLEMENT_RUNTIME_CLASS(MTBButtonRecord, MObject, 0, NewButtonRecord)

bool MTBButtonRecord::IsEqual(const MObject* other) const {
    // The class keys are compared before the cast, which is valid only for a record of this class.
    return other && other->GetClassKey() == GetClassKey() &&
           static_cast<const MTBButtonRecord*>(other)->Command16() == Command16();
}

// Null sorts like command id 0; anything else passed in must be an MTBButtonRecord, as the cast is
// not checked. Ids are cut to 16 bits, so 0x10005 and 5 compare as equal.
int MTBButtonRecord::Compare(const MObject* other) const {
    auto* o = static_cast<const MTBButtonRecord*>(other);
    uint16_t b = o ? o->Command16() : 0;
    return Command16() < b ? -1 : (Command16() > b ? 1 : 0);
}

MObject* MTBButtonRecord::NewInstance() const { return new MTBButtonRecord; }

// Copies field by field, so a field added to the record must be added here too. The target is
// copied as a bare pointer, and both records then name the same window.
MObject* MTBButtonRecord::Copy(int) const {
    auto* copy = new MTBButtonRecord;
    copy->kind = kind;
    copy->style = style;
    copy->state = state;
    copy->rect = rect;
    copy->commandId = commandId;
    copy->iconId = iconId;
    copy->text = text;
    copy->target = target;
    copy->message = message;
    copy->wParam = wParam;
    copy->lParam = lParam;
    return copy;
}

// ---------------------------------------------------------------------------------------------

MToolBarButtons::MToolBarButtons(int buttonWidth, int buttonHeight, int separatorWidth, int margin)
    : m_buttonWidth(buttonWidth), m_buttonHeight(buttonHeight), m_separatorWidth(separatorWidth),
      m_margin(margin), m_y(margin) {
    m_buttons.SetRefCount(0);
}

MToolBarButtons::~MToolBarButtons() = default;

MTBButtonRecord* MToolBarButtons::GetButton(int index) const {
    return static_cast<MTBButtonRecord*>(m_buttons.GetAt(index));
}

// Both sides are cut to 16 bits, so 0x10005 finds button 5. Separators keep command id 0, so a
// search for 0 can return one.
int MToolBarButtons::FindCommand(uint32_t commandId) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetButton(i)->Command16() == static_cast<uint16_t>(commandId)) return i;
    return -1;
}

void MToolBarButtons::Invalidate(int index, bool now) {
    if (m_sink) m_sink->InvalidateButton(index, now);
}

void MToolBarButtons::SetButtonSize(int width, int height) {
    m_buttonWidth = width;
    m_buttonHeight = height;
}

// Moves the layout position vertically only; buttons already placed keep their rectangles.
void MToolBarButtons::SetMargin(int margin) {
    m_margin = margin;
    m_y = margin;
}

void MToolBarButtons::NewRow() {
    m_x = 0;
    // With height 22 and margin 2 the rows start at 2 and 25. The first row ends before 24, which
    // leaves margin - 1 pixels between them.
    m_y += m_buttonHeight + m_margin - 1;
}

MTBRect MToolBarButtons::NextButtonRect(bool separator) {
    int width = separator ? m_separatorWidth : m_buttonWidth;
    MTBRect r{m_x, m_y, m_x + width, m_y + m_buttonHeight};
    // A button advances one pixel less than its width, so neighbours overlap by a column: at width
    // 24 the first covers 0 to 23 and the second starts at 23. A separator advances by its full
    // width.
    m_x += separator ? m_separatorWidth : m_buttonWidth - 1;
    return r;
}

// Takes over the caller's reference to the record, whether or not the add succeeds; the caller
// must not use the record afterwards unless it holds another reference.
int MToolBarButtons::Append(MTBButtonRecord* record) {
    int index = -1;
    try {
        index = m_buttons.Add(record);
    } catch (const CMemoryException&) {
        index = -1;
    }
    // After a successful add the array's reference keeps the record alive; after a failed one this
    // frees it.
    record->Release();
    if (index >= 0) Invalidate(index, false);
    return index;
}

bool MToolBarButtons::AddIconButton(int iconId, uint32_t commandId, void* target, uint32_t message,
                                    uint32_t wParam, uint32_t lParam, uint32_t style) {
    if (iconId == -1) return AddSeparator();
    auto* b = new MTBButtonRecord;
    b->kind = kTBKindIcon;
    b->state = kTBStateEnabled;
    b->style = static_cast<uint16_t>(style);
    b->rect = NextButtonRect(false);
    b->commandId = commandId;
    b->iconId = static_cast<uint32_t>(iconId);
    b->target = target;
    b->message = message;
    b->wParam = wParam;
    b->lParam = lParam;
    return Append(b) >= 0;
}

bool MToolBarButtons::AddTextButton(const char* text, uint32_t commandId, void* target, uint32_t message,
                                    uint32_t wParam, uint32_t lParam, uint32_t style) {
    auto* b = new MTBButtonRecord;
    b->kind = kTBKindText;
    b->state = kTBStateEnabled;
    b->style = static_cast<uint16_t>(style);
    b->rect = NextButtonRect(false);
    b->commandId = commandId;
    b->text = MString(text);
    b->target = target;
    b->message = message;
    b->wParam = wParam;
    b->lParam = lParam;
    return Append(b) >= 0;
}

bool MToolBarButtons::AddCharButton(char character, uint32_t commandId, void* target, uint32_t message,
                                    uint32_t wParam, uint32_t lParam, uint32_t style) {
    char text[2] = {character, 0};
    return AddTextButton(text, commandId, target, message, wParam, lParam, style);
}

bool MToolBarButtons::AddSeparator() {
    auto* b = new MTBButtonRecord;
    b->kind = kTBKindSeparator;
    // State and command id stay 0, and the kind lies outside IsButton's range, so hit tests pass
    // over it.
    b->rect = NextButtonRect(true);
    return Append(b) >= 0;
}

// The copy keeps the record's own rectangle and the layout position does not move, so the caller
// sets the rectangle beforehand, for example from NextButtonRect.
int MToolBarButtons::AddButtonRecord(const MTBButtonRecord& record) {
    return Append(static_cast<MTBButtonRecord*>(record.Copy()));
}

// ---------------------------------------------------------------------------------------------
// Changing buttons

void MToolBarButtons::EnableButton(uint32_t commandId, bool enable) {
    int i = FindCommand(commandId);
    if (i < 0) return;
    MTBButtonRecord* b = GetButton(i);
    uint16_t state = enable ? (b->state | kTBStateEnabled) : (b->state & ~kTBStateEnabled);
    // Repaints only on a real change, so this can be called repeatedly without flicker.
    if (state != b->state) {
        b->state = state;
        Invalidate(i, false);
    }
}

// Changes the first radio button with this id and leaves the others as they are; clearing the rest
// of a group is the job of CheckRadioButton.
void MToolBarButtons::CheckButton(uint32_t commandId, bool check) {
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        if (!(b->style & kTBStyleRadio) || b->Command16() != static_cast<uint16_t>(commandId)) continue;
        uint16_t state = check ? (b->state | kTBStateChecked) : (b->state & ~kTBStateChecked);
        if (state != b->state) {
            b->state = state;
            Invalidate(i, false);
        }
        return;
    }
}

void MToolBarButtons::CheckRadioButton(uint32_t firstId, uint32_t lastId, uint32_t checkedId) {
    uint16_t first = static_cast<uint16_t>(firstId), last = static_cast<uint16_t>(lastId);
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        if (!(b->style & kTBStyleRadio)) continue;
        uint16_t state = b->state;
        // The checked id is tested before the range, so it is not cleared as a member of it. For
        // 10, 14 and 12, button 12 is checked, 10, 11, 13 and 14 are cleared, and radio buttons
        // outside the range keep their state.
        if (b->Command16() == static_cast<uint16_t>(checkedId)) state |= kTBStateChecked;
        else if (b->Command16() >= first && b->Command16() <= last) state &= ~kTBStateChecked;
        if (state != b->state) {
            b->state = state;
            Invalidate(i, false);
        }
    }
}

void MToolBarButtons::SetButtonStyle(int64_t commandId, uint16_t style) {
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        // The 64-bit parameter keeps -1 apart from the unsigned 32-bit id 0xFFFFFFFF.
        if (commandId != -1 && b->Command16() != static_cast<uint16_t>(commandId)) continue;
        if (b->style == style) continue;
        b->style = style;
        // Checked and pressed had their meaning under the old style and do not carry over; the
        // enabled bit stays.
        b->state &= ~(kTBStateChecked | kTBStatePressed);
        Invalidate(i, false);
    }
}

void MToolBarButtons::SetButtonIcon(uint32_t commandId, uint32_t iconId) {
    int i = FindCommand(commandId);
    if (i < 0) return;
    MTBButtonRecord* b = GetButton(i);
    if (b->iconId == iconId) return;
    b->text = MString();
    b->iconId = iconId;
    Invalidate(i, false);
}

void MToolBarButtons::SetTargetWindow(void* target) {
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        if (b->IsButton()) b->target = target;
    }
}

// With a null target, a later click goes to the owner through Fire.
void MToolBarButtons::ForgetTarget(void* target) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetButton(i)->target == target) GetButton(i)->target = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The mouse

bool MToolBarButtons::FindButtonAt(int x, int y, int* index, bool* enabled) const {
    for (int i = 0; i < GetCount(); ++i) {
        const MTBButtonRecord* b = GetButton(i);
        if (!b->IsButton() || !b->rect.Contains(x, y)) continue;
        if (index) *index = i;
        if (enabled) *enabled = b->IsEnabled();
        return true;
    }
    return false;
}

int MToolBarButtons::GetEnabledButtonAt(int x, int y) const {
    int index = -1;
    bool enabled = false;
    return FindButtonAt(x, y, &index, &enabled) && enabled ? index : -1;
}

void MToolBarButtons::LButtonDown(int x, int y) {
    if (m_sink) m_sink->ShowHint(0);
    int index = GetEnabledButtonAt(x, y);
    if (index >= 0) {
        MTBButtonRecord* b = GetButton(index);
        // A button already held by one mouse button is not pressed again by the other.
        if (!(b->state & (kTBStatePressed | kTBStateLeftCapture | kTBStateRightCapture))) {
            if (m_sink) m_sink->CaptureMouse(true);
            b->state |= kTBStateLeftCapture | kTBStatePressed;
            Invalidate(index, true);
        }
    }
    int any = -1;
    // Looked up again without the enabled test, so the owner is told about a press on a disabled
    // button too.
    if (FindButtonAt(x, y, &any, nullptr) && m_sink) m_sink->PostSelect(GetButton(any)->Command16(), kTBNotifyPressed);
}

void MToolBarButtons::RButtonDown(int x, int y) {
    if (m_sink) m_sink->ShowHint(0);
    int index = GetEnabledButtonAt(x, y);
    if (index < 0) return;
    MTBButtonRecord* b = GetButton(index);
    if (b->state & (kTBStatePressed | kTBStateLeftCapture | kTBStateRightCapture)) return;
    // The right button works only where the style allows it, and unlike the left one it posts no
    // press notification.
    if (!(b->style & kTBStyleRight)) return;
    if (m_sink) m_sink->CaptureMouse(true);
    b->state |= kTBStateRightCapture | kTBStatePressed;
    Invalidate(index, true);
}

void MToolBarButtons::ReportHover(uint16_t commandId) {
    if (!m_sink) return;
    m_sink->PostSelect(commandId, kTBNotifyHover);
    m_sink->ShowHint(commandId);
}

void MToolBarButtons::MouseMove(int x, int y) {
    if (x == m_lastX && y == m_lastY) return;
    m_lastX = x;
    m_lastY = y;
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        bool captured = (b->state & (kTBStateLeftCapture | kTBStateRightCapture)) != 0;
        // While captured, the button looks pressed only with the pointer over it. Dragging out
        // makes the two sides differ and clears the bit; dragging back in sets it again. The
        // capture bit stays throughout, so the release still finds the button.
        if (captured && b->IsPressed() != b->rect.Contains(x, y)) {
            b->state ^= kTBStatePressed;
            Invalidate(i, false);
            ReportHover(0);
            return;
        }
        // While a button is held, hover is reported as 0, which also hides the hint.
        if (captured || b->IsPressed()) {
            ReportHover(0);
            return;
        }
    }
    int index = -1;
    ReportHover(FindButtonAt(x, y, &index, nullptr) ? GetButton(index)->Command16() : 0);
}

// A live target gets the button's own message, or a command message when that is 0; if the command
// id is 0 as well, nothing is sent. The owner gets the command only when there is no live target.
void MToolBarButtons::Fire(const MTBButtonRecord& b) {
    if (!m_sink) return;
    if (b.target && m_sink->IsTargetWindow(b.target)) {
        if (b.message != 0) m_sink->SendToTarget(b.target, b.message, b.wParam, b.lParam);
        else if (b.commandId != 0) m_sink->SendToTarget(b.target, kWmCommand, b.Command16(), 0);
        return;
    }
    m_sink->PostCommandToOwner(b.Command16());
}

void MToolBarButtons::ReleaseButton(bool inside, int index) {
    if (index < 0) {
        for (int i = 0; i < GetCount(); ++i) {
            // The capture bits are tested too, because a button dragged off has lost its pressed
            // bit but still holds the mouse.
            if (GetButton(i)->state & (kTBStatePressed | kTBStateLeftCapture | kTBStateRightCapture)) {
                index = i;
                break;
            }
        }
    }
    MTBButtonRecord* b = GetButton(index);
    // The index is still -1 when nothing was held, and GetButton then gives null; CancelMode
    // relies on this to do nothing.
    if (!b || !(b->state & (kTBStatePressed | kTBStateLeftCapture | kTBStateRightCapture))) return;
    if (m_sink) m_sink->CaptureMouse(false);
    // Read before the next line clears the capture bits.
    bool right = (b->state & kTBStateRightCapture) != 0;
    b->state &= ~(kTBStateLeftCapture | kTBStateRightCapture | kTBStatePressed);
    bool fires = false;
    if (inside) {
        if (b->style & kTBStyleRadio) {
            // Clicking a radio button that is already checked does not fire again. The loop below
            // clears the bar's other checked radio buttons whatever their ids, unlike
            // CheckRadioButton with its range.
            fires = !b->IsChecked();
            b->state |= kTBStateChecked;
            for (int i = 0; i < GetCount(); ++i) {
                MTBButtonRecord* other = GetButton(i);
                if (i == index || !(other->style & kTBStyleRadio) || !other->IsChecked()) continue;
                other->state &= ~kTBStateChecked;
                Invalidate(i, false);
            }
        } else if (b->style & kTBStyleToggle) {
            b->state ^= kTBStateChecked;
            fires = true;
        } else {
            fires = true;
        }
    }
    Invalidate(index, true);
    // Fired last, so whoever handles the command sees the final checked states and a released
    // mouse. A right-button release updates the states but sends no command.
    if (fires && !right) Fire(*b);
}

void MToolBarButtons::LButtonUp(int x, int y) {
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        if (b->state & kTBStateLeftCapture) {
            // Releasing outside the rectangle cancels the click: the button comes up, and neither
            // its checked state changes nor a command runs.
            ReleaseButton(b->rect.Contains(x, y), i);
            return;
        }
    }
}

void MToolBarButtons::RButtonUp(int x, int y) {
    for (int i = 0; i < GetCount(); ++i) {
        MTBButtonRecord* b = GetButton(i);
        if (b->state & kTBStateRightCapture) ReleaseButton(b->rect.Contains(x, y), i);
    }
}

// Passing false for inside drops a press in progress without checking, toggling or firing.
void MToolBarButtons::CancelMode() { ReleaseButton(false, -1); }
