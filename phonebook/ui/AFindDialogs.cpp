/*
 * Drives the searches started from the List window's dialogs, from the typed text to the rows
 * shown. AListSearchDialog holds the pane binding, the stored place and the closing that the
 * dialogs share. AFindDialog turns its controls into a find spec, runs a worker under a progress
 * dialog and remembers where it stopped, so that the next Find Next goes on from there.
 * ATableSearchDialog steps a table job in its own loop and hands the sorted matches to the view.
 * Both ask the document to settle unsaved changes before they search, and both store their choices
 * in the INI file.
 */
#include "phonebook/ui/AFindDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "database/ADBFileSet.h"
#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MWindowUtil.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AFindWorker.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/ASearchTableJob.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/AStepJobDialog.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

// INI section names: the stored choices are found again under these strings, so renaming one drops
// what was saved under it.
constexpr char kFindSection[] = "Find Dialog";
constexpr char kPhoneSection[] = "Find Phone Dialog";
constexpr char kFieldSection[] = "Search User Field Dialog";
constexpr std::uint32_t kHelpFind = 3360;
constexpr std::uint32_t kHelpSearchPhones = 3600;
constexpr std::uint32_t kHelpSearchFields = 3610;


void NotFound() { ShowPrompt(MString(IDS_SEARCH_NOT_FOUND).GetText(), MB_OK); }

}  // namespace

// ---- shared ------------------------------------------------------------------------------------

AListSearchDialog::AListSearchDialog(int templateId, QWidget* parent, std::uint32_t helpContext, const char* section,
                                     int textId)
    : MDialog(templateId, parent, helpContext), m_section(section), m_textId(textId) {
    // OnCancel deletes the dialog through deleteLater, so Qt must not delete it on close as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

AListPane* AListSearchDialog::Pane() const { return m_pane; }

// Null when no pane is bound or the pane has been destroyed, as m_pane is a QPointer. The view
// lives inside the pane, so a pointer taken here must be asked for again after events have run.
ADatabaseView* AListSearchDialog::View() const { return m_pane ? &m_pane->View() : nullptr; }

void AListSearchDialog::SetView(AListPane* pane) { m_pane = pane; }

void AListSearchDialog::RestorePlace() { MoveToStoredPlace(this, &theIniFile, m_section); }

void AListSearchDialog::StorePlace() {
    // Before initialisation the dialog has not been moved to its stored place, and writing now
    // would overwrite that place with a meaningless one.
    if (!IsInitialised()) return;
    QPoint at = pos();
    // A place left of or above the screen's origin is stored as 0, since RestorePlace takes no
    // negative values: -12, 40 becomes 0, 40.
    theIniFile.WriteInt(m_section, "Left", at.x() < 0 ? 0 : at.x());
    theIniFile.WriteInt(m_section, "Top", at.y() < 0 ? 0 : at.y());
}

void AListSearchDialog::OnCancel() {
    // Close: the dialog goes, its owner forgets it.
    StorePlace();
    EndDialog(IDCANCEL);
    // Deletion waits for the event loop, so callers still on the stack, such as closeEvent, can
    // return through a live object.
    deleteLater();
}

// The window's own close button takes the same way as Cancel. The event is ignored because
// OnCancel already ends the dialog.
void AListSearchDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

// ---- Find --------------------------------------------------------------------------------------

AFindDialog::AFindDialog(QWidget* parent)
    : AListSearchDialog(IDD_FIND, parent, kHelpFind, kFindSection, IDC_FIND_TEXT) {}

bool AFindDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* text = Item<QLineEdit>(IDC_FIND_TEXT)) {
        text->setText(ToQString(GetSectionString(kFindSection, "FindText")));
        // textEdited comes from typing and not from setText, so filling in the stored text does
        // not count as a change. A different text makes the old stopping place meaningless.
        connect(text, &QLineEdit::textEdited, this, [this] {
            m_resume = -1;
            UpdateControls();
        });
    }
    const std::pair<int, const char*> boxes[] = {{IDC_FIND_CASE, "FindCase"},
                                                 {IDC_FIND_WHOLE, "FindWhole"},
                                                 {IDC_FIND_BEGINS, "FindBeginsWith"},
                                                 {IDC_FIND_KEEP, "FindKeepSelections"},
                                                 {IDC_FIND_NEWLIST, "FindCreateList"}};
    for (const auto& [id, key] : boxes)
        if (auto* box = Item<QCheckBox>(id)) box->setChecked(theIniFile.GetBool(kFindSection, key, false));
    // The scope is stored as the radio button's control id. A missing or unknown number falls back
    // to the current list, so one button ends up checked.
    int scope = theIniFile.GetInt(kFindSection, "FindType", IDC_FIND_CURRENT);
    if (scope != IDC_FIND_SELECTIONS && scope != IDC_FIND_ENTIRE) scope = IDC_FIND_CURRENT;
    if (auto* radio = Item<QRadioButton>(scope)) radio->setChecked(true);
    for (int id : {IDC_FIND_CURRENT, IDC_FIND_SELECTIONS, IDC_FIND_ENTIRE}) {
        if (auto* radio = Item<QRadioButton>(id)) {
            connect(radio, &QRadioButton::clicked, this, [this] {
                m_resume = -1;
                UpdateControls();
            });
        }
    }
    // Ticking this box decides whether Find Next is available, so the controls are worked out
    // again at each click.
    if (auto* box = Item<QCheckBox>(IDC_FIND_NEWLIST)) connect(box, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    if (auto* all = Item<QPushButton>(IDC_FIND_ALL)) connect(all, &QPushButton::clicked, this, [this] { Search(true); });
    FillFieldList();
    RestorePlace();
    UpdateControls();
    SelectSearchText();
    return true;
}

