/*
 * Shows Qt's own font dialog with a colour list built into its layout, and converts between a
 * stored font setting, a Qt font and a logical font. A colour travels as one number, from kColors
 * through the list item's data and back to the caller. FontOfSetting and FontDescription use the
 * same test for a missing setting, a set one without a face name included, so the font and its
 * description agree.
 */
#include "printing/ui/AFontChoice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>

#include "foundation/ui/MFontStyle.h"
#include "printing/APrintSurface.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "platform/TextCase.h"

namespace {

struct NamedColor {
    int nameId;
    uint32_t bgr;
};
// The sixteen colours of a font's colour list.
constexpr NamedColor kColors[] = {
    {IDS_COLOR_BLACK, 0x000000},  {IDS_COLOR_MAROON, 0x000080}, {IDS_COLOR_GREEN, 0x008000},
    {IDS_COLOR_OLIVE, 0x008080},  {IDS_COLOR_NAVY, 0x800000},   {IDS_COLOR_PURPLE, 0x800080},
    {IDS_COLOR_TEAL, 0x808000},   {IDS_COLOR_GRAY, 0x808080},   {IDS_COLOR_SILVER, 0xC0C0C0},
    {IDS_COLOR_RED, 0x0000FF},    {IDS_COLOR_LIME, 0x00FF00},   {IDS_COLOR_YELLOW, 0x00FFFF},
    {IDS_COLOR_BLUE, 0xFF0000},   {IDS_COLOR_FUCHSIA, 0xFF00FF}, {IDS_COLOR_AQUA, 0xFFFF00},
    {IDS_COLOR_WHITE, 0xFFFFFF},
};

// Red is the low byte, so 0x000080 becomes (128, 0, 0), maroon. Bits above the low 24 are dropped.
QColor ToQColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

// `color` is written only on acceptance, while `font` gets its style resolved before the dialog
// opens and so may differ even after Cancel.
bool RunFontAndColorDialog(QWidget* parent, QFont& font, uint32_t& color) {
    // The dialog opens on the font and style in use (regular for a plain font).
    font = FontWithStyleName(font, font.styleName());
    QFontDialog dialog(font, parent);
    // The widgets below go into the dialog's own layout, which a native dialog would not show.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    auto* box = new QComboBox(&dialog);
    box->setObjectName(QStringLiteral("fontColor"));
    int current = -1;
    for (const NamedColor& c : kColors) {
        QPixmap swatch(12, 12);
        swatch.fill(ToQColor(c.bgr));
        box->addItem(QIcon(swatch), QString::fromUtf8(FindResourceString(c.nameId)), QVariant::fromValue(c.bgr));
        if (c.bgr == color) current = box->count() - 1;
    }
    if (current < 0) {
        // A stored colour outside the list is kept as it is.
        QPixmap swatch(12, 12);
        swatch.fill(ToQColor(color));
        // The item is named with red first, so a stored 0x123456 is listed as "#563412"; its data
        // keeps the stored number.
        box->addItem(QIcon(swatch), ToQColor(color).name(), QVariant::fromValue(color));
        current = box->count() - 1;
    }
    box->setCurrentIndex(current);
    // The dialog's sample shows its text in the chosen colour.
    if (auto* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"))) {
        // The pointers are captured by value because the slot runs after this block has ended. The
        // direct call below is needed since the current colour was set before the connection
        // existed.
        auto show = [sample, box] {
            QPalette palette = sample->palette();
            palette.setColor(QPalette::Text, ToQColor(box->currentData().toUInt()));
            sample->setPalette(palette);
        };
        show();
        QObject::connect(box, &QComboBox::currentIndexChanged, sample, show);
    }
    auto* label = new QLabel(QString::fromUtf8(FindResourceString(IDS_FONT_COLOR)), &dialog);
    label->setBuddy(box);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // The colour row goes above the OK and Cancel buttons.
        if (buttons) grid->removeWidget(buttons);
        // rowCount() is one past the last row: with 8 rows the colour row becomes row 8 and the
        // buttons row 9, and the other widgets stay where they are.
        const int row = grid->rowCount();
        auto* line = new QHBoxLayout;
        line->addWidget(label);
        line->addWidget(box, 1);
        grid->addLayout(line, row, 0, 1, grid->columnCount());
        if (buttons) grid->addWidget(buttons, row + 1, 0, 1, grid->columnCount());
    } else if (QLayout* layout = dialog.layout()) {
        layout->addWidget(label);
        layout->addWidget(box);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    font = dialog.selectedFont();
    color = box->currentData().toUInt();
    return true;
}

QFont FontOfSetting(MProfileFont& setting) {
    if (!setting.IsSet() || !*setting.GetFaceName()) return FontWithStyleName(AQtPrintSurface::DefaultFont());
    return FontWithStyleName(AQtPrintSurface::ToQFont(APrintFont::FromSetting(setting)),
                             QString::fromUtf8(setting.GetStyleName().GetText()));
}

// Knows only two weights: what Qt calls bold becomes 700 and the rest 400, so a light font is
// stored as 400. The finer style is not in the result; the envelope dialog's OnFont stores the
// style name beside it. The face name is copied within the size of its field.
MLogFont LogFontOf(const QFont& font) {
    MLogFont log;
    const QByteArray face = font.family().toUtf8();
    Utf8CopyField(log.lfFaceName, sizeof log.lfFaceName, std::string_view(face.constData(), static_cast<size_t>(face.size())));
    log.lfHeight = -font.pointSize();
    log.lfWeight = font.bold() ? 700 : 400;
    log.lfItalic = font.italic() ? 1 : 0;
    log.lfUnderline = font.underline() ? 1 : 0;
    log.lfStrikeOut = font.strikeOut() ? 1 : 0;
    return log;
}

QString FontDescription(MProfileFont& setting) {
    if (!setting.IsSet() || !*setting.GetFaceName()) return QString::fromUtf8(FindResourceString(IDS_SYSTEM_FONT));
    QString text = QString::fromUtf8(setting.GetFaceName()) + ',' + QString::fromUtf8(setting.GetStyleName().GetText());
    // A size of 0 drops the last part, giving "Arial,Bold" rather than "Arial,Bold,0".
    if (setting.GetPointSize() != 0) text += ',' + QString::number(setting.GetPointSize());
    return text;
}
