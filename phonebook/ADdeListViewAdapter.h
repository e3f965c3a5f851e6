#pragma once
// The DDE server's view of the List window and its document: the server's interfaces
// (shell/ADdeServer.h) over ADatabaseView and ADatabaseDoc. The List window registers one of
// these with SetDdeListView while it exists.
//
// Layouts are filled by the printing layer, which sits above the phone book, and the record
// picker and the Open command's file dialog are windows: the program installs them; without
// them the requests and commands that need them answer negatively.
#include <functional>

#include "shell/ADdeServer.h"

class ADatabase;
class ADatabaseView;

// Fills `layout` for one record into `out` (at most `size` characters); false when it does
// not fit or fails.
using ADdeLayoutMerge = std::function<bool(ADatabase& database, MRecord& record,
                                           const char* layout, int size, MString& out)>;
void SetDdeLayoutMerge(ADdeLayoutMerge merge);

// The record picker of "[SELECTLAYOUT(": the records the user picks from the List window's
// database, merged with `layout`, go to the clipboard; true when the user confirmed. Installed
// by the program; none: the command is answered negatively.
using ADdeRecordPicker = std::function<bool(ADatabaseView& view, const char* layout)>;
void SetDdeRecordPicker(ADdeRecordPicker picker);

class ADdeDocumentAdapter : public ADdeDocument {
public:
    explicit ADdeDocumentAdapter(ADatabaseView& view) : m_view(view) {}
    void OnFileClose() override;
    void OnFileOpen() override;
    MString GetDatabasePath() override;
    bool IsReadOnly() override;
    void SetIndexListView(int index, bool ascending) override;
    void SetCategoryListView(int index, const MStringArray& names) override;
    bool UpdateRecord(MRecord& record, bool notify) override;
    bool InsertRecord(MRecord& record, bool notify) override;

    // The document's Open command (save check, file dialog, open), installed by the window.
    std::function<void()> fileOpen;

private:
    ADatabaseView& m_view;
};

class ADdeListViewAdapter : public ADdeListView {
public:
    explicit ADdeListViewAdapter(ADatabaseView& view);

    ADdeDocumentAdapter& Document() { return m_document; }
    // The record picker for this window alone, in place of the one SetDdeRecordPicker
    // installed (tests).
    std::function<bool(const char* layout)> pickRecords;

    ADdeDocument* GetDocument() override;
    bool ReadAndLockRecord(MRecord& record, int listIndex) override;
    void UnlockRecord() override;
    bool DeleteRecordAt(int listIndex) override;
    int GetItemCount(bool recordsOnly) override;
    int GetSelectedCount() override;
    void SetAllSelected(bool selected) override;
    int FindNextRecordPosition(int position, bool selectedOnly) override;
    int FindPreviousRecordPosition(int position, bool selectedOnly) override;
    void UpdateStatusText() override;
    bool RunFind(const AFindSpec& spec, ADBOrderList& results) override;
    void SortResultList(ADBOrderList& results, bool showProgress) override;
    void ShowResultList(const ADBOrderList& results) override;
    void GetCategoryNames(MStringArray& names) override;
    void GetFieldTypeNames(MStringArray& names) override;
    void GetPhoneTypeNames(MStringArray& names) override;
    void GetPasteLayoutNames(MStringArray& names) override;
    bool LoadPasteLayout(const char* name, MString& text) override;
    bool FormatRecordWithNamedLayout(int position, const char* name, MString& text) override;
    bool FormatRecordWithLayout(int position, MString& text) override;
    bool PickRecords(const char* layout) override;
    int GetDatabaseRecordCount() override;

private:
    ADatabaseView& m_view;
    ADdeDocumentAdapter m_document;
};
