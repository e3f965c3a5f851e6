#include "shell/ui/AAdminDialogs.h"

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MFileDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/AUserRights.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEscapeStops.h"
#include "foundation/ui/MPathLabel.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AFrameRules.h"
#include "foundation/ui/MResourceText.h"

namespace {


constexpr int kIndexBoxes[8] = {6501, 6505, 6504, 6502, 6503, 6507, 6506, 6508};

}  // namespace

int IndexCheckBoxId(int bit) { return bit >= 0 && bit < 8 ? kIndexBoxes[bit] : 0; }

// ---- Setup ------------------------------------------------------------------------------------

ASetupDialog::ASetupDialog(QWidget* parent) : MDialog(IDD_SETUP, parent, 0, 1) {}

QString ASetupDialog::ProposedDirectory() { return QString::fromStdString(SettingsDirectory()); }

bool ASetupDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    QString directory = theDBEngine ? QString::fromStdString(theDBEngine->GetNetDir().ToStdString()) : QString();
    if (directory.isEmpty()) {
        MStringHandle net(theWinIni.GetString("Paradox Engine", "NetNamePath", ""));
        directory = QString::fromUtf8(net->GetText());
    }
    if (directory.isEmpty()) directory = ProposedDirectory();
    auto* edit = Item<QLineEdit>(IDC_SETUP_DIRECTORY);
    if (edit) {
        connect(edit, &QLineEdit::textChanged, this, [this] { OnChangeDirectory(); });
        edit->setText(directory);
    }
    if (auto* browse = Item<QAbstractButton>(IDC_SETUP_BROWSE))
        connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
    OnChangeDirectory();
    return true;
}

void ASetupDialog::OnChangeDirectory() {
    auto* edit = Item<QLineEdit>(IDC_SETUP_DIRECTORY);
    EnableItem(IDOK, edit && !edit->text().isEmpty());
}

void ASetupDialog::OnBrowse() {
    MSelectDirectoryDialog picker(this);
    QString chosen;
    if (!picker.SelectDirectory(chosen) || chosen.isEmpty()) return;
    if (auto* edit = Item<QLineEdit>(IDC_SETUP_DIRECTORY)) edit->setText(chosen);
}

void ASetupDialog::OnOK() {
    auto* edit = Item<QLineEdit>(IDC_SETUP_DIRECTORY);
    std::string cleaned = CleanNetDirectory(edit ? edit->text().toStdString() : std::string());
    std::string detail;
    if (int refusal = CheckNetDirectory(cleaned, &detail)) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(NetDirectoryRefusalText(refusal, cleaned, detail), MB_OK | MB_ICONEXCLAMATION, cleaned);
        if (edit) edit->setFocus();
        return;
    }
    if (theDBEngine) theDBEngine->SetNetDir(cleaned.c_str());
    EndDialog(IDOK);
}

// ---- Select Indexes ------------------------------------------------------------------------

ASelectIndexesDialog::ASelectIndexesDialog(QWidget* parent) : MDialog(IDD_SELECT_INDEXES, parent, 0, 1) {}

bool ASelectIndexesDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    for (int bit = 0; bit < 8; ++bit) {
        if (auto* box = Item<QAbstractButton>(kIndexBoxes[bit])) box->setChecked((m_indexSet >> bit) & 1);
    }
    if (auto* fix = Item<QAbstractButton>(IDC_INDEX_FIX_ORPHANS)) {
        fix->setChecked(m_fixOrphans);
        fix->setVisible(m_showFixOption);
    }
    SetHelp(3550, 0, 1);
    return true;
}

void ASelectIndexesDialog::OnOK() {
    m_indexSet = 0;
    for (int bit = 0; bit < 8; ++bit) {
        auto* box = Item<QAbstractButton>(kIndexBoxes[bit]);
        if (box && box->isChecked()) m_indexSet |= static_cast<uint16_t>(1u << bit);
    }
    if (auto* fix = Item<QAbstractButton>(IDC_INDEX_FIX_ORPHANS)) m_fixOrphans = fix->isChecked();
    if (m_indexSet == 0) {
        ShowPrompt(FindResourceString(IDS_SELECT_ONE_ITEM), MB_OK | MB_ICONEXCLAMATION, ResourceText(IDS_PRODUCT_NAME).toStdString());
        return;
    }
    EndDialog(IDOK);
}

// ---- Integrity Test ------------------------------------------------------------------------

AIntegrityTestDialog::AIntegrityTestDialog(ADBFileSet* files, bool fix)
    : MDialog(IDD_INTEGRITY_TEST, nullptr, 0, 1), m_files(files), m_fix(fix) {}

bool AIntegrityTestDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (m_fix) setWindowTitle(ResourceText(IDS_FIX_ORPHAN_RECORDS));
    StopOnEscapeAnywhere(this);
    // The checks start once the dialog is on the screen.
    QTimer::singleShot(0, this, [this] { OnRunTests(); });
    return true;
}

void AIntegrityTestDialog::OnCancel() {
    if (m_finished) MDialog::OnCancel();
    m_cancelRequested = true;
}

