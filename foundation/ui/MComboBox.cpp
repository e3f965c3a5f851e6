#include "foundation/ui/MComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "foundation/MEditText.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MEdit.h"

namespace {

QString TrimRight(const QString& s) {
    int n = static_cast<int>(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
    return s.left(n);
}

void AddUnique(std::vector<std::string>& items, const std::string& s) {
    if (std::find(items.begin(), items.end(), s) == items.end()) items.push_back(s);
}

}  // namespace

// Qt would add the text of the edit to the list on Enter and report that new entry as chosen:
// an owner whose list is its own (the Record window's word lists) then took the entry at that
// index from its list, another word than the one typed, and a dialog loaded the entry of a name
// it does not have yet over what was typed beside it.
MComboBox::MComboBox(QWidget* parent) : QComboBox(parent) { setInsertPolicy(QComboBox::NoInsert); }

MComboBox::MComboBox(const MDialogItemTemplate& item, QWidget* parent) : MComboBox(parent) {
    SetControlStyle(this, item.style);
    unsigned kind = item.style & 0x3;
    setEditable(kind == CBS_SIMPLE || kind == CBS_DROPDOWN);
    if (isEditable() && !item.text.empty()) setEditText(QString::fromStdString(item.text));
}

int MComboBox::FindOrAddString(const QString& text, bool matchCase) {
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) return i;
    addItem(text);
    return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void MComboBox::SetItems(const std::vector<std::string>& items) {
    clear();
    for (const auto& s : items) {
        QString t = TrimRight(QString::fromStdString(s));
        if (!t.isEmpty()) addItem(t);
    }
}

int MComboBox::GetItems(std::vector<std::string>& items) const {
    if (isEditable()) {
        QString edit = TrimRight(currentText());
        if (!edit.isEmpty()) AddUnique(items, edit.toStdString());
    }
    for (int i = 0; i < count(); ++i) AddUnique(items, itemText(i).toStdString());
    return static_cast<int>(items.size());
}

void MComboBox::SetItems(MStringArrayHandle items) {
    SetItems(items.Get() ? StringsOf(*items.Get()) : std::vector<std::string>());
}

int MComboBox::GetItems(MStringArray& items) const {
    std::vector<std::string> texts = StringsOf(items);
    const size_t had = texts.size();
    GetItems(texts);
    AddStrings(items, std::vector<std::string>(texts.begin() + static_cast<long>(had), texts.end()), true);
    return items.GetSize();
}

void MComboBox::LoadItems(MIniFile* ini, const char* section) {
    if (!ini) return;
    MIniFile copy(ini->GetPath().View());
    MProfileList list(&copy, section, "");
    SetItems(MStringArrayHandle(list.Get()));
}

void MComboBox::SaveItems(MIniFile* ini, const char* section) const {
    if (!ini) return;
    MStringArrayHandle items(new MStringArray());
    GetItems(*items);
    MIniFile copy(ini->GetPath().View());
    MProfileList(&copy, section, "").Set(items.Get());
}

void MComboBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEditable() && lineEdit() &&
        !view()->isVisible() && (!completer() || completer()->completionMode() == QCompleter::InlineCompletion)) {
        // The text stays as shown: a completion offered behind the typed letters is taken as it
        // stands (Qt would spell it as the entry and keep the key), and no entry equal to the
        // text but for capitals replaces it. The key goes on to the parent.
        if (lineEdit()->hasSelectedText()) lineEdit()->end(false);
        event->ignore();
        return;
    }
    if (m_forwardKeys && parentWidget() && MEdit::TypesCharacter(event)) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       static_cast<ushort>(event->count()));
        QApplication::sendEvent(parentWidget(), &copy);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void MComboBox::focusOutEvent(QFocusEvent* event) {
    // Leaving the box keeps its text as typed: Qt would put an entry that differs from it only
    // in capitals in its place and report that entry as chosen, which changed a record the
    // person only passed through, and made a dialog load the stored entry of a name typed in
    // full over what was typed beside it.
    const QSignalBlocker quiet(lineEdit());
    QComboBox::focusOutEvent(event);
}
