#include "shell/ui/AAdminDialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>

#include "database/ADBEngine.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AFrameRules.h"

namespace {

QString Str(int id) { return QString::fromUtf8(FindResourceString(id)); }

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
    QString chosen = QFileDialog::getExistingDirectory(this, QString(), QString(),
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return;
    if (auto* edit = Item<QLineEdit>(IDC_SETUP_DIRECTORY)) edit->setText(chosen);
}

void ASetupDialog::OnOK() {
    auto* edit = Item<QLineEdit>(IDC_SETUP_DIRECTORY);
    std::string cleaned = CleanNetDirectory(edit ? edit->text().toStdString() : std::string());
    if (int refusal = CheckNetDirectory(cleaned)) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(FindResourceString(refusal), MB_OK | MB_ICONEXCLAMATION, cleaned);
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
        ShowPrompt(FindResourceString(IDS_SELECT_ONE_ITEM), MB_OK | MB_ICONEXCLAMATION, Str(IDS_PRODUCT_NAME).toStdString());
        return;
    }
    EndDialog(IDOK);
}
