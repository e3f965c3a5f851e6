#include "shell/ui/APrefPropSheet.h"

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MFileDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "database/ADBEngine.h"
#include "foundation/MHotKey.h"
#include "foundation/MTBButtonRecord.h"
#include "foundation/ui/MHotKeyControls.h"
#include "foundation/ui/MHotKeyX11.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MPropertySheet.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AFrameRules.h"
#include "shell/ui/AHotKeys.h"
#include "foundation/ui/MResourceText.h"

namespace {

const char* Product() { return FindResourceString(IDS_PRODUCT_NAME); }


void SetChecked(MDialog* d, int id, bool on) {
    if (auto* b = d->Item<QAbstractButton>(id)) b->setChecked(on);
}
bool IsChecked(MDialog* d, int id) {
    auto* b = d->Item<QAbstractButton>(id);
    return b && b->isChecked();
}

}  // namespace

APrefPage::APrefPage(int templateId, QWidget* parent) : MDialog(templateId, parent, 0, 1) {
    setWindowFlags(Qt::Widget);
}

// ---- Network ------------------------------------------------------------------------------

ANetworkPage::ANetworkPage(QWidget* parent) : APrefPage(IDD_NETWORK_PAGE, parent) {}

bool ANetworkPage::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* name = Item<QLabel>(IDC_NET_USER_NAME); name && theDBEngine)
        name->setText(QString::fromStdString(theDBEngine->GetUserName().ToStdString()));
    auto* combo = Item<MComboBox>(IDC_NET_DIRECTORY);
    if (!combo) return true;
    if (combo->lineEdit()) SetCharacterLimit(combo->lineEdit(), 260);
    QString directory = theDBEngine ? QString::fromStdString(theDBEngine->GetNetDir().ToStdString()) : QString();
    if (directory.isEmpty()) {
        MStringHandle net(theWinIni.GetString("Paradox Engine", "NetNamePath", ""));
        directory = QString::fromUtf8(net->GetText());
    }
    if (!directory.isEmpty()) {
        combo->FindOrAddString(directory, false);
        combo->setEditText(directory);
    }
    m_startDirectory = directory;
    MStringHandle last(theIniFile.GetString(Product(), "LastNetPath", ""));
    if (!last->IsEmpty()) combo->FindOrAddString(QString::fromUtf8(last->GetText()), false);
    if (auto* browse = Item<QAbstractButton>(IDC_NET_BROWSE)) {
        connect(browse, &QAbstractButton::clicked, this, [this, combo] {
            MSelectDirectoryDialog picker(this);
            QString chosen;
            if (picker.SelectDirectory(chosen) && !chosen.isEmpty()) combo->setEditText(chosen);
        });
    }
    return true;
}

bool ANetworkPage::OnKillActive() {
    auto* combo = Item<QComboBox>(IDC_NET_DIRECTORY);
    std::string cleaned = CleanNetDirectory(combo ? combo->currentText().toStdString() : std::string());
    std::string detail;
    if (int refusal = CheckNetDirectory(cleaned, &detail)) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(NetDirectoryRefusalText(refusal, cleaned, detail), MB_OK | MB_ICONEXCLAMATION, cleaned);
        if (combo) combo->setFocus();
        return false;
    }
    return true;
}

bool ANetworkPage::ExchangeData() {
    auto* combo = Item<QComboBox>(IDC_NET_DIRECTORY);
    std::string cleaned = CleanNetDirectory(combo ? combo->currentText().toStdString() : std::string());
    if (QString::fromStdString(cleaned) != m_startDirectory)
        theIniFile.WriteString(Product(), "LastNetPath", m_startDirectory.toUtf8().constData());
    // Takes effect when the engine next starts.
    if (theDBEngine) theDBEngine->SetNetDir(cleaned.c_str());
    return true;
}

// ---- General ------------------------------------------------------------------------------

