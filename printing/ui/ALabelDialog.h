#pragma once
#include <QRect>
// The Label dialog: creates, edits and deletes the label sheet types of ORLOTVN.LBL (rows,
// columns, unit, margins, label size and spacings), with a picture of a sheet's corner that
// shows which size is which. The name chosen last is remembered under the opener's key.
#include <string>

#include "foundation/ui/MDialog.h"

class ALabelDialog : public MDialog {
    Q_OBJECT
public:
    ALabelDialog(QWidget* parent, const char* rememberKey);

    bool OnInitDialog() override;
    void OnOK() override;

    // Where the picture of a sheet corner is drawn: 104 by 76 dialog units from the top-left
    // corner of its place (control 910), never over a control beside or below it.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadSheet(const QString& name);
    void UpdateButtons();
    void OnDelete();
    std::string m_key;
};