// The field names come from the bound list's database, so another pane means filling the list
// again. Before initialisation there are no controls to fill, and OnInitDialog does it later.
void AFindDialog::SetView(AListPane* pane) {
    AListSearchDialog::SetView(pane);
    if (!IsInitialised()) return;
    FillFieldList();
    UpdateControls();
}

void AFindDialog::ListChanged() {
    if (IsInitialised()) UpdateControls();
}

void AFindDialog::changeEvent(QEvent* event) {
    MDialog::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; just the gain
    // matters here.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // Coming back from elsewhere starts the next Find Next over; coming back from the search's
    // own worker does not.
    if (m_keepResume) {
        // The flag serves for one return and is then used up, so the next return from elsewhere
        // resets the search.
        m_keepResume = false;
    } else {
        m_resume = -1;
    }
    UpdateControls();
}

// Refills the field names but keeps the choice by its text, as the same field may stand at another
// index in another database. The first fill, with the list still empty, takes the name from the
// INI file.
void AFindDialog::FillFieldList() {
    auto* list = Item<QComboBox>(IDC_FIND_FIELD);
    if (!list) return;
    // Has to be read before clear() empties the list and its current text.
    QString wanted = list->count() > 0 ? list->currentText() : ToQString(GetSectionString(kFindSection, "FindField", "Whole Record"));
    ADatabaseView* view = View();
    list->clear();
    for (const MString& name : SearchFieldNames(view ? view->GetListDatabase() : nullptr)) list->addItem(ToQString(name));
    int at = list->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A name the new database lacks gives -1 and falls back to the first entry.
    list->setCurrentIndex(at >= 0 ? at : 0);
}

int AFindDialog::Scope() const {
    auto checked = [this](int id) {
        auto* radio = Item<QRadioButton>(id);
        return radio && radio->isChecked();
    };
    if (checked(IDC_FIND_SELECTIONS)) return IDC_FIND_SELECTIONS;
    if (checked(IDC_FIND_ENTIRE)) return IDC_FIND_ENTIRE;
    return IDC_FIND_CURRENT;
}

