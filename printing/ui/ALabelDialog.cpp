/*
 * Lets the user choose, edit, save and delete named label sheets, and paints a small picture of
 * what the six sizes measure. The sheets are kept in theLabelIni, while the name to offer next
 * time goes to theIniFile under m_key, so different keys can remember different sheets. Nine
 * values pass between the controls and the sheet functions purely by position, in the order of
 * kValueIds. OnOK checks the name and the values before it saves; OnDelete writes its changes at
 * once and then loads the first sheet left.
 */
#include "printing/ui/ALabelDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "foundation/MIniFile.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MEdit.h"
#include "platform/Services.h"
#include "printing/ALabelSheet.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kHelpLabel = 2190;
// The edits of the nine keys, in kLabelSheetKeys order (911, the unit, is a list).
constexpr int kValueIds[9] = {IDC_LBL_ROWS,  IDC_LBL_COLUMNS, IDC_LBL_UNITS,  IDC_LBL_LEFT,  IDC_LBL_WIDTH,
                              IDC_LBL_RIGHT, IDC_LBL_TOP,     IDC_LBL_HEIGHT, IDC_LBL_BOTTOM};

MString ALabelDialogProduct() { return MString(IDS_PRODUCT_NAME); }

}  // namespace

// A null key becomes an empty text, since a std::string cannot be built from null. The units entry
// is skipped below because it is a list, not a number edit.
ALabelDialog::ALabelDialog(QWidget* parent, const char* rememberKey)
    : MDialog(IDD_LABEL, parent, kHelpLabel), m_key(rememberKey ? rememberKey : "") {
    for (int id : kValueIds)
        if (id != IDC_LBL_UNITS) UseItemClass<MEditInt>(id);
}

bool ALabelDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // Filled before a sheet is loaded, because LoadSheet can only select a unit already in the
    // list. The first entry, inches, stands when a sheet's unit is not found there.
    if (auto* units = Item<QComboBox>(IDC_LBL_UNITS)) {
        units->addItems({QString::fromUtf8(kUnitsInches), QString::fromUtf8(kUnitsCentimeters)});
        units->setCurrentIndex(0);
    }
    auto* names = Item<MComboBox>(IDC_LBL_NAME);
    if (names) {
        names->setEditable(true);
        names->LoadItems(&theLabelIni, kLabelListSection);
        MStringHandle remembered(theIniFile.GetString(ALabelDialogProduct().GetText(), m_key.c_str(), ""));
        // The name has to match an item's whole text, case included. An unknown name falls back to
        // the first sheet, and -1 remains only when there are no sheets.
        int at = remembered && !remembered->IsEmpty() ? names->findText(QString::fromUtf8(remembered->GetText())) : -1;
        if (at < 0 && names->count() > 0) at = 0;
        names->setCurrentIndex(at);
        if (at >= 0) LoadSheet(names->itemText(at));
        connect(names, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
        connect(names, &QComboBox::textActivated, this, [this](const QString& name) { LoadSheet(name); });
    }
    if (auto* del = Item<QAbstractButton>(IDC_LBL_DELETE)) connect(del, &QAbstractButton::clicked, this, [this] { OnDelete(); });
    UpdateButtons();
    return true;
}

void ALabelDialog::UpdateButtons() {
    auto* names = Item<QComboBox>(IDC_LBL_NAME);
    bool hasName = names && !names->currentText().trimmed().isEmpty();
    EnableItem(IDOK, hasName);
    EnableItem(IDC_LBL_DELETE, hasName);
}

void ALabelDialog::LoadSheet(const QString& name) {
    // An empty name changes nothing, so after the last sheet is deleted its sizes stay in the
    // edits and can be saved under a new name.
    if (name.isEmpty()) return;
    if (auto* names = Item<QComboBox>(IDC_LBL_NAME)) names->setEditText(name);
    ALabelSheetValues values = ReadLabelSheetValues(theLabelIni, name.toUtf8().constData());
    for (int i = 0; i < 9; ++i) {
        QString text = QString::fromStdString(values[i]);
        if (kValueIds[i] == IDC_LBL_UNITS) {
            if (auto* units = Item<QComboBox>(IDC_LBL_UNITS)) {
                int at = units->findText(text);
                if (at >= 0) units->setCurrentIndex(at);
            }
        } else if (auto* edit = Item<QLineEdit>(kValueIds[i])) {
            edit->setText(text);
        }
    }
}