void AIntegrityTestDialog::OnRunTests() {
    auto* text = Item<QLabel>(IDC_INTEGRITY_TEXT);
    auto* progress = Item<MDil>(IDC_INTEGRITY_PROGRESS);
    AIntegrityTest test(m_files, m_fix);
    test.onCheck = [text](int id) {
        if (text) {
            text->setText(ResourceText(id));
            PaintNow(text);
        }
    };
    test.onRow = [this, progress](uint32_t done, uint32_t total) {
        if (progress) progress->SetProgress(done, total, false);
        // Cancel is seen here.
        QCoreApplication::processEvents();
        return !m_cancelRequested && !ProgramEndRequested();
    };
    m_outcome = test.Run();
    m_finished = true;
    if (m_outcome.cancelled || m_cancelRequested) {
        EndDialog(IDCANCEL);
        return;
    }
    MessageBeep(0);
    // A damaged file is named whatever else was found: the storage's own check of it is what
    // tells the user that Rebuild Indexes is needed.
    for (const auto& damaged : m_outcome.damagedFiles) {
        QString message = ResourceText(IDS_TABLE_FILE_DAMAGED);
        message.replace(message.indexOf(QStringLiteral("%s")), 2, QString::fromStdString(damaged.path));
        message.replace(message.indexOf(QStringLiteral("%s")), 2, QString::fromStdString(damaged.findings));
        ShowPrompt(message.toStdString(), MB_OK | MB_ICONEXCLAMATION);
    }
    if (m_outcome.found == 0 && !m_outcome.damagedFiles.empty()) {
        EndDialog(IDCANCEL);
        return;
    }
    if (m_outcome.found == 0) {
        if (m_fix) {
            EndDialog(IDCANCEL);
            return;
        }
        if (text) text->setText(ResourceText(IDS_TESTS_COMPLETE));
        if (auto* button = Item<QAbstractButton>(IDCANCEL)) button->setText(ResourceText(IDS_OK_BUTTON));
        return;
    }
    auto count = [](int id, long n) { return ResourceText(id).replace(QStringLiteral("%ld"), QString::number(n)).toStdString(); };
    if (m_outcome.duplicates > 0)
        ShowPrompt(m_fix ? count(IDS_DUPLICATE_NUMBERS_FIXED, m_outcome.renumbered) : count(IDS_DUPLICATE_NUMBERS_FOUND, m_outcome.duplicates),
                   MB_OK | MB_ICONEXCLAMATION);
    if (m_outcome.found > m_outcome.duplicates) {
        if (m_fix)
            ShowPrompt(count(IDS_ORPHANS_FIXED, m_outcome.orphans), MB_OK | MB_ICONEXCLAMATION);
        else
            ShowPrompt(FindResourceString(IDS_FIX_ORPHANS_FOUND), MB_OK | MB_ICONEXCLAMATION);
    }
    EndDialog(IDCANCEL);
}

// ---- Database Status -----------------------------------------------------------------------

ADatabaseStatusDialog::ADatabaseStatusDialog(ADatabase* database, QWidget* parent)
    : MDialog(IDD_DATABASE_STATUS, parent, 0, 1), m_database(database) {}

namespace {

QString Count(uint32_t count, bool lessCounterRow) {
    uint64_t n = count;
    if (lessCounterRow) n = n > 0 ? n - 1 : 0;
    return QString::fromStdString(FormatThousands(std::to_string(n)));
}

void SetItemText(MDialog* dialog, int id, const QString& text) {
    if (auto* label = dialog->Item<QLabel>(id)) label->setText(text);
}

}  // namespace

bool ADatabaseStatusDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto* edit = Item<QLineEdit>(IDC_STATUS_DESCRIPTION);
    if (edit) SetCharacterLimit(edit, 49);
    if (m_database) {
        ADBFileSet& files = m_database->GetFiles();
        if (edit) {
            edit->setText(QString::fromUtf8(files.GetDescription().GetText()));
            edit->setModified(false);
            // A database the user may only read (by the rights, or as the engine opened it)
            // shows its description without offering to change it.
            SetEditReadOnly(edit, CurrentRights().IsReadOnly() || m_database->IsOpenedToRead());
        }
        const QString path = QString::fromUtf8(files.GetPath().GetText());
        const int cut = static_cast<int>(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')));
        ShowPathText(Item<QLabel>(IDC_STATUS_FILE), QString(), path.mid(cut + 1));
        ShowPathText(Item<QLabel>(IDC_STATUS_DIRECTORY), QString(), cut >= 0 ? path.left(cut) : QString());
        SetItemText(this, IDC_STATUS_SIZE, QString::fromStdString(FormatThousands(std::to_string(files.GetTotalSize()))));
        SetItemText(this, IDC_STATUS_RECORDS, Count(m_database->GetRecordCount(), false));
        SetItemText(this, IDC_STATUS_PHONE_TYPES, Count(m_database->GetPhoneTypeCount(), true));
        SetItemText(this, IDC_STATUS_FIELDS, Count(m_database->GetFieldTypeCount(), true));
        SetItemText(this, IDC_STATUS_CATEGORIES, Count(m_database->GetCategoryCount(), true));
    }
    SetHelp(3420, 0, 1);
    return true;
}

void ADatabaseStatusDialog::OnOK() {
    auto* edit = Item<QLineEdit>(IDC_STATUS_DESCRIPTION);
    if (m_database && edit && !edit->isReadOnly() && edit->isModified())
        m_database->SetDescription(edit->text().toUtf8().constData());
    EndDialog(IDOK);
}