AGeneralPage::AGeneralPage(QWidget* parent) : APrefPage(IDD_GENERAL_PAGE, parent) {}

bool AGeneralPage::OnInitDialog() {
    MDialog::OnInitDialog();
    SetChecked(this, IDC_GEN_AUTOSAVE, MProfileBool(&theIniFile, Product(), "RecordAutoSave", false).Get());
    SetChecked(this, IDC_GEN_COUNT_CALLS, MProfileBool(&theIniFile, Product(), "CountCalls", true).Get());
    SetChecked(this, IDC_GEN_NO_SPLASH, MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_SPLASH, false).Get());
    SetChecked(this, IDC_GEN_REMEMBER_RECORD, MProfileBool(&theIniFile, Product(), "RememberLastRecord", true).Get());
    if (auto* db = Item<QLineEdit>(IDC_GEN_DATABASE)) {
        SetCharacterLimit(db, 260);
        db->setText(QString::fromUtf8(MProfileString(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_DATABASE, "").Get().GetText()));
    }
    int stamp = MProfileInt(&theIniFile, Product(), "TimeStampPos", 1).Get();
    SetChecked(this, stamp == 1 ? IDC_GEN_STAMP_CURSOR : stamp == 2 ? IDC_GEN_STAMP_END : IDC_GEN_STAMP_TOP, true);
    for (auto [id, keyId] : {std::pair{IDC_GEN_COPY, IDS_KEY_COPY}, std::pair{IDC_GEN_PASTE, IDS_KEY_PASTE}}) {
        MProfileString word(&theIniFile, IDS_PRODUCT_NAME, keyId, "");
        if (word.Get().IsEmpty()) word.Set(FindResourceString(keyId));
        if (auto* edit = Item<QLineEdit>(id)) edit->setText(QString::fromUtf8(word.Get().GetText()));
    }
    if (auto* browse = Item<QAbstractButton>(IDC_GEN_BROWSE)) {
        connect(browse, &QAbstractButton::clicked, this, [this] {
            auto* db = Item<QLineEdit>(IDC_GEN_DATABASE);
            QFileDialog dialog(nullptr, QString(), db ? db->text() : QString(), ResourceText(IDS_DB_FILTER).section('|', 0, 0) +
                                                                                   QStringLiteral(";;*"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            UseIconsByNameOnly(dialog);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setDefaultSuffix(ResourceText(IDS_DB_EXTENSION));
            if (dialog.exec() == QDialog::Accepted && db && !dialog.selectedFiles().isEmpty())
                db->setText(dialog.selectedFiles().first());
        });
    }
    return true;
}

bool AGeneralPage::OnKillActive() {
    auto* db = Item<QLineEdit>(IDC_GEN_DATABASE);
    std::string typed = db ? db->text().toStdString() : std::string();
    if (typed.empty()) return true;
    ADatabaseNameCheck check = CheckDatabaseName(typed);
    if (check.hasDbExtension) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(check.normalized, ec)) return true;
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(FindResourceString(IDS_UNABLE_TO_LOCATE_FILE), MB_OK | MB_ICONEXCLAMATION, check.normalized);
    } else {
        QString text = ResourceText(IDS_INVALID_DATABASE_NAME);
        text.replace(QStringLiteral("%s"), QString::fromStdString(check.normalized));
        ShowPrompt(text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
    }
    if (db) db->setFocus();
    return false;
}

