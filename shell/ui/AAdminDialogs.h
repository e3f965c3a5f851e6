#pragma once
// Administration dialogs of a phone database that stand without an open database: the network
// Setup at the first start and the choice of indexes.
#include <cstdint>

#include "foundation/ui/MDialog.h"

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