void ALabelDialog::OnOK() {
    auto* names = Item<MComboBox>(IDC_LBL_NAME);
    if (!names) return;
    const std::string name = names->currentText().toStdString();
    // A name or sizes that would overwrite another section or break the run are refused
    // before anything is written.
    if (int message = CheckLabelSheetName(name)) {
        MString text;
        text.Format(FindResourceString(message), name.c_str());
        ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
        names->setFocus();
        return;
    }
    ALabelSheetValues values;
    // Each pass adds exactly one value, an empty text for a missing edit, so that positions never
    // shift. CheckLabelSheetValues reports the refused value by that position: 5 puts the focus on
    // IDC_LBL_RIGHT.
    for (int id : kValueIds) {
        if (id == IDC_LBL_UNITS) {
            auto* units = Item<QComboBox>(id);
            values.push_back(units ? units->currentText().toStdString() : std::string(kUnitsInches));
        } else {
            auto* edit = Item<QLineEdit>(id);
            values.push_back(edit ? edit->text().toStdString() : std::string());
        }
    }
    int bad = -1;
    if (int message = CheckLabelSheetValues(values, &bad)) {
        ShowPrompt(FindResourceString(message), MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* w = bad >= 0 ? GetItem(kValueIds[bad]) : nullptr) w->setFocus();
        return;
    }
    std::vector<std::string> others;
    for (int i = 0; i < names->count(); ++i) others.push_back(names->itemText(i).toStdString());
    SaveLabelSheet(theLabelIni, name, values, others);
    MString stored(name);
    // Trailing blanks are cut because OnInitDialog later looks for this name by an exact match.
    stored.TrimRight(' ');
    theIniFile.WriteString(ALabelDialogProduct().GetText(), m_key.c_str(), stored.GetText());
    EndDialog(IDOK);
}

void ALabelDialog::OnDelete() {
    auto* names = Item<MComboBox>(IDC_LBL_NAME);
    if (!names || names->currentText().trimmed().isEmpty()) return;
    const QString name = names->currentText();
    if (ShowPrompt(FindResourceString(IDS_ASK_REMOVE_LABEL), MB_OKCANCEL | MB_ICONQUESTION, name.toStdString()) != IDOK)
        return;
    // The name test of OnOK also runs before a deletion, so a name that is refused for saving
    // cannot remove a section either.
    if (int message = CheckLabelSheetName(name.toStdString())) {
        MString text;
        text.Format(FindResourceString(message), name.toUtf8().constData());
        ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int at = names->findText(name);
    if (at >= 0) names->removeItem(at);
    std::vector<std::string> remaining;
    for (int i = 0; i < names->count(); ++i) remaining.push_back(names->itemText(i).toStdString());
    DeleteLabelSheet(theLabelIni, name.toStdString(), remaining);
    names->setCurrentIndex(names->count() > 0 ? 0 : -1);
    const QString current = names->count() > 0 ? names->itemText(0) : QString();
    // LoadSheet returns at once on an empty name, so the box has to be cleared here.
    if (current.isEmpty()) names->setEditText(QString());
    theIniFile.WriteString(ALabelDialogProduct().GetText(), m_key.c_str(), current.toUtf8().constData());
    LoadSheet(current);
    UpdateButtons();
}

// Starts at the anchor's corner with 104 by 76 dialog units and is only ever cut smaller from
// there. A missing anchor gives an empty rectangle, on which paintEvent stops before drawing the
// picture.
QRect ALabelDialog::PictureRect() const {
    QWidget* anchor = GetItem(IDC_LBL_PICTURE);
    if (!anchor) return QRect();
    const MDialogUnits u = MDialogUnits::ForWidget(this);
    QRect area(anchor->pos(), QSize(u.X(104), u.Y(76)));
    // The captions and edits beside the picture and the controls below it keep a small gap
    // whatever the font makes of the dialog units and of their texts.
    const int gap = std::max(2, u.X(2));
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo(this) tells whether a control shows when the dialog does, so the result is
        // the same before the dialog is on screen.
        if (w == anchor || !w->isVisibleTo(this)) continue;
        const QRect g = w->geometry();
        // A control that starts right of the picture's left edge and shares some of its height
        // cuts the right side. With an area from 10 to 209, a caption at 180 and a gap of 4, the
        // right edge becomes 176. The next test does the same for the bottom, using the width as
        // already cut.
        if (g.left() > area.left() && g.top() < area.bottom() && g.bottom() > area.top())
            area.setRight(std::min(area.right(), g.left() - gap));
        if (g.top() > area.top() && g.left() < area.right() && g.right() > area.left())
            area.setBottom(std::min(area.bottom(), g.top() - gap));
    }
    return area & rect().adjusted(0, 0, -gap, -gap);
}