bool AGeneralPage::ExchangeData() {
    if (auto* db = Item<QLineEdit>(IDC_GEN_DATABASE))
        MProfileString(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_DATABASE, "").Set(db->text().toUtf8().constData());
    for (auto [id, keyId] : {std::pair{IDC_GEN_COPY, IDS_KEY_COPY}, std::pair{IDC_GEN_PASTE, IDS_KEY_PASTE}}) {
        auto* edit = Item<QLineEdit>(id);
        QString text = edit ? edit->text() : QString();
        if (text.isEmpty()) text = ResourceText(keyId);
        MProfileString(&theIniFile, IDS_PRODUCT_NAME, keyId, "").Set(text.toUtf8().constData());
    }
    MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_SPLASH, false).Set(IsChecked(this, IDC_GEN_NO_SPLASH));
    MProfileBool(&theIniFile, Product(), "RememberLastRecord", true).Set(IsChecked(this, IDC_GEN_REMEMBER_RECORD));
    MProfileBool(&theIniFile, Product(), "RecordAutoSave", false).Set(IsChecked(this, IDC_GEN_AUTOSAVE));
    MProfileBool(&theIniFile, Product(), "CountCalls", true).Set(IsChecked(this, IDC_GEN_COUNT_CALLS));
    int stamp = IsChecked(this, IDC_GEN_STAMP_TOP) ? 0 : IsChecked(this, IDC_GEN_STAMP_CURSOR) ? 1
                : IsChecked(this, IDC_GEN_STAMP_END) ? 2 : -1;
    if (stamp >= 0) MProfileInt(&theIniFile, Product(), "TimeStampPos", 1).Set(stamp);
    return true;
}

// ---- Hot Keys -----------------------------------------------------------------------------

struct AHotKeysPage::HotKeyRow {
    const AHotKeyDef* key;
    int ctrl, alt, shift, combo;
    bool registeredHere;  // the paste key is the List window's
};

namespace {

using HotKeyRow = AHotKeysPage::HotKeyRow;
const HotKeyRow kHotKeys[3] = {
    {&kDialHotKey, IDC_HK_DIAL_CTRL, IDC_HK_DIAL_ALT, IDC_HK_DIAL_SHIFT, IDC_HK_DIAL_KEY, true},
    {&kPasteHotKey, IDC_HK_PASTE_CTRL, IDC_HK_PASTE_ALT, IDC_HK_PASTE_SHIFT, IDC_HK_PASTE_KEY, false},
    {&kActivateHotKey, IDC_HK_ACTIVATE_CTRL, IDC_HK_ACTIVATE_ALT, IDC_HK_ACTIVATE_SHIFT, IDC_HK_ACTIVATE_KEY, true},
};

}  // namespace

AHotKeysPage::AHotKeysPage(QWidget* parent, QWidget* owner) : APrefPage(IDD_HOTKEYS_PAGE, parent), m_owner(owner) {}

bool AHotKeysPage::OnInitDialog() {
    MDialog::OnInitDialog();
    for (const HotKeyRow& row : {kHotKeys[2], kHotKeys[0], kHotKeys[1]}) {
        auto* combo = Item<QComboBox>(row.combo);
        if (!combo) continue;
        MHotKeyEdit edit = Controls(row);
        edit.value = StoredHotKey(*row.key);
        FillKeyNameCombo(combo, kKeyNameFirstId);
        ShowHotkey(combo, &edit);
    }
    if (auto* note = Item<QLabel>(IDC_HK_NOTE)) {
        note->setWordWrap(true);
        // The note keeps the page's size whatever it says.
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        note->setText(NoteText());
    }
    return true;
}

MHotKeyEdit AHotKeysPage::Controls(const HotKeyRow& row) const {
    MHotKeyEdit edit;
    edit.control = Item<QCheckBox>(row.ctrl);
    edit.alt = Item<QCheckBox>(row.alt);
    edit.shift = Item<QCheckBox>(row.shift);
    return edit;
}

bool AHotKeysPage::OnKillActive() {
    for (const HotKeyRow& row : kHotKeys) {
        auto* combo = Item<QComboBox>(row.combo);
        if (!combo || HotkeyTextNamesKey(combo->currentText().toStdString())) continue;
        // Stored, the text would be no hot key at all, though the person chose one.
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(ResourceText(IDS_HOTKEY_NO_SUCH_KEY).arg(combo->currentText(), ResourceText(row.key->whatId)).toStdString(),
                   MB_OK | MB_ICONEXCLAMATION, Product());
        combo->setFocus();
        if (combo->lineEdit()) combo->lineEdit()->selectAll();
        return false;
    }
    return true;
}

