/*
 * Turns a toolbar command number into an icon. ToolbarPicture first looks up a theme name and
 * takes the theme's icon if there is one; otherwise it collects pixmaps from OwnToolbarPicture,
 * which scales a painter and lets DrawToolbarPicture draw the command in grid units. The name
 * table and the drawing switch list their commands separately, so a new command needs a case in
 * both to get a theme icon and a drawing of its own.
 */
#include "shell/ui/AToolbarPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The names are string literals, so the pointer stays valid for the whole run and nobody frees it.
// A command with a name still needs its drawing below, for themes that lack the icon.
const char* ToolbarIconName(int commandId) {
    switch (commandId) {
        case 1221: return "document-new";
        case 1209: return "document-open";
        case 1224: return "document-print";
        case 1211: return "edit-cut";
        case 1212: return "edit-copy";
        case 1214: return "edit-paste";
        case 1210: return "edit-undo";
        case 1213: return "x-office-address-book";
        case 1234: return "x-office-calendar";
        case 1206: return "edit-find";
        case 1229: return "contact-new";
        case 1232: return "edit-delete";
        case 1205: return "phone";
        case 1277: return "mail-message-new";
        case 1278: return "mail-read";
        case 1287: return "help-contents";
        default: return nullptr;  // labels, envelopes, list view: no name fits; ours only
    }
}

namespace {

const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 250);
const QColor kBlue(40, 100, 190);
const QColor kRed(200, 40, 40);
const QColor kYellow(230, 190, 60);
const QColor kGreen(40, 150, 70);

// Leaves the paper brush and the thin ink pen set on the painter. Several drawings rely on this,
// such as the envelope, whose flap lines are drawn with the pen left by its page.
void ToolbarPage(QPainter& p, QRectF r) {
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1));
    p.drawRect(r);
}