// Brings the boxes and buttons in line with the scope and the selection. It may change ticks as
// well as enable boxes, so callers must run it after the scope is set.
void AFindDialog::UpdateControls() {
    ADatabaseView* view = View();
    auto* keep = Item<QCheckBox>(IDC_FIND_KEEP);
    auto* newList = Item<QCheckBox>(IDC_FIND_NEWLIST);
    if (view && keep && newList) {
        switch (Scope()) {
        case IDC_FIND_SELECTIONS:
            // A search within the selected rows cannot also keep the selections, so the box is
            // cleared as well as disabled.
            keep->setChecked(false);
            keep->setEnabled(false);
            newList->setEnabled(true);
            break;
        case IDC_FIND_ENTIRE:
            keep->setEnabled(true);
            // A search of the whole database can find records that are not in the list, so its
            // matches need a new list. The tick stays when another scope is chosen afterwards.
            newList->setChecked(true);
            newList->setEnabled(false);
            break;
        default:
            keep->setEnabled(true);
            newList->setEnabled(true);
            break;
        }
    }
    if (auto* count = Item<QLabel>(IDC_FIND_COUNT)) {
        MString text;
        long selected = view ? view->GetListBox().GetSelectedCount() : 0;
        text.Format(MString(IDS_SELECTED_COUNT).GetText(), selected);
        count->setText(ToQString(text));
    }
    // Find Next steps through the rows of the list as it is, so it is off while a new list is
    // asked for. Choosing the entire database ticks that box above, which leaves Find All alone.
    EnableItem(IDOK, !(view && newList && newList->isChecked()));
    EnableItem(IDC_FIND_ALL, true);
}

// The keys must match those read in OnInitDialog and FillFieldList, or a choice is lost at the
// next opening.
void AFindDialog::StoreSettings() {
    if (auto* text = Item<QLineEdit>(IDC_FIND_TEXT))
        theIniFile.WriteString(kFindSection, "FindText", text->text().toUtf8().constData());
    const std::pair<int, const char*> boxes[] = {{IDC_FIND_CASE, "FindCase"},
                                                 {IDC_FIND_WHOLE, "FindWhole"},
                                                 {IDC_FIND_BEGINS, "FindBeginsWith"},
                                                 {IDC_FIND_KEEP, "FindKeepSelections"},
                                                 {IDC_FIND_NEWLIST, "FindCreateList"}};
    for (const auto& [id, key] : boxes)
        if (auto* box = Item<QCheckBox>(id)) theIniFile.WriteBool(kFindSection, key, box->isChecked());
    if (auto* list = Item<QComboBox>(IDC_FIND_FIELD))
        theIniFile.WriteString(kFindSection, "FindField", list->currentText().toUtf8().constData());
    theIniFile.WriteInt(kFindSection, "FindType", Scope());
}

void AFindDialog::OnOK() {
    auto* next = Item<QPushButton>(IDOK);
    // Checks the button itself, so a call that does not come from a click cannot start Find Next
    // while it is disabled.
    if (next && !next->isEnabled()) return;
    Search(false);
}

