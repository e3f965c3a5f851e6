#pragma once
// View > Toolbars: which bars are shown and how the main toolbar looks; OK writes all eight
// settings, Cancel none.
#include "foundation/ui/MDialog.h"

class AToolbarsDialog : public MDialog {
    Q_OBJECT
public:
    explicit AToolbarsDialog(QWidget* parent);
    bool OnInitDialog() override;
    void OnOK() override;
};

// The bar settings, product section of the program's INI file.
struct ABarSettings {
    bool showToolbar = true, showAlphabet = true, showDil = true;
    bool showRecordButtonBar = true, showRecordCommandBar = true;
    bool colorToolbar = true, largeToolbar = false, toolTips = true;
    static ABarSettings Read();
    bool operator==(const ABarSettings&) const = default;
};
