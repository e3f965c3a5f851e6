#pragma once
// APhonebookWindows: the one phone book document and its two windows inside the main window.
// It is the application's document manager (opening a database creates the List window and the
// Record window and places them as the main window's panes), the document's host (title,
// information line, closing the windows) and registers the List window's and the document's
// command targets with the main window while a database is open.
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/APhonebookDialogs.h"
#include "phonebook/ui/ARecordPane.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/AMainFrame.h"

class AListPane;
class AListSearchDialog;

class APhonebookWindows : public QObject, public ADocumentManager, public ADocumentHost {
public:
    // The windows go into `frame`; without one the application's main window is looked up
    // when a database opens (the application makes its main window during its start, after the
    // manager was installed).
    explicit APhonebookWindows(AMainFrame* frame = nullptr);
    ~APhonebookWindows() override;

    ADatabaseDoc& Document() { return m_document; }
    // The dialogs of the document's File commands (tests install scripted ones).
    void SetDialogs(ADocumentDialogs* dialogs);
    AMainFrame* Frame() const;
    ADatabaseFrame* ListFrame() const { return m_listFrame; }
    AListPane* ListPane() const;
    ARecordPane* RecordPane() const { return m_recordPane; }
    // The main window's modeless search dialogs, while open.
    AListSearchDialog* FindDialog() const { return m_findDialog; }
    AListSearchDialog* PhoneSearchDialog() const { return m_phoneDialog; }
    AListSearchDialog* FieldSearchDialog() const { return m_fieldDialog; }

    // ---- ADocumentManager ----
    bool OpenDocument(const std::string& path, const std::string& description, bool askToCreate) override;
    bool CreateDocument(const std::string& path, const std::string& description, int32_t sortFlags,
                        bool replace) override;
    bool RestoreFromFile(const std::string& backupPath) override;
    std::string DocumentPath() const override;
    std::string DocumentDescription() const override;
    bool SaveModified() override;
    void CloseDocument() override;

    // ---- ADocumentHost ----
    void RepaintMainWindow() override;
    void UpdateTitle() override;
    void SetStatusText(const char* text) override;
    void SetStatusPathText(const std::string& path, const std::string& words) override;
    void CloseDocumentWindows() override;
    void AddToRecentFileList(const char* path) override;
    // Its settings and its recent-file entry go: the database is deleted or made anew.
    void RemoveDatabaseSettings(const char* path) override;

private:
    class ListTarget;
    class DocumentTarget;

    void CreateWindows();
    void AddPaneKeys();
    void WatchFrame(AMainFrame* frame);
    // Opens (or focuses) the search dialog of a List command, bound to the List window.
    void OpenSearchDialog(int id);
    void BindSearchDialogs();
    // Closes the Find dialog, or every search dialog with `all`; those left open are bound to
    // no List window.
    void CloseSearchDialogs(bool all);

    // The document outlives its windows: it is destroyed last.
    ADatabaseDoc m_document;
    APhonebookDialogs m_dialogs;
    QPointer<AMainFrame> m_frame;
    QPointer<AMainFrame> m_watched;
    QPointer<ADatabaseFrame> m_listFrame;
    QPointer<ARecordPane> m_recordPane;
    QPointer<AListSearchDialog> m_findDialog;
    QPointer<AListSearchDialog> m_phoneDialog;
    QPointer<AListSearchDialog> m_fieldDialog;
    std::unique_ptr<ListTarget> m_listTarget;
    std::unique_ptr<DocumentTarget> m_documentTarget;
    // The List window as the DDE server sees it, while the window exists.
    std::unique_ptr<ADdeListViewAdapter> m_ddeList;
    // Adapters of closed windows, freed once the event that closed them has been handled (or
    // with this object).
    std::vector<std::unique_ptr<ADdeListViewAdapter>> m_retiredDde;
};
