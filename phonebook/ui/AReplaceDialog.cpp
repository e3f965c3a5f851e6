/*
 * Collects the terms of a replacement and then carries it out match by match. The first dialog
 * turns its controls into an AFindSpec and, on OK, runs the confirm dialog on top of itself; it
 * stays open afterwards, so several runs can follow each other. The confirm dialog owns the job
 * and drives it from a 0 ms timer on the event loop: Run() makes the steps, Follow() brings the
 * controls in line with the job's state, and ShowMatch() presents a hit. Finish() and OnCancel()
 * end the run, with m_finished keeping that to one time.
 */
#include "phonebook/ui/AReplaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <algorithm>
#include <string_view>

#include "database/ADatabase.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MWindowUtil.h"
#include "foundation/ui/MEscapeStops.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/AReplaceJob.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr char kSection[] = "Replace Dialog";
constexpr std::uint32_t kHelpReplace = 3590;


// Pairs each check box with its key, so that loading and storing walk the same list and cannot
// drift apart.
const std::pair<int, const char*> kBoxes[] = {
    {IDC_REPL_CASE, "ReplaceCase"}, {IDC_REPL_WHOLE, "ReplaceWhole"}, {IDC_REPL_BEGINS, "ReplaceBeginsWith"}};

// The position in a multi-line edit at the end of `before`, the start of a field's text: the
// edit counts in UTF-16 units and holds each line break as one character, also the CR LF that
// a stored text (an import, a note typed on Windows) carries.
int EditPosition(std::string_view before) {
    // A CR LF is two units here but one position in the edit, so one is taken off per pair.
    // "ä\r\nb" has 5 bytes and 4 units, and gives position 3.
    const QString units = QString::fromUtf8(before.data(), static_cast<qsizetype>(before.size()));
    return static_cast<int>(units.size() - units.count(QStringLiteral("\r\n")));
}

}  // namespace

// ---- the Replace dialog -----------------------------------------------------------------------

AReplaceDialog::AReplaceDialog(QWidget* parent, ADatabaseView& view)
    : MDialog(IDD_REPLACE, parent, kHelpReplace), m_view(view) {}

bool AReplaceDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* find = Item<QLineEdit>(IDC_REPL_FIND)) find->setText(ToQString(GetSectionString(kSection, "ReplaceFind")));
    if (auto* with = Item<QLineEdit>(IDC_REPL_WITH)) with->setText(ToQString(GetSectionString(kSection, "ReplaceWith")));
    if (auto* list = Item<QComboBox>(IDC_REPL_FIELD)) {
        for (const MString& name : SearchFieldNames(m_view.GetListDatabase())) list->addItem(ToQString(name));
        // The field is stored by name, because its index can differ between databases. A name the
        // list does not hold gives -1, and the first entry is taken.
        int at = list->findText(ToQString(GetSectionString(kSection, "ReplaceField", "Whole Record")),
                                Qt::MatchExactly | Qt::MatchCaseSensitive);
        list->setCurrentIndex(at >= 0 ? at : 0);
    }
    int scope = theIniFile.GetInt(kSection, "ReplaceType", IDC_REPL_CURRENT);
    // The setting holds a control id. Anything but the two ids tested becomes the current list, so
    // the lookup below is not handed a foreign number.
    if (scope != IDC_REPL_SELECTIONS && scope != IDC_REPL_ENTIRE) scope = IDC_REPL_CURRENT;
    if (auto* radio = Item<QRadioButton>(scope)) radio->setChecked(true);
    for (const auto& [id, key] : kBoxes)
        if (auto* box = Item<QCheckBox>(id)) box->setChecked(theIniFile.GetBool(kSection, key, false));
    MoveToStoredPlace(this, &theIniFile, kSection);
    FocusWithTextSelected(IDC_REPL_FIND);
    return true;
}

