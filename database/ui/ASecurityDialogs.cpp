#include "database/ui/ASecurityDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/ui/ARightsSheet.h"
#include "database/ui/ASecurityGrids.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MPathLabel.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MWaitCursor.h"

namespace {

QString ASecurityDialogsStr(int id) {
    const char* text = FindResourceString(id);
    return text ? QString::fromUtf8(text) : QString();
}

std::string Std(const QString& text) { return text.toUtf8().toStdString(); }

void SetLabel(MDialog* dialog, int id, const QString& text) {
    if (auto* label = dialog->Item<QLabel>(id)) label->setText(text);
}

QString LevelText(int32_t level) {
    switch (level) {
    case kAccessFull: return ASecurityDialogsStr(IDS_ACCESS_MODIFY);
    case kAccessReadOnly: return ASecurityDialogsStr(IDS_ACCESS_READ_ONLY);
    case kAccessNone: return ASecurityDialogsStr(IDS_ACCESS_LEVEL_NONE);
    default: return ASecurityDialogsStr(IDS_ACCESS_ADMIN);
    }
}

// Overwrites a password held in a string before it is let go.
void Wipe(QString& text) {
    text.fill(QChar(u' '));
    text.clear();
}
void Wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

// The confirmation is the same password as the password: compared by their keys, as every
// password is.
bool Confirms(const QString& password, const QString& confirmation) {
    std::string a = Std(password), b = Std(confirmation);
    const bool same = SamePassword(a, b);
    Wipe(a);
    Wipe(b);
    return same;
}

constexpr int kPathLimit = 255;
constexpr int kDescriptionLimit = 60;

}  // namespace

void ReportSecurityResult(ASecurityResult result) {
    int text = 0;
    switch (result) {
    case ASecurityResult::Done:
    case ASecurityResult::NotFound: return;
    case ASecurityResult::NotAdministrator: text = IDS_NOT_FILE_ADMINISTRATOR; break;
    case ASecurityResult::LastAdministrator: text = IDS_LAST_ADMINISTRATOR; break;
    case ASecurityResult::Mismatch: text = IDS_FILE_ID_MISMATCH; break;
    case ASecurityResult::Failed: text = IDS_SECURITY_NOT_CHANGED; break;
    }
    ShowPrompt(FindResourceString(text), MB_OK | MB_ICONEXCLAMATION);
}

// ---- Security Status --------------------------------------------------------------------------

ASecurityStatusDialog::ASecurityStatusDialog(QWidget* parent) : MDialog(IDD_SECURITY_STATUS, parent) {}

bool ASecurityStatusDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    const AUserRights& rights = CurrentRights();
    SetLabel(this, IDC_STATUS_SECURITY, ASecurityDialogsStr(rights.IsSecurityActive() ? IDS_STATUS_ON : IDS_STATUS_OFF));
    // With security on, the account whose rights are in force (the settings may give the
    // engine another name for its record locks); with it off, nobody's rights are: the name the
    // program works under.
    QString userName;
    if (rights.IsSecurityActive()) userName = QString::fromUtf8(rights.GetUserName());
    else if (theDBEngine) userName = ToQString(theDBEngine->GetUserName());
    SetLabel(this, IDC_STATUS_USER_NAME, userName);
    SetLabel(this, IDC_STATUS_USER_ID, QString::number(rights.GetUserId()));
    SetLabel(this, IDC_STATUS_ACCOUNT, ASecurityDialogsStr(rights.IsAccountDisabled() ? IDS_STATUS_DISABLED : IDS_STATUS_ENABLED));
    SetLabel(this, IDC_STATUS_ACCESS, LevelText(rights.GetAccessLevel()));
    SetLabel(this, IDC_STATUS_FILE_ID, QString::number(rights.GetFileId()));
    SetLabel(this, IDC_STATUS_OWNER_ID, QString::number(rights.GetOwnerId()));
    SetLabel(this, IDC_STATUS_PASSWORD, ASecurityDialogsStr(rights.GetFilePassword() != 0 ? IDS_STATUS_YES : IDS_STATUS_NO));
    return true;
}

// ---- the secured file -------------------------------------------------------------------------