void ALabelDialog::paintEvent(QPaintEvent* event) {
    MDialog::paintEvent(event);
    // A corner of a label sheet: three labels of the first row and two of the second, with the
    // arrows of the six sizes.
    const QRect area = PictureRect();
    if (area.width() < 20 || area.height() < 20) return;
    QPainter p(this);
    // The second column of labels runs on past the sheet's corner: cut it at the picture's edge
    // instead of painting over the captions beside it.
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    // Percentages are multiplied before the integer division, as 22 / 100 alone would be 0. An
    // area of 200 by 150 at the origin gives left 44, top 42, w 80, h 45, gap 16 and vgap 12, so
    // the second column runs from 140 to 220 and is clipped at 200.
    const int left = area.left() + area.width() * 22 / 100, top = area.top() + area.height() * 28 / 100;
    const int w = area.width() * 40 / 100, h = area.height() * 30 / 100;
    const int gap = area.width() * 8 / 100, vgap = area.height() * 8 / 100;
    p.setBrush(QColor(255, 255, 210));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) p.drawRoundedRect(QRect(left + c * (w + gap), top + r * (h + vgap), w, h), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 160), 1));
    // Expects x1 left of x2: the heads point outwards at both ends and reach three pixels back
    // along the line. arrowV expects y1 above y2 in the same way.
    auto arrowH = [&](int x1, int x2, int y) {
        p.drawLine(x1, y, x2, y);
        p.drawLine(x1, y, x1 + 3, y - 2);
        p.drawLine(x1, y, x1 + 3, y + 2);
        p.drawLine(x2, y, x2 - 3, y - 2);
        p.drawLine(x2, y, x2 - 3, y + 2);
    };
    auto arrowV = [&](int y1, int y2, int x) {
        p.drawLine(x, y1, x, y2);
        p.drawLine(x, y1, x - 2, y1 + 3);
        p.drawLine(x, y1, x + 2, y1 + 3);
        p.drawLine(x, y2, x - 2, y2 - 3);
        p.drawLine(x, y2, x + 2, y2 - 3);
    };
    // Both rows of arrows run through the margins, clear of the labels: y lies halfway down the
    // top margin and x inside the left one. Neighbouring arrows meet at the label edges; in the
    // 200 by 150 example the horizontal ones span 1 to 44, 44 to 124 and 124 to 140.
    const int y = area.top() + area.height() * 14 / 100, x = area.left() + area.width() * 10 / 100;
    arrowH(area.left() + 1, left, y);              // left margin
    arrowH(left, left + w, y);                     // width
    arrowH(left + w, left + w + gap, y);           // right spacing
    arrowV(area.top() + 1, top, x);                // top margin
    arrowV(top, top + h, x);                       // height
    arrowV(top + h, top + h + vgap, x);            // bottom spacing
}