// The radio button of the current list is not asked: its id is the answer when neither of the
// others is checked or found, so the result is one of three known ids.
int AReplaceDialog::Scope() const {
    for (int id : {IDC_REPL_SELECTIONS, IDC_REPL_ENTIRE}) {
        auto* radio = Item<QRadioButton>(id);
        if (radio && radio->isChecked()) return id;
    }
    return IDC_REPL_CURRENT;
}

void AReplaceDialog::StoreSettings() {
    if (auto* find = Item<QLineEdit>(IDC_REPL_FIND))
        theIniFile.WriteString(kSection, "ReplaceFind", find->text().toUtf8().constData());
    if (auto* with = Item<QLineEdit>(IDC_REPL_WITH))
        theIniFile.WriteString(kSection, "ReplaceWith", with->text().toUtf8().constData());
    if (auto* list = Item<QComboBox>(IDC_REPL_FIELD))
        theIniFile.WriteString(kSection, "ReplaceField", list->currentText().toUtf8().constData());
    theIniFile.WriteInt(kSection, "ReplaceType", Scope());
    for (const auto& [id, key] : kBoxes)
        if (auto* box = Item<QCheckBox>(id)) theIniFile.WriteBool(kSection, key, box->isChecked());
}

// Stores the settings first, so they are kept even when no run starts: without a list database,
// when SaveModified() returns false, or with an empty search text. It does not end the dialog.
void AReplaceDialog::OnOK() {
    StoreSettings();
    ADatabaseDoc* document = m_view.GetDocument();
    // The confirm dialog's constructor dereferences GetListDatabase(), so a null one has to be
    // turned away here.
    if (!m_view.GetListDatabase() || (document && !document->SaveModified())) return;
    AFindChoices choices;
    auto checked = [this](int id) {
        auto* box = Item<QCheckBox>(id);
        return box && box->isChecked();
    };
    if (auto* find = Item<QLineEdit>(IDC_REPL_FIND)) choices.text = ToMString(find->text());
    if (choices.text.IsEmpty()) return;
    if (auto* list = Item<QComboBox>(IDC_REPL_FIELD)) {
        // The code is the position in the list, which has the order of SearchFieldNames(). No
        // selection (-1) counts as 0, the first entry.
        choices.fieldCode = list->currentIndex() < 0 ? 0 : list->currentIndex();
        choices.fieldName = ToMString(list->currentText());
    }
    choices.matchCase = checked(IDC_REPL_CASE);
    choices.wholeWord = checked(IDC_REPL_WHOLE);
    choices.beginsWith = checked(IDC_REPL_BEGINS);
    int scope = Scope();
    choices.scope = scope == IDC_REPL_SELECTIONS ? AFindSpec::kSelections
                    : scope == IDC_REPL_ENTIRE   ? AFindSpec::kEntireDatabase
                                                 : AFindSpec::kCurrentList;
    AFindSpec spec = BuildFindSpec(choices, false);
    auto* with = Item<QLineEdit>(IDC_REPL_WITH);
    AReplaceConfirmDialog confirm(this, m_view, spec, with ? with->text() : QString());
    confirm.DoModal();
    // The job belongs to `confirm` and so still exists after DoModal(). The flag is only set here,
    // so a later run without replacements does not clear it.
    if (confirm.Job().GetReplacements() > 0) m_changed = true;
}

void AReplaceDialog::OnCancel() {
    // Negative coordinates are stored as 0: a window at x = -12 is written as Left 0. The section
    // is the one OnInitDialog() hands to MoveToStoredPlace().
    theIniFile.WriteInt(kSection, "Left", pos().x() < 0 ? 0 : pos().x());
    theIniFile.WriteInt(kSection, "Top", pos().y() < 0 ? 0 : pos().y());
    EndDialog(IDCANCEL);
}

// ---- the confirm worker -----------------------------------------------------------------------