AFileSecurityDialog::AFileSecurityDialog(QWidget* parent, int32_t fileId, int32_t userId)
    : MDialog(IDD_FILE_SECURITY, parent), m_password(ASecurityDialogsStr(IDS_PASSWORD_PLACEHOLDER)),
      m_confirm(ASecurityDialogsStr(IDS_PASSWORD_PLACEHOLDER)), m_fileId(fileId), m_ownerId(userId) {}

AFileSecurityDialog::~AFileSecurityDialog() {
    Wipe(m_password);
    Wipe(m_confirm);
}

bool AFileSecurityDialog::TransferData(bool save) {
    if (save) return Save();
    ASecuredFileTable files;
    m_hasPassword = false;
    if (files.Open(0) && files.FindById(m_fileId)) {
        m_fileId = files.m_id;
        m_path = ToQString(files.m_path);
        m_description = ToQString(files.m_description);
        m_ownerId = files.m_owner;
        m_limits = files.m_limits;
        m_accessDisabled = (files.m_flags & 1) != 0;
        m_hasPassword = files.m_password != 0;
    }
    files.Close();
    if (!m_hasPassword) {
        Wipe(m_password);
        Wipe(m_confirm);
        m_password.clear();
        m_confirm.clear();
    }
    int32_t named = GetDatabaseSecurityId(Std(m_path).c_str());
    if (named != 0 && named != m_fileId) ShowPrompt(FindResourceString(IDS_FILE_ID_MISMATCH), MB_OK | MB_ICONEXCLAMATION);
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_PATH)) e->setText(m_path);
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_DESCRIPTION)) e->setText(m_description);
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_PASSWORD)) e->setText(m_password);
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_CONFIRM)) e->setText(m_confirm);
    if (auto* b = Item<QAbstractButton>(IDC_FILESEC_DISABLED)) b->setChecked(m_accessDisabled);
    return true;
}

bool AFileSecurityDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto* path = Item<QLineEdit>(IDC_FILESEC_PATH);
    if (path) SetCharacterLimit(path, kPathLimit);
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_DESCRIPTION)) SetCharacterLimit(e, kDescriptionLimit);
    for (int id : {IDC_FILESEC_PASSWORD, IDC_FILESEC_CONFIRM})
        if (auto* e = Item<QLineEdit>(id)) e->setEchoMode(QLineEdit::Password);
    // Choosing another file is not offered: the dialog always serves the open database.
    EnableItem(IDC_FILESEC_BROWSE, false);
    if (m_locked) {
        if (path) path->setReadOnly(true);
        if (auto* e = Item<QLineEdit>(IDC_FILESEC_DESCRIPTION)) e->setFocus();
    }
    ShowPathTitle(this, ASecurityDialogsStr(IDS_EDIT_FILE), m_path);
    if (path) connect(path, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    if (auto* b = Item<QAbstractButton>(IDC_FILESEC_PERMISSIONS))
        connect(b, &QAbstractButton::clicked, this, [this] { OnPermissions(); });
    if (auto* b = Item<QAbstractButton>(IDC_FILESEC_REMOVE))
        connect(b, &QAbstractButton::clicked, this, [this] { OnRemove(); });
    UpdateButtons();
    return true;
}

void AFileSecurityDialog::UpdateButtons() {
    auto* path = Item<QLineEdit>(IDC_FILESEC_PATH);
    const bool hasPath = path && !path->text().isEmpty();
    EnableItem(IDOK, hasPath);
    EnableItem(IDC_FILESEC_PERMISSIONS, hasPath);
    EnableItem(IDC_FILESEC_REMOVE, m_fileId != 0);
}

void AFileSecurityDialog::TakeControls() {
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_PATH)) m_path = e->text();
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_DESCRIPTION)) m_description = e->text();
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_PASSWORD)) m_password = e->text();
    if (auto* e = Item<QLineEdit>(IDC_FILESEC_CONFIRM)) m_confirm = e->text();
    if (auto* b = Item<QAbstractButton>(IDC_FILESEC_DISABLED)) m_accessDisabled = b->isChecked();
}

