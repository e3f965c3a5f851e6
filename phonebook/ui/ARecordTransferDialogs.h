#pragma once
// The dialogs of backups and restores: Backup As (a save dialog with the choice of all or the
// selected records) and Restore (how restored records meet stored ones).
#include <QWidget>

#include "foundation/ui/MFileDialog.h"

class QRadioButton;

class ABackupFileDialog : public MFileDialog {
    Q_OBJECT
public:
    explicit ABackupFileDialog(QWidget* parent);
    // True when "Selections" was checked at OK.
    bool GetSelectionsOnly() const { return m_selectionsOnly; }

protected:
    void accept() override;

private:
    QRadioButton* m_selections = nullptr;
    bool m_selectionsOnly = false;
};

// Runs the Restore dialog: 1 add all, 2 replace matching, 3 ignore matching, 0 cancelled.
int RunRestoreDialog(QWidget* parent);