AReplaceConfirmDialog::AReplaceConfirmDialog(QWidget* parent, ADatabaseView& view, const AFindSpec& spec,
                                             const QString& replacement)
    : MDialog(IDD_REPLACE_CONFIRM, parent), m_view(view),
      m_job(std::make_unique<AReplaceJob>(*view.GetListDatabase(), view.GetListBox(), spec,
                                          replacement.toUtf8().constData())) {
    // With interval 0 the timer fires once per turn of the event loop, so the work shares the
    // thread with clicks and painting.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { Run(); });
}

AReplaceConfirmDialog::~AReplaceConfirmDialog() {
    m_timer.stop();
    // A lock is never left behind: the job holds one only inside a replacement.
    if (ADatabase* db = m_view.GetListDatabase()) {
        if (db->IsLocked()) db->Unlock();
    }
}

bool AReplaceConfirmDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    StopOnEscapeAnywhere(this);
    if (auto* all = Item<QPushButton>(IDC_REPL_ALL)) {
        connect(all, &QPushButton::clicked, this, [this] {
            // The flag has to be set before OnOK(): that call replaces the match on show, and
            // Follow() then keeps the timer running by itself even if the job stands at another
            // match.
            m_job->SetReplaceAll(true);
            SetButtons(false);
            OnOK();
        });
    }
    if (auto* next = Item<QPushButton>(IDC_REPL_NEXT)) {
        connect(next, &QPushButton::clicked, this, [this] {
            if (m_job->GetState() != AReplaceJob::State::AtMatch) return;
            m_job->FindNext();
            Follow();
        });
    }
    m_job->Start();
    // Follow() copes with whatever state Start() leaves, including a run that is already over.
    Follow();
    return true;
}

// Replace All overrides `on`, so the three buttons stay disabled although ShowMatch() asks for
// them at each match. The focus moves along, to Cancel when the others are off, so that the
// keyboard does not rest on a disabled button.
void AReplaceConfirmDialog::SetButtons(bool on) {
    if (m_job->IsReplaceAll()) on = false;
    for (int id : {IDOK, IDC_REPL_ALL, IDC_REPL_NEXT}) EnableItem(id, on);
    QWidget* focus = GetItem(on ? IDOK : IDCANCEL);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
}

// Called after a step made outside the timer, and by Run() at the end. This is the only place that
// starts the timer. The display is reset to "searching" only when the timer was idle, that is,
// when a scan begins or resumes.
void AReplaceConfirmDialog::Follow() {
    if (m_finished) return;
    switch (m_job->GetState()) {
    case AReplaceJob::State::Scanning:
        if (!m_timer.isActive()) {
            if (auto* record = Item<QLabel>(IDC_REPL_RECORD)) record->setText(ToQString(MString(IDS_FIND_SEARCHING)));
            if (auto* field = Item<QLabel>(IDC_REPL_FIELDNAME)) field->clear();
            if (auto* text = Item<QPlainTextEdit>(IDC_REPL_TEXT)) text->clear();
            SetButtons(false);
            m_timer.start();
        }
        break;
    case AReplaceJob::State::AtMatch:
        m_timer.stop();
        ShowMatch();
        // Replace All replaces this match as soon as the events waiting were handled.
        if (m_job->IsReplaceAll()) m_timer.start();
        break;
    case AReplaceJob::State::Done: Finish(true); break;
    case AReplaceJob::State::Cancelled: Finish(false); break;
    }
}