// Runs one search, for Find Next or Find All: collects the choices, lets the worker run, then
// shows the matches and notes where to go on. The resume state changes hands through the spec,
// which is filled before the run and read back after it.
void AFindDialog::Search(bool findAll) {
    // Stored before the checks below, so the choices are kept even when no search can run.
    StoreSettings();
    ADatabaseView* view = View();
    if (!view || !view->GetListDatabase()) return;
    ADatabaseDoc* document = view->GetDocument();
    // A false answer ends the command here, with the list and the resume position untouched.
    if (document && !document->SaveModified()) return;
    AFindChoices choices;
    auto checked = [this](int id) {
        auto* box = Item<QCheckBox>(id);
        return box && box->isChecked();
    };
    if (auto* text = Item<QLineEdit>(IDC_FIND_TEXT)) choices.text = ToMString(text->text());
    if (auto* list = Item<QComboBox>(IDC_FIND_FIELD)) {
        // The entry's index itself is the field code, so the order of SearchFieldNames matters; no
        // current entry (-1) counts as 0.
        choices.fieldCode = list->currentIndex() < 0 ? 0 : list->currentIndex();
        choices.fieldName = ToMString(list->currentText());
    }
    choices.matchCase = checked(IDC_FIND_CASE);
    choices.wholeWord = checked(IDC_FIND_WHOLE);
    choices.beginsWith = checked(IDC_FIND_BEGINS);
    int scope = Scope();
    choices.scope = scope == IDC_FIND_SELECTIONS ? AFindSpec::kSelections
                    : scope == IDC_FIND_ENTIRE   ? AFindSpec::kEntireDatabase
                                                 : AFindSpec::kCurrentList;
    choices.keepSelections = checked(IDC_FIND_KEEP);
    choices.newList = checked(IDC_FIND_NEWLIST);
    // The list was filled again or lost rows since (a script stored or deleted a record, the
    // person chose another view): the row the last Find Next stopped at is another one now,
    // so the search starts over.
    if (findAll || view->GetListBox().GetRowsSerial() != m_resumeRows) {
        m_resume = -1;
        m_count = 0;
    }
    AFindSpec spec = BuildFindSpec(choices, findAll);
    spec.m_resumeListPos = m_resume;
    ADBOrderList results;
    AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
    // A continued search carries its count on from the last stop; one that starts over counts from
    // 0.
    worker.SetProcessed(m_resume < 0 ? 0 : m_count);
    // Must be set before the progress dialog opens: when that closes, this window becomes active
    // again and changeEvent would otherwise reset the resume position.
    m_keepResume = true;
    AStepJobDialog progress(this, worker, ToQString(MString(IDS_FIND_CAPTION)), ToQString(MString(IDS_FIND_SEARCHING)));
    bool ran = progress.DoModal() == IDOK;
    if (m_pane) m_pane->viewport()->update();
    // The progress dialog lets events run, so the pane may be gone and `view` with it; View() is
    // asked again before `view` is used. A search broken off does not take over a new resume
    // position.
    if (!ran || !View()) {
        UpdateControls();
        return;
    }
    if (choices.newList) {
        // Records found after another program wrote meanwhile go to their places in the view.
        if (choices.keepSelections || worker.ResultsNeedSorting()) view->SortResultList(results, true);
        view->ShowFoundList(results);
    }
    m_resume = spec.m_resumeListPos;
    // Read after ShowFoundList may have refilled the list, so that the serial belongs to the rows
    // now in it.
    m_resumeRows = view->GetListBox().GetRowsSerial();
    m_count = worker.GetProcessed();
    if (!findAll && worker.FoundNext() && results.GetCount() > 0) {
        // The resume position is one past the row the search stopped at, and m_key2 holds a
        // match's row: with m_resume at 8 the match with m_key2 7 is shown. If none fits, the last
        // match in the list is taken.
        double id = results.GetAt(results.GetCount() - 1)->m_id;
        for (int i = 0; i < results.GetCount(); ++i)
            if (results.GetAt(i)->m_key2 == m_resume - 1) id = results.GetAt(i)->m_id;
        view->ShowRecord(id, choices.scope != AFindSpec::kSelections);
        if (document) document->ShowRecordInRecordWindow(id, false);
    } else if (findAll && !choices.newList && results.GetCount() > 0) {
        // The matches are marked in the list as it is. The search emptied the Record window
        // before it ran: it shows the first match, which becomes the list's current entry.
        const ADBOrderRecord* first = results.GetAt(0);
        // The matches need not be in row order, so the lowest row is looked for: rows 9, 4, 6 give
        // 4.
        for (int i = 1; i < results.GetCount(); ++i)
            if (results.GetAt(i)->m_key2 < first->m_key2) first = results.GetAt(i);
        if (view->ShowRecord(first->m_id, false) && document) document->ShowRecordInRecordWindow(first->m_id, false);
    }
    // Find Next can end with results in hand and still have found no further match, so FoundNext
    // decides there and the count alone does not.
    if (results.GetCount() == 0 || (!findAll && !worker.FoundNext())) {
        // The next Find Next starts over.
        m_resume = -1;
        m_count = 0;
        NotFound();
    }
    view->UpdateStatusText();
    if (m_pane) m_pane->viewport()->update();
    UpdateControls();
}

// ---- Search Phone Numbers and Search User Fields -----------------------------------------------

ATableSearchDialog::ATableSearchDialog(QWidget* parent, bool phones)
    : AListSearchDialog(phones ? IDD_SEARCH_PHONES : IDD_SEARCH_FIELDS, parent,
                        phones ? kHelpSearchPhones : kHelpSearchFields, phones ? kPhoneSection : kFieldSection,
                        phones ? IDC_SPHONE_TEXT : IDC_SFIELD_TEXT),
      m_phones(phones) {}

