#pragma once
// Assign Categories: category names, one a line (typed or picked), and the records they go to:
// the current list, the selected entries or the whole database. OK runs the worker; a run that
// was not cancelled closes the dialog.
#include "foundation/ui/MDialog.h"

class ADatabaseView;

class AAssignCategoriesDialog : public MDialog {
    Q_OBJECT
public:
    AAssignCategoriesDialog(QWidget* parent, ADatabaseView* view);

    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnPick();
    void UpdateOk();

    ADatabaseView* m_view;
};