void AReplaceConfirmDialog::Run() {
    // A slice of steps per turn of the event loop, so that Cancel is heard.
    QElapsedTimer slice;
    slice.start();
    // At least one step is made per tick, then more until 20 ms have passed, the job waits for an
    // answer or it has ended. The bar and the match are therefore painted once per slice and not
    // once per step. If the job is still scanning afterwards, none of the branches below applies
    // and the next tick goes on.
    do {
        AReplaceJob::State state = m_job->GetState();
        if (state == AReplaceJob::State::Scanning) {
            m_job->ScanStep();
        } else if (state == AReplaceJob::State::AtMatch && m_job->IsReplaceAll()) {
            m_job->Replace();
        } else {
            break;
        }
    } while (slice.elapsed() < 20);
    if (auto* bar = Item<MDil>(IDC_REPL_PROGRESS)) bar->SetPercent(static_cast<unsigned>(m_job->GetPercent()), true, false);
    AReplaceJob::State state = m_job->GetState();
    if (state == AReplaceJob::State::AtMatch && !m_job->IsReplaceAll()) {
        m_timer.stop();
        ShowMatch();
    } else if (state == AReplaceJob::State::Done || state == AReplaceJob::State::Cancelled) {
        m_timer.stop();
        Follow();
    } else if (state == AReplaceJob::State::AtMatch) {
        // A Replace All run whose slice ended at a match: the match is shown as a sign of progress
        // and the timer keeps running, so the next tick replaces it.
        ShowMatch();
    }
}

void AReplaceConfirmDialog::ShowMatch() {
    if (auto* record = Item<QLabel>(IDC_REPL_RECORD)) record->setText(ToQString(m_job->GetRecordName()));
    if (auto* field = Item<QLabel>(IDC_REPL_FIELDNAME)) field->setText(ToQString(m_job->GetFieldName()));
    if (auto* edit = Item<QPlainTextEdit>(IDC_REPL_TEXT)) {
        const MString& text = m_job->GetFieldText();
        edit->setPlainText(ToQString(text));
        // Byte offsets of the record's text become positions of the edit.
        const int length = static_cast<int>(text.GetLength());
        // Clamping keeps substr() within the text and the end from coming before the start. For a
        // text of 10 bytes, offset 8 and length 5 select bytes 8 to 10.
        const int begin = std::clamp(m_job->GetMatchOffset(), 0, length);
        const int end = std::clamp(begin + m_job->GetMatchLength(), begin, length);
        QTextCursor cursor = edit->textCursor();
        // The first call sets both anchor and cursor, the second moves only the cursor, which
        // leaves the match selected.
        cursor.setPosition(EditPosition(text.View().substr(0, static_cast<size_t>(begin))));
        cursor.setPosition(EditPosition(text.View().substr(0, static_cast<size_t>(end))), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    }
    SetButtons(true);
}

void AReplaceConfirmDialog::OnOK() {
    // Drops an OK that arrives while the job is scanning or over, when there is no match to
    // replace. The Replace All button comes through here too.
    if (m_job->GetState() != AReplaceJob::State::AtMatch) return;
    m_job->Replace();
    Follow();
}

// A cancelled scan shows its summary and ends the dialog directly; a cancel at a match goes
// through Finish(false), which shows none.
void AReplaceConfirmDialog::OnCancel() {
    if (m_finished) return;
    if (m_job->GetState() == AReplaceJob::State::Scanning) {
        // The scan stops with its summary.
        m_timer.stop();
        m_job->Cancel();
        // Set before ShowSummary(), so that another Cancel or a Follow() arriving while the
        // summary is up does nothing.
        m_finished = true;
        m_job->ShowSummary();
        EndDialog(IDCANCEL);
        return;
    }
    m_timer.stop();
    m_job->Cancel();
    Finish(false);
}

void AReplaceConfirmDialog::Finish(bool summary) {
    // Keeps a second call from showing the summary again or queueing another EndDialog(). The
    // result is IDOK only for a run that reached Done.
    if (m_finished) return;
    m_finished = true;
    m_timer.stop();
    if (auto* bar = Item<MDil>(IDC_REPL_PROGRESS)) bar->SetPercent(static_cast<unsigned>(m_job->GetPercent()), true, false);
    if (summary) m_job->ShowSummary();
    // The dialog may still be opening when the run ends at once.
    QTimer::singleShot(0, this, [this, summary] { EndDialog(summary ? IDOK : IDCANCEL); });
}
