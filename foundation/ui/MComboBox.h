#pragma once
// The library's combo box: it can hand its typed characters to its parent instead of taking
// them, and reads and writes its list as texts. Its list is the program's: Enter in its edit
// never adds the text to the list nor picks an entry, it goes on to the window around the box
// (a dialog's default button, the Record window's save) with the text as the box shows it, and
// leaving the box keeps the text as typed.
#include <QComboBox>
#include <string>
#include <vector>

#include "foundation/MDialogTemplate.h"

class MIniFile;
class MStringArray;
class MStringArrayHandle;

class MComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit MComboBox(QWidget* parent = nullptr);
    MComboBox(const MDialogItemTemplate& item, QWidget* parent);

    void SetKeyForwarding(bool on) { m_forwardKeys = on; }
    // The index of the first item equal to the text (case-sensitive with matchCase), or of the
    // text added at the end when there is none.
    int FindOrAddString(const QString& text, bool matchCase);
    // Empties the list and adds every text with its trailing blanks removed; texts that are then
    // empty are left out.
    void SetItems(const std::vector<std::string>& items);
    // Appends the edit text (trailing blanks removed, when not then empty) and every item's text
    // to `items`, each only when the list does not hold it yet; returns the list's size.
    int GetItems(std::vector<std::string>& items) const;
    void SetItems(MStringArrayHandle items);
    int GetItems(MStringArray& items) const;
    // The history list of an INI section (keys "0", "1", ... in file order), and back: the
    // section is rewritten with the edit text as key "0" ahead of the list's texts.
    void LoadItems(MIniFile* ini, const char* section);
    void SaveItems(MIniFile* ini, const char* section) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_forwardKeys = false;
};
