#include "foundation/ui/MHotKeyControls.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "foundation/MHotKey.h"
#include "resources/ResourceData.h"

bool FillKeyNameCombo(QComboBox* combo, int firstId) {
    if (!combo || firstId == 0) return false;
    for (int id = firstId;; ++id) {
        const char* text = FindResourceString(id);
        if (!text || !*text || (text[0] == ' ' && text[1] == 0)) break;
        combo->addItem(QString::fromUtf8(text));
    }
    combo->setCurrentIndex(0);
    // Typing is limited to one character; the names of the list still show whole.
    if (combo->lineEdit())
        combo->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".?")), combo));
    return true;
}

bool ShowHotkey(QComboBox* combo, MHotKeyEdit* edit) {
    if (!combo || !edit) return false;
    const MHotKeyView view = ShowHotkeyValue(edit->value);
    if (edit->control) edit->control->setChecked(view.control);
    if (edit->alt) edit->alt->setChecked(view.alt);
    if (edit->shift) edit->shift->setChecked(view.shift);
    if (edit->extra) edit->extra->setChecked(view.extra);
    combo->setCurrentIndex(view.selectedIndex);
    if (view.selectedIndex < 0 && combo->lineEdit()) combo->lineEdit()->setText(QString::fromStdString(view.editText));
    return true;
}

bool ReadHotkey(QComboBox* combo, MHotKeyEdit* edit) {
    if (!combo || !edit) return false;
    const std::string text = combo->currentText().left(3).toStdString();
    edit->value = ReadHotkeyValue(text, combo->currentIndex(),
                                  edit->control && edit->control->isChecked(), edit->alt && edit->alt->isChecked(),
                                  edit->shift && edit->shift->isChecked(), edit->extra && edit->extra->isChecked());
    return true;
}
