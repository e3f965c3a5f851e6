#include "foundation/ui/MHotKeyControls.h"

#include <QLineEdit>
#include <QValidator>

#include "foundation/MHotKey.h"
#include "resources/ResourceData.h"

namespace {

// What may be typed in a key-name box: one character. A longer text the list put there (a key's
// name) stays, and may still be erased or shortened; it only never grows by typing.
class OneCharacterTyped final : public QValidator {
public:
    OneCharacterTyped(QComboBox* combo, QLineEdit* edit) : QValidator(combo), m_combo(combo), m_shown(edit->text()) {}
    State validate(QString& input, int&) const override {
        // Every text the box takes, typed or set, passes here first: the one taken last is
        // the one a change starts from.
        State state = Invalid;
        if (input.size() <= 1 || m_combo->findText(input, Qt::MatchFixedString) >= 0) state = Acceptable;
        else if (input.size() < m_shown.size()) state = Intermediate;
        if (state != Invalid) m_shown = input;
        return state;
    }

private:
    QComboBox* m_combo;
    mutable QString m_shown;
};

}  // namespace

bool FillKeyNameCombo(QComboBox* combo, int firstId) {
    if (!combo || firstId == 0) return false;
    for (int id = firstId;; ++id) {
        const char* text = FindResourceString(id);
        if (!text || !*text || (text[0] == ' ' && text[1] == 0)) break;
        combo->addItem(QString::fromUtf8(text));
    }
    combo->setCurrentIndex(0);
    if (QLineEdit* edit = combo->lineEdit()) {
        // A letter typed is that letter: the list's names do not complete it ("f" to "F1").
        combo->setCompleter(nullptr);
        edit->setValidator(new OneCharacterTyped(combo, edit));
    }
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
    // The key is the one the text shows: a text typed over or erased no longer stands for the
    // item chosen before it.
    const std::string text = combo->currentText().toStdString();
    edit->value = ReadHotkeyValue(text, FindKeyNameText(text),
                                  edit->control && edit->control->isChecked(), edit->alt && edit->alt->isChecked(),
                                  edit->shift && edit->shift->isChecked(), edit->extra && edit->extra->isChecked());
    return true;
}
