#pragma once
// Security administration: Security Status, the file security dialog of the open database,
// the Permissions dialog (the file's assignments) and the Users and Groups dialog (new
// assignments). Every change goes through the checked operations of ASecurityAdmin.h, so a
// user who is not the file's administrator changes nothing whatever the buttons allow.
#include <QString>
#include <cstdint>

#include "database/ASecurityAdmin.h"
#include "foundation/ui/MDialog.h"

class APrmsnGridControl;
class AUGGridControl;

// Shows the message that explains a refused or failed change (nothing for Done and for a
// locked row, which the dialogs treat as "not saved" silently).
void ReportSecurityResult(ASecurityResult result);

class ASecurityStatusDialog : public MDialog {
    Q_OBJECT
public:
    explicit ASecurityStatusDialog(QWidget* parent);
    bool OnInitDialog() override;
};

class AFileSecurityDialog : public MDialog {
    Q_OBJECT
public:
    AFileSecurityDialog(QWidget* parent, int32_t fileId, int32_t userId);
    ~AFileSecurityDialog() override;
    // The dialog serves the open database: its path cannot be changed.
    void LockFileName() { m_locked = true; }

    bool TransferData(bool save) override;
    bool OnInitDialog() override;
    void OnPermissions();
    void OnRemove();

private:
    void TakeControls();
    bool Save();
    void UpdateButtons();
    QString m_password, m_confirm, m_description, m_path;
    // The file has a password: its edits show the placeholder that stands for it (without one
    // they start empty, so no password seems to be there that is not).
    bool m_hasPassword = true;
    bool m_accessDisabled = false;
    bool m_locked = false;
    int32_t m_fileId;
    int32_t m_ownerId;
    int32_t m_limits = 0;
};

class APermissionsDialog : public MDialog {
    Q_OBJECT
public:
    APermissionsDialog(QWidget* parent, int32_t fileId, const QString& tableName);
    bool OnInitDialog() override;
    APrmsnGridControl* Grid() const;
    void UpdateButtons();
    void OnAdd();
    void OnRemove();
    void OnRights();

private:
    QString m_tableName;
    int32_t m_fileId;
};

class AUserGroupDialog : public MDialog {
    Q_OBJECT
public:
    AUserGroupDialog(int32_t fileId, QWidget* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    AUGGridControl* Grid() const;

private:
    int32_t m_fileId;
};
