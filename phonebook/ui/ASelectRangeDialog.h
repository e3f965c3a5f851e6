#pragma once
// Select Range: asks for a range of entry numbers of the List window, From and to, and whether
// the entries already selected stay selected.
#include "foundation/ui/MDialog.h"

class ASelectRangeDialog : public MDialog {
    Q_OBJECT
public:
    ASelectRangeDialog(QWidget* parent, long entryCount);

    bool OnInitDialog() override;
    void OnOK() override;

    int GetFrom() const { return m_from; }
    int GetTo() const { return m_to; }
    bool GetKeep() const { return m_keep; }

private:
    void UpdateOk();
    long m_entryCount;
    int m_from = 0;
    int m_to = 0;
    bool m_keep = false;
};
