/*
 * Reads and stores eight on/off settings for the bars in theIniFile under the product name. One
 * numbering, the order of kKeys, ties everything together: 0 to 4 are the rows of the check list,
 * 5 to 7 the separate check boxes. ABarSettings::Read takes a snapshot by these numbers,
 * OnInitDialog shows the stored values, and OnOK writes all eight back. The dialog does not change
 * the bars themselves.
 */
#include "shell/ui/AToolbarsDialog.h"

#include <QAbstractButton>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

// The eight keys in the order the dialog writes them, with their defaults.
struct Key {
    const char* name;
    bool defaultValue;
};
// The position is the meaning: an entry moved here must move in ABarSettings::Read and in the
// matching control table below too.
constexpr Key kKeys[8] = {
    {"ShowToolbar", true},          {"ShowAlphabet", true},         {"ShowDil", true},
    {"ShowRecordButtonBar", true},  {"ShowRecordCommandBar", true}, {"ColorToolbar", true},
    {"LargeToolbar", false},        {"ToolTips", true},
};
// Row n of the list stands for kKeys[n].
constexpr int kListNames[5] = {IDS_BAR_STANDARD, IDS_BAR_ALPHABET, IDS_BAR_STATUS, IDS_BAR_RECORD_VIEW,
                               IDS_BAR_RECORD_COMMANDS};
// Box n stands for kKeys[5 + n]; IDC_LARGE_BUTTONS at 1 is thus LargeToolbar at 6.
constexpr int kChecks[3] = {IDC_COLOR_BUTTONS, IDC_LARGE_BUTTONS, IDC_SHOW_TOOLTIPS};

bool ReadKey(int n) {
    return MProfileBool(&theIniFile, FindResourceString(IDS_PRODUCT_NAME), kKeys[n].name, kKeys[n].defaultValue).Get();
}

}  // namespace

ABarSettings ABarSettings::Read() {
    ABarSettings s;
    s.showToolbar = ReadKey(0);
    s.showAlphabet = ReadKey(1);
    s.showDil = ReadKey(2);
    s.showRecordButtonBar = ReadKey(3);
    s.showRecordCommandBar = ReadKey(4);
    s.colorToolbar = ReadKey(5);
    s.largeToolbar = ReadKey(6);
    s.toolTips = ReadKey(7);
    return s;
}

AToolbarsDialog::AToolbarsDialog(QWidget* parent) : MDialog(IDD_TOOLBARS, parent, 0, 1) {}

bool AToolbarsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // Without the ticks every bar would look alike, and a click would hide one unseen.
    MCheckListBox::SetCheckBitmap(250);
    if (auto* list = Item<MCheckListBox>(IDC_TOOLBAR_LIST)) {
        list->viewport()->update();
        for (int n = 0; n < 5; ++n) {
            list->AddStringFromId(kListNames[n]);
            list->SetChecked(n, ReadKey(n));
        }
        // NoUpdate makes the first row current, for the keyboard, without selecting it.
        list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    }
    for (int n = 0; n < 3; ++n) {
        if (auto* box = Item<QAbstractButton>(kChecks[n])) box->setChecked(ReadKey(5 + n));
    }
    SetHelp(3530, 0, 1);
    CenterWindowOverParent(this, true);
    return true;
}

void AToolbarsDialog::OnOK() {
    auto* list = Item<MCheckListBox>(IDC_TOOLBAR_LIST);
    for (int n = 0; n < 8; ++n) {
        bool on;
        if (n < 5) {
            on = list && list->IsChecked(n);
        } else {
            // The reverse of the offset used when the boxes were filled: key 7 is read from box 2,
            // the tooltips.
            auto* box = Item<QAbstractButton>(kChecks[n - 5]);
            on = box && box->isChecked();
        }
        MProfileBool(&theIniFile, FindResourceString(IDS_PRODUCT_NAME), kKeys[n].name, kKeys[n].defaultValue).Set(on);
    }
    EndDialog(IDOK);
}
