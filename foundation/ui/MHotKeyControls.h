#pragma once
// The hot-key controls of the preferences: a combo box of key names (its edit field takes one
// letter or digit) and check boxes for the modifiers.
#include <QCheckBox>
#include <QComboBox>
#include <cstdint>

struct MHotKeyEdit {
    uint32_t value = 0;  // packed hot key (foundation/MHotKey.h)
    QCheckBox* control = nullptr;
    QCheckBox* alt = nullptr;
    QCheckBox* shift = nullptr;
    QCheckBox* extra = nullptr;
};

// Adds the strings firstId, firstId + 1, ... up to an empty or one-blank string; selects the
// first and limits the edit text to one character. False for a null combo box or id 0.
bool FillKeyNameCombo(QComboBox* combo, int firstId);
// Sets the boxes and the key from the value. False for null arguments.
bool ShowHotkey(QComboBox* combo, MHotKeyEdit* edit);
// Reads the value back from the controls. False for null arguments.
bool ReadHotkey(QComboBox* combo, MHotKeyEdit* edit);