QString AHotKeysPage::NoteText() {
    std::string why;
    if (!TheHotKeyManager().IsAvailable(why)) return QString::fromStdString(why);
    QStringList problems;
    for (const HotKeyRow& row : kHotKeys) {
        QString problem = HotKeyProblem(*row.key);
        if (!problem.isEmpty()) problems << problem;
    }
    return problems.isEmpty() ? ResourceText(IDS_HOTKEY_READY) : problems.join(QLatin1Char('\n'));
}

bool AHotKeysPage::ExchangeData() {
    for (const HotKeyRow& row : kHotKeys) {
        auto* combo = Item<QComboBox>(row.combo);
        if (!combo) continue;
        MProfileLong setting(&theIniFile, IDS_PRODUCT_NAME, row.key->settingKeyId, row.key->defaultValue);
        uint32_t old = static_cast<uint32_t>(setting.Get());
        const char* name = FindResourceString(row.key->atomNameId);
        if (row.registeredHere && old != 0) TheHotKeyManager().RemoveHotKey(m_owner, old);
        MHotKeyEdit edit = Controls(row);
        ReadHotkey(combo, &edit);
        uint32_t value = edit.value;
        if (value != 0) value |= kHotKeyExtra;
        setting.Set(static_cast<int32_t>(value));
        if (!row.registeredHere) continue;
        if (value == 0) TheHotKeyManager().ClearFailure(name);
        else if (m_owner)
            AddWindowHotKey(m_owner, kWmCommand, static_cast<uint32_t>(row.key->command), 0, value, name);
    }
    return true;
}

// ---- the sheet ----------------------------------------------------------------------------

APrefPropSheet::APrefPropSheet(QWidget* parent) : MDialog(parent) {
    setWindowTitle(ResourceText(IDS_APP_TITLE));
    auto* layout = new QVBoxLayout(this);
    // The sheet keeps the size of its pages: a window that could be resized would get the
    // window manager's resize handle under its buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new MSheetTabs(this);
    m_tabs->addTab(new ANetworkPage(m_tabs), QStringLiteral("Network"));
    m_tabs->addTab(new AGeneralPage(m_tabs), QStringLiteral("General"));
    m_tabs->addTab(new AHotKeysPage(m_tabs, parent), QStringLiteral("Hot Keys"));
    // Every page's controls exist from the start, so the sheet has its final size before it is
    // centred; each page still loads its settings when first shown.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (APrefPage* page = Page(i)) page->CreateControls();
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    SetControlId(buttons->button(QDialogButtonBox::Help), ID_HELP);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { OnHelp(); });
    layout->addWidget(buttons);
    SetHelp(3210, 0, 1);
    // Leaving a page runs its checks; a refusal keeps it in front, and the page chosen never
    // shows.
    m_tabs->mayChange = [this](int shown, int) {
        APrefPage* leaving = Page(shown);
        return !leaving || !leaving->IsInitialised() || leaving->OnKillActive();
    };
}

APrefPage* APrefPropSheet::Page(int index) const { return qobject_cast<APrefPage*>(m_tabs->widget(index)); }

bool APrefPropSheet::OnInitDialog() {
    MDialog::OnInitDialog();
    adjustSize();
    CenterWindowOverParent(this, true);
    return true;
}

void APrefPropSheet::OnOK() {
    APrefPage* active = Page(m_tabs->currentIndex());
    if (active && active->IsInitialised() && !active->OnKillActive()) return;
    for (int i = 0; i < m_tabs->count(); ++i) {
        APrefPage* page = Page(i);
        if (page && page->IsInitialised() && !page->ExchangeData()) return;
    }
    EndDialog(IDOK);
}
