#pragma once
// The program's open and save dialog (the desktop-independent file dialog, so that tests can
// drive it): a filter of "description|pattern|" pairs, a starting folder taken from any path
// (a file's path starts in its folder), help through a help context, centring over the
// parent, and an optional question before an existing file is chosen. It never changes the
// process's current directory.
#include <QFileDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

class QPushButton;

// Lets a file dialog give its files icons and type names by their names alone. The toolkit's
// own provider reads the first bytes of every file listed to guess its type: a look into the
// folder of an open database would open and close its tables and the lock files the engine
// holds. Every file dialog of the program uses this (MFileDialog does).
void UseIconsByNameOnly(QFileDialog& dialog);

class MFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // open: an open dialog (else a save dialog); defaultExtension without its dot or null;
    // fileName: the name offered (a name that names a folder offers none); filter:
    // "Phone books (*.db)|*.db|All files (*.*)|*.*|".
    MFileDialog(bool open, const char* defaultExtension, const char* fileName, const char* filter,
                QWidget* parent);

    void SetTitle(const QString& title) { setWindowTitle(title); }
    // Starts in `path` when it is a folder, else in its folder, else where the dialog likes.
    void SetInitialDir(const QString& path);
    QString InitialDir() const { return m_initialDir; }
    // Help for the Help button and F1. A context whose low 16 bits are not 0 also becomes the
    // dialog's help id; with a context or command the dialog shows a Help button (ID_HELP).
    void SetHelpContext(std::uint32_t helpContext, std::uint32_t helpData, std::uint32_t helpCommand);
    // The Help button: the help context with its command, else the topic of the dialog's help id.
    void OnHelp();
    // F1: the help context with its command; false (nothing shown) when neither is set.
    bool OnCommandHelp();
    // Asked (with Yes and No, No the default) before a file that exists is taken; the question
    // follows the file's full path. Empty: no question.
    void SetOverwriteQuestion(const QString& question) { m_overwriteQuestion = question; }
    // Asked with the chosen full path before the dialog takes a file (before the question
    // above): true when the name is refused, the user told why. The dialog then stays open with
    // the name in its name box, which has the focus, so that what the user types next (the
    // other name the message asks for) goes there.
    using NameRefusal = std::function<bool(const QString& path)>;
    void SetNameRefusal(NameRefusal refusal) { m_nameRefusal = std::move(refusal); }

    // The chosen path's folder (without a final separator; "/" for a file in the root).
    QString GetFolderPath() const;
    // The chosen full path.
    QString GetPathName() const;
    // The dialog's caption.
    QString GetText() const { return windowTitle(); }

    // Runs the dialog: IDOK or IDCANCEL.
    int DoModal();
    // Whether the chosen name may be taken: false keeps the dialog open.
    virtual bool OnFileNameOK(const QString& path);

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

private:
    // Gives the file list's size, type and date columns and the places beside it room for
    // their texts (once, before the first show).
    void FitColumns();
    // The name box, its text selected, gets the focus.
    void FocusFileName();
    bool m_columnsFitted = false;
    NameRefusal m_nameRefusal;
    QString m_initialDir;
    QString m_overwriteQuestion;
    std::uint32_t m_helpContext = 0;
    std::uint32_t m_helpCommand = 0;
    std::uint32_t m_helpData = 0;
    std::uint32_t m_helpId = 0;
    QPushButton* m_helpButton = nullptr;
};

// Lets the user choose a folder: OK takes the folder the dialog shows (not a folder selected
// in its list; Enter there opens that folder instead).
class MSelectDirectoryDialog : public MFileDialog {
    Q_OBJECT
public:
    MSelectDirectoryDialog(QWidget* parent, std::uint32_t helpContext = 0);
    // Starts in `folder`; true (and the chosen folder in `folder`) when one was chosen.
    bool SelectDirectory(QString& folder);
    const QString& Folder() const { return m_folder; }
    // 1 chosen, 2 cancelled, -1 not run.
    int Result() const { return m_result; }

protected:
    void accept() override;
    void reject() override;

private:
    int m_result = -1;
    QString m_folder;
};
