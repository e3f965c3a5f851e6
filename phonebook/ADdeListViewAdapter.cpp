#include "phonebook/ADdeListViewAdapter.h"

#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "database/AFindSpec.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindWorker.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

ADdeLayoutMerge theLayoutMerge;
ADdeRecordPicker theRecordPicker;

}  // namespace

void SetDdeLayoutMerge(ADdeLayoutMerge merge) { theLayoutMerge = std::move(merge); }

void SetDdeRecordPicker(ADdeRecordPicker picker) { theRecordPicker = std::move(picker); }

// ---- document ----

void ADdeDocumentAdapter::OnFileClose() {
    if (ADatabaseDoc* doc = m_view.GetDocument()) doc->OnFileClose();
}

void ADdeDocumentAdapter::OnFileOpen() {
    if (fileOpen) fileOpen();
}

MString ADdeDocumentAdapter::GetDatabasePath() {
    ADatabaseDoc* doc = m_view.GetDocument();
    return doc ? doc->GetDatabasePath() : MString();
}

bool ADdeDocumentAdapter::IsReadOnly() {
    // A database opens for writing or not at all; the user's rights are asked apart.
    return false;
}

void ADdeDocumentAdapter::SetIndexListView(int index, bool ascending) {
    if (ADatabaseDoc* doc = m_view.GetDocument()) doc->SetIndexListView(index, ascending);
}

void ADdeDocumentAdapter::SetCategoryListView(int index, const MStringArray& names) {
    if (ADatabaseDoc* doc = m_view.GetDocument()) doc->SetCategoryListView(index, names);
}

bool ADdeDocumentAdapter::UpdateRecord(MRecord& record, bool notify) {
    ADatabaseDoc* doc = m_view.GetDocument();
    return doc && doc->UpdateRecord(record, notify);
}

bool ADdeDocumentAdapter::InsertRecord(MRecord& record, bool notify) {
    ADatabaseDoc* doc = m_view.GetDocument();
    if (!doc || !doc->InsertRecord(record, notify)) return false;
    // The List window shows the new record as it would after the Record window's save.
    if (!notify) doc->UpdateAllViews(kHintRecordsInserted);
    return true;
}

// ---- List view ----

ADdeListViewAdapter::ADdeListViewAdapter(ADatabaseView& view) : m_view(view), m_document(view) {}

ADdeDocument* ADdeListViewAdapter::GetDocument() {
    return m_view.GetDocument() ? &m_document : nullptr;
}

bool ADdeListViewAdapter::ReadAndLockRecord(MRecord& record, int listIndex) {
    return m_view.ReadAndLockRecord(record, listIndex);
}

void ADdeListViewAdapter::UnlockRecord() { m_view.UnlockRecord(); }

bool ADdeListViewAdapter::DeleteRecordAt(int listIndex) { return m_view.DeleteRecordAt(listIndex); }

int ADdeListViewAdapter::GetItemCount(bool recordsOnly) {
    return m_view.GetListBox().GetItemCount(recordsOnly);
}

int ADdeListViewAdapter::GetSelectedCount() { return m_view.GetListBox().GetSelectedCount(); }

void ADdeListViewAdapter::SetAllSelected(bool selected) { m_view.GetListBox().SetSel(-1, selected); }

int ADdeListViewAdapter::FindNextRecordPosition(int position, bool selectedOnly) {
    return m_view.FindNextRecordPosition(position, selectedOnly);
}

int ADdeListViewAdapter::FindPreviousRecordPosition(int position, bool selectedOnly) {
    return m_view.FindPreviousRecordPosition(position, selectedOnly);
}

void ADdeListViewAdapter::UpdateStatusText() { m_view.UpdateStatusText(); }

bool ADdeListViewAdapter::RunFind(const AFindSpec& spec, ADBOrderList& results) {
    ADatabase* database = m_view.GetListDatabase();
    if (!database) return false;
    AFindSpec search = spec;
    AFindWorker worker(*database, m_view.GetListBox(), search, results);
    const bool done = m_view.Host().RunStepJob(worker, FindResourceString(IDS_DDE_FIND_CAPTION),
                                               FindResourceString(IDS_DDE_FIND_SEARCHING));
    // Records found after another program wrote meanwhile go to their places in the view.
    if (done && worker.ResultsNeedSorting()) m_view.SortResultList(results, true);
    m_view.UpdateStatusText();
    return done;
}

void ADdeListViewAdapter::SortResultList(ADBOrderList& results, bool showProgress) {
    m_view.SortResultList(results, showProgress);
}

void ADdeListViewAdapter::ShowResultList(const ADBOrderList& results) {
    m_view.ShowResultList(results);
}

void ADdeListViewAdapter::GetCategoryNames(MStringArray& names) {
    names.SetSize(0);
    m_view.GetCategoryNames(names);
}

void ADdeListViewAdapter::GetFieldTypeNames(MStringArray& names) {
    names.SetSize(0);
    m_view.GetFieldTypeNames(names);
}

void ADdeListViewAdapter::GetPhoneTypeNames(MStringArray& names) {
    names.SetSize(0);
    m_view.GetPhoneTypeNames(names);
}

void ADdeListViewAdapter::GetPasteLayoutNames(MStringArray& names) {
    names.SetSize(0);
    m_view.GetPasteLayoutNames(names);
}

bool ADdeListViewAdapter::LoadPasteLayout(const char* name, MString& text) {
    MStringArray names;
    GetPasteLayoutNames(names);
    // Only a layout that exists has a text.
    for (int i = 0; i < names.GetSize(); ++i) {
        if (*names.GetStringAt(i) == name) return ADatabaseView::LoadPasteLayout(name, text);
    }
    return false;
}

bool ADdeListViewAdapter::FormatRecordWithNamedLayout(int position, const char* name,
                                                      MString& text) {
    MString layout;
    if (!LoadPasteLayout(name, layout)) return false;
    if (!FormatRecordWithLayout(position, layout)) return false;
    text = layout;
    return true;
}

bool ADdeListViewAdapter::FormatRecordWithLayout(int position, MString& text) {
    ADatabase* database = m_view.GetListDatabase();
    if (!database || !theLayoutMerge || position < 1) return false;
    // The record of the entry at the script's position, as its moves, edits and deletes count
    // them: in the Rolodex that is the page shown, not the whole database a print run of all
    // records walks. A caption row holds none.
    const double id = m_view.GetEntryRecordId(false, position);
    MRecord record;
    if (id <= 0.0 || !database->ReadRecord(record, id)) return false;
    record.LoadTypeNames(*database);
    MString out;
    if (!theLayoutMerge(*database, record, text.GetText(), ADdeServer::kMaxLayoutText, out)) {
        return false;
    }
    text = out;
    return true;
}

bool ADdeListViewAdapter::PickRecords(const char* layout) {
    if (pickRecords) return pickRecords(layout);
    // The text after the command's name is the layout itself: the picked records' values are
    // merged into it, never read as layout text.
    return theRecordPicker && theRecordPicker(m_view, layout ? layout : "");
}

int ADdeListViewAdapter::GetDatabaseRecordCount() {
    return static_cast<int>(m_view.GetDatabaseRecordCount());
}
