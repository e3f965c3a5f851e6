/*
 * Asks for a range that starts out as the whole list, 1 to the entry count. Each edit tests both
 * texts again and switches OK, and OnOK() turns them into the numbers the caller reads once the
 * dialog has ended.
 */
#include "phonebook/ui/ASelectRangeDialog.h"

#include <QCheckBox>
#include <QLineEdit>

#include "foundation/MIniFile.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/ASelectRange.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {
constexpr int kHelpSelectRange = 3350;
constexpr char kRangeKeepSelections[] = "RangeKeepSelections";
}  // namespace

ASelectRangeDialog::ASelectRangeDialog(QWidget* parent, long entryCount)
    : MDialog(IDD_SELECT_RANGE, parent, kHelpSelectRange), m_entryCount(entryCount) {}

bool ASelectRangeDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto* from = Item<QLineEdit>(IDC_SELRANGE_FROM);
    auto* to = Item<QLineEdit>(IDC_SELRANGE_TO);
    if (auto* keep = Item<QCheckBox>(IDC_SELRANGE_KEEP))
        keep->setChecked(theIniFile.GetBool(ListProductSection().GetText(), kRangeKeepSelections, false));
    if (from) {
        // Both texts are set before their signals are connected, so UpdateOk() does not run on a
        // half-filled dialog; the call at the end tests the two together.
        from->setText("1");
        connect(from, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    }
    if (to) {
        to->setText(QString::number(m_entryCount));
        connect(to, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    }
    UpdateOk();
    return true;
}

void ASelectRangeDialog::UpdateOk() {
    auto* from = Item<QLineEdit>(IDC_SELRANGE_FROM);
    auto* to = Item<QLineEdit>(IDC_SELRANGE_TO);
    // A missing field counts as not acceptable. OnOK() relies on this test and converts the texts
    // without checking them again.
    bool ok = from && to &&
              IsSelectRangeAcceptable(from->text().toStdString(), to->text().toStdString());
    EnableItem(IDOK, ok);
}

void ASelectRangeDialog::OnOK() {
    auto* keep = Item<QCheckBox>(IDC_SELRANGE_KEEP);
    m_keep = keep && keep->isChecked();
    // Written on OK only, so a cancelled dialog leaves the stored choice as it was.
    theIniFile.WriteBool(ListProductSection().GetText(), kRangeKeepSelections, m_keep);
    auto* from = Item<QLineEdit>(IDC_SELRANGE_FROM);
    auto* to = Item<QLineEdit>(IDC_SELRANGE_TO);
    m_from = from ? SelectRangeValue(from->text().toStdString()) : 0;
    m_to = to ? SelectRangeValue(to->text().toStdString()) : 0;
    EndDialog(IDOK);
}
