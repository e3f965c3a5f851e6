#pragma once
// Administration dialogs of a phone database: the network Setup at the first start, the choice
// of indexes, the integrity test and the open database's status.
#include <cstdint>

#include "foundation/ui/MDialog.h"
#include "shell/ADatabaseAdmin.h"

class ADatabase;
class ADBFileSet;

// Asks for the database engine's network control directory and stores it on OK.
class ASetupDialog : public MDialog {
    Q_OBJECT
public:
    explicit ASetupDialog(QWidget* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    // The directory proposed when none is configured: the settings directory, which a single
    // user can take with one OK.
    static QString ProposedDirectory();

private:
    void OnBrowse();
    void OnChangeDirectory();
};

// Which secondary indexes of the contact table a database keeps.
class ASelectIndexesDialog : public MDialog {
    Q_OBJECT
public:
    explicit ASelectIndexesDialog(QWidget* parent);
    uint16_t m_indexSet = 0;
    bool m_showFixOption = true;
    bool m_fixOrphans = true;

    bool OnInitDialog() override;
    void OnOK() override;
};

// The check box of each index bit.
int IndexCheckBoxId(int bit);

// Runs the integrity test of a database once the dialog is on the screen; with `fix` it
// repairs what it finds. Cancel stops a running check at its next row; once the run is over
// Cancel (then "Ok") closes the dialog. It always ends with IDCANCEL.
class AIntegrityTestDialog : public MDialog {
    Q_OBJECT
public:
    AIntegrityTestDialog(ADBFileSet* files, bool fix);
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnRunTests();

    bool CancelRequested() const { return m_cancelRequested; }
    bool Finished() const { return m_finished; }
    const AIntegrityTest::Outcome& Outcome() const { return m_outcome; }

private:
    bool m_cancelRequested = false;
    bool m_finished = false;
    ADBFileSet* m_files;
    bool m_fix;
    AIntegrityTest::Outcome m_outcome;
};

// The open database's description (editable), file name, folder, total size and counts.
class ADatabaseStatusDialog : public MDialog {
    Q_OBJECT
public:
    ADatabaseStatusDialog(ADatabase* database, QWidget* parent);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    ADatabase* m_database;
};
