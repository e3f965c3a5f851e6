#pragma once
// The Hotkey & Clipboard Layouts dialog (named layouts that Copy Address(es) and the paste
// hot key merge records with) and the Choose a Clipboard Layout dialog that Copy Address(es)
// shows when more than one layout is stored.
#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"

class ADatabaseDoc;

class AHotkeyClipboardLayoutsDialog : public MDialog {
    Q_OBJECT
public:
    // The document supplies the telephone and field types of the Database Fields list.
    AHotkeyClipboardLayoutsDialog(ADatabaseDoc* document, QWidget* parent);

    bool OnInitDialog() override;
    void OnOK() override;

    // The name whose text the text box holds, and whether it was edited since it was loaded.
    const QString& EditedName() const { return m_editedName; }
    bool IsModified() const { return m_modified; }

private:
    QString NameText() const;
    void FillLayouts();
    void LoadLayout();
    void OnNameTyped();
    void OnLayoutChosen(int index);
    void OnTextChanged();
    void OnAdd();
    void OnErase();
    void Save(const QString& name);

    ADatabaseDoc* m_document;
    QString m_editedName;
    bool m_modified = false;
    bool m_loading = false;
};

class AChooseClipboardLayoutDialog : public MDialog {
    Q_OBJECT
public:
    explicit AChooseClipboardLayoutDialog(QWidget* parent);

    bool OnInitDialog() override;
    void OnOK() override;
    // "Paste Filters-" + the chosen name.
    const MString& SectionName() const { return m_section; }
    // Whether the dialog ended on its own (at most one stored layout) without being shown.
    bool EndedAtOnce() const { return m_endedAtOnce; }

private:
    MString m_section;
    bool m_endedAtOnce = false;
};

// Runs the Choose dialog: 1 and the chosen layout's section name on OK, else 0 with `section`
// unchanged. With at most one stored layout it answers 1 at once, showing nothing.
int ChooseClipboardLayout(MString& section, QWidget* parent = nullptr);
