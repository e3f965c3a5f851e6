/*
 * Collects category names, one a line, and runs the job that assigns them to the records of the
 * chosen scope. The edit is the only store of the names: typing and the picker both change its
 * text, and OnOK parses that text when the run starts. Each change of the text passes through the
 * textChanged handler, which trims long lines and sets the state of OK. The dialog closes only
 * after a complete run, so a cancelled one leaves the names in place.
 */
#include "phonebook/ui/AAssignCategoriesDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "database/ADatabase.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ui/AStepJobDialog.h"
#include "foundation/ui/MEdit.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ui/ASelectCategoriesDialog.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr std::uint32_t kHelpAssignCategories = 3580;
// Category names are stored with at most 24 characters; a line may hold one more.
constexpr int kLineLimit = 25;


}  // namespace

AAssignCategoriesDialog::AAssignCategoriesDialog(QWidget* parent, ADatabaseView* view)
    : MDialog(IDD_ASSIGN_CATEGORIES, parent, kHelpAssignCategories), m_view(view) {}

bool AAssignCategoriesDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* selections = Item<QRadioButton>(IDC_ASSIGN_SELECTIONS)) selections->setChecked(true);
    if (auto* edit = Item<QPlainTextEdit>(IDC_ASSIGN_EDIT)) {
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            // Each line is kept within what a category name can hold.
            QString text = edit->toPlainText();
            QStringList lines = text.split('\n');
            bool cut = false;
            for (QString& line : lines) {
                // A line of 25 characters passes untouched; one of 26 loses its last.
                if (CharacterCount(line) > kLineLimit) {
                    line = LeftCharacters(line, kLineLimit);
                    cut = true;
                }
            }
            if (cut) {
                QTextCursor cursor = edit->textCursor();
                int at = cursor.position();
                // setPlainText would emit textChanged and enter this handler again from within
                // itself. The block ends with this branch, and UpdateOk is called after it in
                // either case.
                QSignalBlocker block(edit);
                edit->setPlainText(lines.join('\n'));
                cursor = edit->textCursor();
                // setPlainText puts the cursor back at the start, so the old position is restored,
                // held to the shortened text: with a single line cut from 26 to 25 characters,
                // position 26 becomes 25.
                cursor.setPosition(qMin(at, edit->toPlainText().size()));
                edit->setTextCursor(cursor);
            }
            UpdateOk();
        });
    }
    if (auto* pick = Item<QPushButton>(IDC_ASSIGN_PICK)) connect(pick, &QPushButton::clicked, this, [this] { OnPick(); });
    if (auto* ok = Item<QPushButton>(IDC_ASSIGN_OK)) connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    UpdateOk();
    return true;
}

void AAssignCategoriesDialog::UpdateOk() {
    auto* edit = Item<QPlainTextEdit>(IDC_ASSIGN_EDIT);
    EnableItem(IDC_ASSIGN_OK, m_view && edit && !edit->toPlainText().isEmpty());
}

void AAssignCategoriesDialog::OnPick() {
    if (!m_view || !m_view->GetListDatabase()) return;
    MArray names;
    m_view->GetListDatabase()->GetCategoryNames(names);
    std::vector<std::string> all;
    for (int i = 0; i < names.GetSize(); ++i)
        if (auto* name = static_cast<MString*>(names.GetAt(i))) all.push_back(name->ToStdString());
    auto* edit = Item<QPlainTextEdit>(IDC_ASSIGN_EDIT);
    if (!edit) return;
    std::vector<std::string> chosen;
    // The picker is given the names already in the edit, and chosen is read again after OK to
    // replace the whole text. Cancel leaves the edit as it was.
    for (const MString& line : AAssignCategoriesJob::CategoriesFromLines(edit->toPlainText().toUtf8().constData()))
        chosen.push_back(line.ToStdString());
    ASelectCategoriesDialog picker(this, all, chosen, ToQString(MString(IDS_SELECT_CATEGORIES)));
    if (picker.DoModal() != IDOK) return;
    QString text;
    for (const std::string& name : chosen) text += QString::fromStdString(name) + "\n";
    edit->setPlainText(text);
    UpdateOk();
}

void AAssignCategoriesDialog::OnOK() {
    auto* ok = Item<QPushButton>(IDC_ASSIGN_OK);
    // The button's state is tested again because OnOK is public and can be called without a click
    // on it.
    if (!m_view || !m_view->GetListDatabase() || (ok && !ok->isEnabled())) return;
    // When SaveModified answers false, nothing has been started yet and the dialog stays open.
    if (ADatabaseDoc* document = m_view->GetDocument(); document && !document->SaveModified()) return;
    auto* edit = Item<QPlainTextEdit>(IDC_ASSIGN_EDIT);
    std::vector<MString> categories =
        AAssignCategoriesJob::CategoriesFromLines(edit ? edit->toPlainText().toUtf8().constData() : "");
    if (categories.empty()) return;
    // The current list is the scope unless one of the other two buttons is found checked.
    uint16_t scope = AAssignCategoriesJob::kCurrentList;
    auto checked = [this](int id) {
        auto* radio = Item<QRadioButton>(id);
        return radio && radio->isChecked();
    };
    if (checked(IDC_ASSIGN_SELECTIONS)) scope = AAssignCategoriesJob::kSelections;
    else if (checked(IDC_ASSIGN_ENTIRE)) scope = AAssignCategoriesJob::kEntireDatabase;
    AAssignCategoriesJob job(*m_view->GetListDatabase(), m_view->GetListBox(), scope, std::move(categories));
    AStepJobDialog worker(this, job, ToQString(MString(IDS_ASSIGN_CAPTION)), ToQString(MString(IDS_ASSIGN_WORKING)));
    const bool finished = worker.DoModal() == IDOK;
    // A run stopped between steps (Cancel, the program's end) keeps what it wrote.
    const bool kept = job.EndWrites();
    // EndWrites has its own statement above so that it runs for a cancelled worker too; inside
    // this condition a false finished would skip it. The status text and the report of skipped
    // records likewise follow every run, complete or not.
    const bool ran = finished && kept && job.IsRunning();
    m_view->UpdateStatusText();
    job.ReportSkipped();
    if (ran) EndDialog(IDOK);
}