bool AFileSecurityDialog::Save() {
    TakeControls();
    if (!Confirms(m_password, m_confirm)) {
        ShowPrompt(FindResourceString(IDS_PASSWORD_NOT_CONFIRMED), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Refused whole, never cut: a cut one would not be the password typed when it is asked.
    std::string typed = Std(m_password);
    const APasswordLength length = CheckPasswordLength(typed);
    Wipe(typed);
    if (length != APasswordLength::Fits) {
        // The bound that refused it: letters typed in parts may fit the letters and not the bytes.
        ShowPrompt(FindResourceString(length == APasswordLength::TooManyBytes ? IDS_PASSWORD_TOO_MANY_BYTES
                                                                               : IDS_PASSWORD_TOO_LONG),
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const QString placeholder = ASecurityDialogsStr(IDS_PASSWORD_PLACEHOLDER);
    Wipe(m_confirm);
    const std::string path = Std(m_path);
    int32_t named = GetDatabaseSecurityId(path.c_str());
    if (named != 0 && named != m_fileId) {
        ShowPrompt(FindResourceString(IDS_FILE_ID_MISMATCH), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    ASecuredFileChange change;
    change.path = path.c_str();
    change.description = Std(m_description).c_str();
    change.flags = m_accessDisabled ? 1 : 0;
    change.owner = m_ownerId;
    change.limits = m_limits;
    if (m_password == placeholder) {
        change.password = ASecuredFileChange::Password::Keep;
    } else if (m_password.isEmpty()) {
        change.password = ASecuredFileChange::Password::Clear;
    } else {
        // As typed: the stored hash is of its key, which every form of its letters shares.
        change.password = ASecuredFileChange::Password::Set;
        change.newPassword = Std(m_password);
    }
    ASecurityResult result = SaveSecuredFile(m_fileId, change);
    Wipe(change.newPassword);
    if (result != ASecurityResult::Done) {
        ReportSecurityResult(result);
        return false;
    }
    // Saved: a second save keeps the password it just stored (the placeholder stands for it),
    // or keeps the file without one (the edits stay empty).
    m_hasPassword = change.password == ASecuredFileChange::Password::Set ||
                    (change.password == ASecuredFileChange::Password::Keep && m_hasPassword);
    Wipe(m_password);
    m_password = m_hasPassword ? placeholder : QString();
    m_confirm = m_password;
    for (int id : {IDC_FILESEC_PASSWORD, IDC_FILESEC_CONFIRM})
        if (auto* e = Item<QLineEdit>(id)) e->setText(m_password);
    return true;
}

void AFileSecurityDialog::OnPermissions() {
    if (!Save()) return;
    int32_t named = GetDatabaseSecurityId(Std(m_path).c_str());
    if (named != 0 && named != m_fileId) {
        ShowPrompt(FindResourceString(IDS_ALREADY_SECURED), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    APermissionsDialog permissions(this, m_fileId, m_path);
    permissions.DoModal();
}

void AFileSecurityDialog::OnRemove() {
    if (ShowPrompt(FindResourceString(IDS_ASK_REMOVE_SECURITY), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    TakeControls();
    const std::string path = Std(m_path);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
        std::string text = FindResourceString(IDS_SECURED_FILE_MISSING);
        if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
        ShowPrompt(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool evenIfMismatched = false;
    if (GetDatabaseSecurityId(path.c_str()) != m_fileId) {
        // The database names another row: Yes removes only this file's row and assignments.
        if (ShowPrompt(FindResourceString(IDS_ASK_REMOVE_MISMATCHED), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        evenIfMismatched = true;
    }
    ASecurityResult result = RemoveSecurity(m_fileId, path.c_str(), evenIfMismatched);
    if (result != ASecurityResult::Done) {
        ReportSecurityResult(result);
        return;
    }
    EndDialog(IDOK);
}

// ---- Permissions ------------------------------------------------------------------------------

APermissionsDialog::APermissionsDialog(QWidget* parent, int32_t fileId, const QString& tableName)
    : MDialog(IDD_PERMISSIONS, parent), m_tableName(tableName), m_fileId(fileId) {
    UseItemClass<APrmsnGridControl>(IDC_PERM_GRID);
}

APrmsnGridControl* APermissionsDialog::Grid() const { return Item<APrmsnGridControl>(IDC_PERM_GRID); }

bool APermissionsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    SetLabel(this, IDC_PERM_TABLE, m_tableName);
    if (APrmsnGridControl* grid = Grid()) grid->Fill(m_fileId);
    connect(this, &MDialog::command, this, [this](int id, int code) {
        if (id != IDC_PERM_GRID) return;
        if (code == AGridControl::kNotifySelection) UpdateButtons();
        if (code == AGridControl::kNotifyDoubleClick) OnRights();
    });
    for (auto [id, slot] : {std::pair{IDC_PERM_ADD, &APermissionsDialog::OnAdd},
                            std::pair{IDC_PERM_REMOVE, &APermissionsDialog::OnRemove},
                            std::pair{IDC_PERM_RIGHTS, &APermissionsDialog::OnRights}}) {
        auto method = slot;
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, [this, method] { (this->*method)(); });
    }
    UpdateButtons();
    return true;
}

void APermissionsDialog::UpdateButtons() {
    APrmsnGridControl* grid = Grid();
    const int selected = grid ? grid->GetSelectedRowCount() : 0;
    EnableItem(IDC_PERM_RIGHTS, selected == 1);
    EnableItem(IDC_PERM_REMOVE, selected >= 1);
}

void APermissionsDialog::OnAdd() {
    AUserGroupDialog users(m_fileId, this);
    if (users.DoModal() != IDOK) return;
    if (APrmsnGridControl* grid = Grid()) grid->Fill(m_fileId);
    UpdateButtons();
}

void APermissionsDialog::OnRemove() {
    APrmsnGridControl* grid = Grid();
    if (!grid || grid->GetSelectedRowCount() == 0) return;
    if (ShowPrompt(FindResourceString(IDS_ASK_REMOVE_ASSIGNMENTS), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    ReportSecurityResult(RemoveAssignments(m_fileId, grid->GetSelectedValues(1)));
    grid->Fill(m_fileId);
    UpdateButtons();
}

void APermissionsDialog::OnRights() {
    APrmsnGridControl* grid = Grid();
    if (!grid || grid->GetSelectedRow() < 0) return;
    const int32_t who = static_cast<int32_t>(grid->GetSelectedValue(1));
    if (who == 0) return;
    ARightsTable table;
    if (!table.FindAssignment(m_fileId, who)) return;
    ARightsSheet sheet(this, m_tableName, table.m_accessRights, table.m_features, table.m_fields);
    table.Close();
    if (sheet.DoModal() == IDOK) {
        uint8_t features[AUserRights::kFeatureCount];
        uint8_t fields[AUserRights::kFieldCount];
        sheet.GetFeatures(features);
        sheet.GetFieldRights(fields);
        ReportSecurityResult(SetAssignmentRights(m_fileId, who, sheet.GetLevel(), features, fields));
    }
    grid->Fill(m_fileId);
    UpdateButtons();
}

// ---- Users and Groups -------------------------------------------------------------------------

AUserGroupDialog::AUserGroupDialog(int32_t fileId, QWidget* parent) : MDialog(IDD_USERS_GROUPS, parent), m_fileId(fileId) {
    UseItemClass<AUGGridControl>(IDC_UG_GRID);
}

AUGGridControl* AUserGroupDialog::Grid() const { return Item<AUGGridControl>(IDC_UG_GRID); }

bool AUserGroupDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto update = [this] {
        AUGGridControl* grid = Grid();
        EnableItem(IDOK, grid && grid->GetSelectedRowCount() > 0);
    };
    connect(this, &MDialog::command, this, [this, update](int id, int code) {
        if (id != IDC_UG_GRID) return;
        if (code == AGridControl::kNotifySelection) update();
        if (code == AGridControl::kNotifyDoubleClick) OnOK();
    });
    update();
    return true;
}

void AUserGroupDialog::OnOK() {
    AUGGridControl* grid = Grid();
    if (!grid || grid->GetSelectedRowCount() == 0) return;
    ASecurityResult result;
    {
        MWaitCursor wait;
        result = AddAssignments(m_fileId, grid->GetSelectedValues(1));
    }
    ReportSecurityResult(result);
    EndDialog(IDOK);
}
