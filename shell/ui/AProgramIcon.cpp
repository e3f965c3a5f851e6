/*
 * Paints the program's icon in code and returns it as one QIcon holding seven pixmaps, each drawn
 * at its own size rather than shrunk from a larger one.
 */
#include "shell/ui/AProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The drawing of data/orlotvn.svg (a 64 by 64 grid), scaled to `size` pixels.
QPixmap PaintIcon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap starts with undefined content; without this the corners outside the rounded
    // square could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At 16 pixels the factor is 0.25, so the card's 2-unit outline becomes half a pixel wide.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x79));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 8, 8);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    p.setBrush(QColor(0xfa, 0xf8, 0xf0));
    p.drawRoundedRect(QRectF(10, 10, 36, 44), 3, 3);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.5));
    for (int y : {20, 27, 34, 41}) p.drawLine(QLineF(15, y, 41, y));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    p.setBrush(QColor(0x9d, 0xc3, 0xe6));
    for (int y : {12, 24, 36}) p.drawRoundedRect(QRectF(48, y, 8, 8), 1, 1);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128, 256}) icon.addPixmap(PaintIcon(size));
    return icon;
}