bool ATableSearchDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* text = Item<QLineEdit>(m_phones ? IDC_SPHONE_TEXT : IDC_SFIELD_TEXT)) {
        text->setText(ToQString(GetSectionString(m_section, "Text")));
        // Connected after setText, so the stored text does not trigger it; the UpdateOk call
        // further down sets the button for the first time.
        connect(text, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    }
    if (m_phones) {
        if (auto* exact = Item<QCheckBox>(IDC_SPHONE_EXACT)) exact->setChecked(theIniFile.GetBool(m_section, "Exact", true));
    }
    RestorePlace();
    UpdateOk();
    SelectSearchText();
    return true;
}

void ATableSearchDialog::SetView(AListPane* pane) {
    AListSearchDialog::SetView(pane);
    if (IsInitialised()) UpdateOk();
}

void ATableSearchDialog::UpdateOk() {
    auto* text = Item<QLineEdit>(m_phones ? IDC_SPHONE_TEXT : IDC_SFIELD_TEXT);
    // OK needs both a bound list and a text; an empty text would give the search nothing to look
    // for.
    EnableItem(IDOK, View() && text && !text->text().isEmpty());
}

// Searches the whole table in steps on this thread, then puts the matches in the list. The checks
// of UpdateOk are made again, since the button's state is no guarantee for a direct call.
void ATableSearchDialog::OnOK() {
    ADatabaseView* view = View();
    auto* edit = Item<QLineEdit>(m_phones ? IDC_SPHONE_TEXT : IDC_SFIELD_TEXT);
    if (!view || !edit || edit->text().isEmpty()) return;
    ADatabaseDoc* document = view->GetDocument();
    if (!document || !document->GetFileSet()) return;
    if (!document->SaveModified()) return;
    // Comes after SaveModified, so that its question does not appear under a wait cursor; the
    // cursor lasts until the method returns.
    AWaitCursor wait;
    MString text = ToMString(edit->text());
    theIniFile.WriteString(m_section, "Text", text.GetText());
    // Stays false for the user fields, which have no such box.
    bool digitsOnly = false;
    if (m_phones) {
        auto* exact = Item<QCheckBox>(IDC_SPHONE_EXACT);
        digitsOnly = exact && exact->isChecked();
        theIniFile.WriteBool(m_section, "Exact", digitsOnly);
    }
    auto* indicator = Item<MDil>(m_phones ? IDC_SPHONE_RESULT : IDC_SFIELD_RESULT);
    ASearchTableJob job(*document->GetFileSet(), m_phones ? ASearchTableJob::Table::Phones : ASearchTableJob::Table::Fields,
                        text.GetText(), digitsOnly);
    if (job.Start()) {
        // Keeps a second search from being started from this dialog while events run between the
        // steps.
        setEnabled(false);
        int step = 0;
        // Events run between steps: the document stays while the search does, and the
        // program's end waits for it (it stops at once then).
        MLongCommand running;
        while (!ProgramEndRequested() && job.Step()) {
            // Events run at each 64th step (64, 128, ...), which keeps their cost low. Without an
            // indicator the steps are not counted and no events run here.
            if (indicator && (++step & 63) == 0) {
                indicator->SetPercent(static_cast<unsigned>(job.GetPercent()), false, false);
                // Painting and timers go on, while keys and clicks wait in the queue until the
                // search is over.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        setEnabled(true);
    }
    if (indicator) {
        // Cleared before the results are looked at, so a search without matches leaves no old
        // percentage or count standing.
        indicator->SetPercent(0, false, false);
        indicator->SetText(QString());
    }
    // Matches collected before the program's end stopped the loop are treated like those of a full
    // run.
    ADBOrderList& results = job.GetResults();
    if (results.GetCount() == 0) {
        NotFound();
        return;
    }
    if (indicator) {
        MString found;
        if (results.GetCount() == 1)
            found = MString(IDS_ONE_RECORD_FOUND);
        else
            found.Format(MString(IDS_RECORDS_FOUND).GetText(), results.GetCount());
        indicator->SetText(ToQString(found));
    }
    // Sorted first, as the job gathers matches in the order it meets them in the table and not in
    // the view's order.
    view->SortResultList(results, true);
    view->ShowResultList(results);
    if (m_pane) m_pane->viewport()->update();
}