// Changes the pen to blue but not the brush; the rectangle only places the lines and is not drawn
// itself.
void ToolbarLines(QPainter& p, QRectF r, int count) {
    p.setPen(QPen(kBlue, 1));
    for (int i = 0; i < count; ++i) {
        // Dividing by count + 1 leaves a gap above the first line and below the last. For the
        // front page of the copy picture (top 4.5, height 10, 3 lines) the lines fall at 7, 9.5
        // and 12.
        const double y = r.top() + (i + 1) * r.height() / (count + 1);
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

// Draws on a 16 x 16 grid; the painter is scaled to the picture's size.
void DrawToolbarPicture(QPainter& p, int commandId) {
    // Many coordinates end in .5 because a line one unit wide is centred on its path: at 16 pixels
    // it then fills exactly one row or column, where a whole number would smear it over two. Later
    // shapes cover earlier ones, so the order of the calls within a case matters.
    switch (commandId) {
        case 1221:  // new: a page with a folded corner
            ToolbarPage(p, QRectF(3.5, 1.5, 9, 13));
            p.setBrush(kYellow);
            p.drawEllipse(QPointF(12, 4), 2.5, 2.5);
            break;
        case 1209:  // open: a folder
            p.setPen(QPen(kInk, 1));
            p.setBrush(kYellow);
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 3, 5, 1.5));
            break;
        case 1224:  // print: a printer with its page
            ToolbarPage(p, QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(170, 170, 170));
            p.drawRect(QRectF(1.5, 6.5, 13, 6));
            ToolbarPage(p, QRectF(4.5, 10.5, 7, 4));
            break;
        case 1211:  // cut: scissors
            p.setPen(QPen(kInk, 1.3));
            p.drawLine(QPointF(5, 1.5), QPointF(10, 10));
            p.drawLine(QPointF(11, 1.5), QPointF(6, 10));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kRed, 1.5));
            p.drawEllipse(QPointF(5, 12.5), 2.3, 2.3);
            p.drawEllipse(QPointF(11, 12.5), 2.3, 2.3);
            break;
        case 1212:  // copy: two pages
            ToolbarPage(p, QRectF(1.5, 1.5, 8, 10));
            // Drawn second so that its fill hides the corner of the page behind it.
            ToolbarPage(p, QRectF(6.5, 4.5, 8, 10));
            ToolbarLines(p, QRectF(6.5, 4.5, 8, 10), 3);
            break;
        case 1214:  // paste: a clipboard with a page
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(170, 120, 60));
            p.drawRect(QRectF(2.5, 2.5, 9, 12));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(5, 1, 4, 3));
            ToolbarPage(p, QRectF(7.5, 6.5, 7, 8));
            break;
        case 1210: {  // undo: an arrow turning back
            QPainterPath path;
            path.moveTo(4, 7);
            path.cubicTo(7, 2, 14, 3, 13, 10);
            // Without this the painter would fill the area between the curve and the straight line
            // joining its ends.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kBlue, 2));
            p.drawPath(path);
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            // The head is drawn after the curve and covers its start at (4, 7), so the blunt end
            // of the stroke does not show.
            p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(7, 9), QPointF(4, 3)}));
            break;
        }
        case 1225:  // labels: a sheet of labels
            ToolbarPage(p, QRectF(2.5, 0.5, 11, 15));
            p.setBrush(QColor(200, 220, 250));
            // Both steps are 5 units: the columns start at 3.5 and 8.5, the rows at 1.5, 6.5 and
            // 11.5. The last row ends at 15, just inside the sheet's lower edge at 15.5.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 2; ++col) p.drawRect(QRectF(3.5 + col * 5, 1.5 + row * 5, 4, 3.5));
            break;
        case 1237:  // envelopes: an envelope
        case 1277:
        case 1278:
            ToolbarPage(p, QRectF(1.5, 3.5, 13, 9));
            p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
            p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
            // The three commands share the envelope; a green spot marks 1277 and a blue one 1278,
            // while 1237 stays plain.
            if (commandId != 1237) {
                p.setBrush(commandId == 1277 ? kGreen : kBlue);
                p.setPen(Qt::NoPen);
                p.drawEllipse(QPointF(13, 12.5), 2.5, 2.5);
            }
            break;
        case 1213:  // copy address: a card
            ToolbarPage(p, QRectF(1.5, 3.5, 13, 9));
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(5, 7), 1.8, 1.8);
            p.drawRect(QRectF(3, 9, 4, 2));
            // The lines are inset by 2, so they run from x = 10 to 13, clear of the figure on the
            // left and inside the card's edge at 14.5.
            ToolbarLines(p, QRectF(8, 3.5, 7, 9), 3);
            break;
        case 1250:  // list view: lines of a list
            ToolbarPage(p, QRectF(1.5, 1.5, 13, 13));
            ToolbarLines(p, QRectF(1.5, 1.5, 13, 13), 5);
            break;
        case 1234:  // pending calls: a clock
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
            p.setPen(QPen(kRed, 1.5));
            p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
            p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
            break;
        case 1206:  // find: a magnifying glass
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(QColor(200, 230, 250));
            p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
            p.setPen(QPen(kInk, 2.5));
            // The handle starts where the rim of the glass ends: on the diagonal the circle
            // reaches about 6.5 + 4.5 * 0.707 = 9.7.
            p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
            break;
        case 1229:  // new record: a card with a plus
        case 1232:  // delete record: a card with a cross
            ToolbarPage(p, QRectF(0.5, 2.5, 11, 8));
            ToolbarLines(p, QRectF(0.5, 2.5, 11, 8), 3);
            // Pen colour and shape both depend on the command; the mark is drawn last, over the
            // card's lower right corner.
            p.setPen(QPen(commandId == 1229 ? kGreen : kRed, 2.2));
            if (commandId == 1229) {
                p.drawLine(QPointF(12, 8.5), QPointF(12, 15));
                p.drawLine(QPointF(8.75, 11.75), QPointF(15.25, 11.75));
            } else {
                p.drawLine(QPointF(9, 9), QPointF(15, 15));
                p.drawLine(QPointF(15, 9), QPointF(9, 15));
            }
            break;
        case 1205:  // dial pad: the keys of a telephone
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(210, 210, 210));
            p.drawRect(QRectF(2.5, 0.5, 11, 15));
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            // The keys start at x = 4, 7 and 10 and at y = 2, 5.4, 8.8 and 12.2, so the last one
            // ends at (12, 14.2), inside the body.
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 3; ++col) p.drawRect(QRectF(4 + col * 3, 2 + row * 3.4, 2, 2));
            break;
        case 1287: {  // help: a question mark in a circle
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(8, 8), 7, 7);
            QFont font = p.font();
            font.setBold(true);
            // The size is in grid units here, because the painter's scale applies to text too: 11
            // becomes 22 pixels in a 32-pixel picture. A point size would depend on the screen's
            // resolution.
            font.setPixelSize(11);
            p.setFont(font);
            // Text is drawn with the pen, so the NoPen set for the disc has to be replaced or the
            // question mark would not appear.
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        // A command without a drawing gets a blank page, so its button is never empty.
        default:
            ToolbarPage(p, QRectF(2.5, 2.5, 11, 11));
            break;
    }
}

}  // namespace

QPixmap OwnToolbarPicture(int commandId, int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content; clearing it also lets the toolbar show through around
    // the drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by 16.0 keeps the fraction: size 24 gives 1.5, where whole-number division would
    // give 1 and leave the picture small in the upper left corner. Pen widths grow by the same
    // factor.
    painter.scale(size / 16.0, size / 16.0);
    DrawToolbarPicture(painter, commandId);
    return pixmap;
}

QIcon ToolbarPicture(int commandId) {
    if (const char* name = ToolbarIconName(commandId)) {
        const QString themeName = QString::fromLatin1(name);
        // Asked first because fromTheme can return an empty icon for a name the theme lacks, and
        // the button would then have no picture.
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    QIcon own;
    // QIcon picks the best fit among these and shrinks if needed, but does not enlarge, so a
    // request above 32 pixels still gets the 32-pixel picture.
    for (int size : {16, 24, 32}) own.addPixmap(OwnToolbarPicture(commandId, size));
    return own;
}
