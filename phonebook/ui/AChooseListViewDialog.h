#pragma once
// Choose List View: the list type, its sort index and direction, the categories and how their
// groups combine, the call date range, and the field of each of the List window's three
// columns. OK stores the choice in the open database's settings and ends with the chosen type.
#include <optional>

#include "foundation/CalTime.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MDialog.h"

class ADatabaseDoc;

class AChooseListViewDialog : public MDialog {
    Q_OBJECT
public:
    // `chosen` holds the categories chosen before; after OK with Category(s) the ones chosen now.
    AChooseListViewDialog(QWidget* parent, ADatabaseDoc& document, const MStringArray& all, MStringArray& chosen);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The checked list type (1-7).
    int CheckedType() const;
    void ShowControlsForListType(bool redraw);

private:
    void ChooseDate(bool from);
    void ShowDate(bool from);
    void UpdateOk();
    int CheckedSort(bool categories) const;

    ADatabaseDoc& m_document;
    const MStringArray& m_all;
    MStringArray& m_chosen;
    // Empty while the text shows "Today".
    std::optional<CalTime> m_from;
    std::optional<CalTime> m_thru;
};
