#pragma once
// The three modeless search dialogs of the List window: Find (a text in the records of the list,
// its selected rows or the whole database, step by step or all at once) and the searches of
// the telephone numbers and of the user fields of the whole database. The main window keeps
// one of each and binds it to the active List window; each keeps its last choices and its
// place in the program INI file.
#include <QPointer>

#include "foundation/ui/MDialog.h"

class AListPane;
class ADatabaseView;

// What the three share: the bound List window and the place kept in an INI section.
class AListSearchDialog : public MDialog {
    Q_OBJECT
public:
    // `textId`: the edit of the text searched for, the dialog's first edit.
    AListSearchDialog(int templateId, QWidget* parent, std::uint32_t helpContext, const char* section, int textId);
    // Binds the dialog to a List window, or to none.
    virtual void SetView(AListPane* pane);
    // The keyboard goes to the text searched for, the text selected: on opening, and when the
    // command that opens the dialog comes while it is open.
    void SelectSearchText() { FocusWithTextSelected(m_textId); }
    // The bound List window's rows or selection changed (by its person, a script or a job):
    // what the dialog shows of them follows.
    virtual void ListChanged() {}
    AListPane* Pane() const;
    void OnCancel() override;

protected:
    ADatabaseView* View() const;
    // Restores the place stored under "Left" and "Top" (when both are 0 or more).
    void RestorePlace();
    void StorePlace();
    void closeEvent(QCloseEvent* event) override;
    const char* m_section;
    int m_textId;
    QPointer<AListPane> m_pane;
};

class AFindDialog : public AListSearchDialog {
    Q_OBJECT
public:
    explicit AFindDialog(QWidget* parent);

    bool OnInitDialog() override;
    void OnOK() override;
    void SetView(AListPane* pane) override;
    void ListChanged() override;
    // Where the next Find Next goes on (-1: from the start).
    int GetResumePosition() const { return m_resume; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FillFieldList();
    void UpdateControls();
    void StoreSettings();
    void Search(bool findAll);
    int Scope() const;

    int m_resume = -1;
    // The list's rows as they were when the resume position was taken (see GetRowsSerial).
    uint64_t m_resumeRows = 0;
    int m_count = 0;
    bool m_keepResume = false;
};

// Search Phone Numbers (phones) or Search User Fields.
class ATableSearchDialog : public AListSearchDialog {
    Q_OBJECT
public:
    ATableSearchDialog(QWidget* parent, bool phones);

    bool OnInitDialog() override;
    void OnOK() override;
    void SetView(AListPane* pane) override;

private:
    void UpdateOk();
    bool m_phones;
};
