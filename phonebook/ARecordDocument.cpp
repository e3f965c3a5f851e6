/*
 * Passes the Record window's requests on to the document or to its List view. The view is asked
 * for anew at every call and never kept, so a List window that comes or goes between calls is
 * noticed. Reports of written and deleted records go to that view and are dropped without one,
 * while an added record is announced through the document to all views.
 */
#include "phonebook/ARecordDocument.h"

#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"

ADatabaseView* ARecordDocumentLink::List() { return m_document.GetListView(); }

ADatabase* ARecordDocumentLink::GetRecordDatabase() { return m_document.GetRecordDatabase(); }

void ARecordDocumentLink::RecordWritten(double id, bool select) {
    if (ADatabaseView* list = List()) list->RecordChanged(id, select);
}

void ARecordDocumentLink::RecordInserted(double id, bool notify) {
    (void)id;
    // The hint does not carry the id, so the views learn that records were added but not which;
    // without `notify` nothing happens at all.
    if (notify) m_document.UpdateAllViews(kHintRecordsInserted);
}

void ARecordDocumentLink::RecordDeleted(double id) {
    if (ADatabaseView* list = List()) list->RemoveRecordEntry(id);
}

bool ARecordDocumentLink::ShowRecordInList(double id, bool select) { return m_document.ShowRecordInList(id, select); }

void ARecordDocumentLink::SelectFirstEntry() { m_document.SelectFirstEntry(); }

int ARecordDocumentLink::GetListViewType() { return m_document.GetListViewType(); }

bool ARecordDocumentLink::HasListView() { return List() != nullptr; }

int ARecordDocumentLink::GetListCount() { return List() ? List()->GetListBox().GetRowCount() : 0; }

// -1 rather than 0 stands for no list, since 0 could be taken for a line.
int ARecordDocumentLink::GetCurrentEntry() { return List() ? List()->GetCurrentEntry() : -1; }

bool ARecordDocumentLink::FirstEntry() { return List() && List()->FirstEntry(); }

bool ARecordDocumentLink::LastEntry() { return List() && List()->LastEntry(); }

bool ARecordDocumentLink::NextEntry() { return List() && List()->NextEntry(); }

bool ARecordDocumentLink::PreviousEntry() { return List() && List()->PreviousEntry(); }

double ARecordDocumentLink::GetCurrentRecordId() { return List() ? List()->GetCurrentRecordId() : 0.0; }

double ARecordDocumentLink::GetCaretRecordId() { return List() ? List()->GetCaretRecordId() : 0.0; }

// Without a List window the call stops at the null test and `record` keeps its contents.
bool ARecordDocumentLink::NextLetter(MRecord& record) { return List() && List()->NextLetter(record); }

bool ARecordDocumentLink::PreviousLetter(MRecord& record) { return List() && List()->PreviousLetter(record); }
