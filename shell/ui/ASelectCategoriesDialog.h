#pragma once
// The category picker: every category name of the database in a sorted list in which several
// may be chosen. The names chosen before come preselected, also those no longer in the
// database's table, so that a record always shows its own categories. A double click picks
// exactly the one name under the caret.
#include <QString>
#include <string>
#include <vector>

#include "foundation/ui/MDialog.h"

class MListBox;

class ASelectCategoriesDialog : public MDialog {
    Q_OBJECT
public:
    // `chosen` holds the names to preselect and, after OK, the names chosen in list order; Cancel
    // leaves it as it was. A caption that is not empty becomes the window's.
    ASelectCategoriesDialog(QWidget* parent, const std::vector<std::string>& all,
                            std::vector<std::string>& chosen, const QString& caption = QString());

    bool OnInitDialog() override;
    void OnOK() override;
    MListBox* List() const;

private:
    void OnDblClk();

    const std::vector<std::string>& m_all;
    std::vector<std::string>& m_chosen;
    QString m_caption;
};
