#include "shell/ui/AAboutDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimerEvent>

#include "foundation/ui/MWindowUtil.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {


}  // namespace

AAboutDialog::AAboutDialog(QWidget* parent, int nameId, int versionId, int thirdId)
    : MDialog(IDD_ABOUT, parent, 0, 1), m_nameId(nameId), m_versionId(versionId), m_thirdId(thirdId) {}

bool AAboutDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    setWindowTitle(ResourceText(IDS_ABOUT_PREFIX) + ResourceText(m_nameId));
    if (QWidget* icon = GetItem(IDC_ABOUT_ICON)) {
        // The program's icon enlarged in a framed, shadowed box.
        auto* label = new QLabel(this);
        int size = style()->pixelMetric(QStyle::PM_LargeIconSize) * 2 + 8;
        QPixmap box(size, size);
        box.fill(palette().color(QPalette::Window));
        QPainter p(&box);
        p.fillRect(4, size - 4, size - 4, 4, Qt::darkGray);
        p.fillRect(size - 4, 4, 4, size - 4, Qt::darkGray);
        p.fillRect(0, 0, size - 4, size - 4, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(0, 0, size - 5, size - 5);
        QIcon appIcon = QApplication::windowIcon();
        if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_DirHomeIcon);
        p.drawPixmap(4, 4, appIcon.pixmap(size - 16, size - 16));
        p.end();
        label->setPixmap(box);
        label->setGeometry(icon->x(), icon->y(), size, size);
        icon->hide();
    }
    if (auto* name = Item<QLabel>(IDC_ABOUT_NAME)) name->setText(ResourceText(m_nameId));
    if (auto* version = Item<QLabel>(IDC_ABOUT_VERSION)) version->setText(ResourceText(m_versionId));
    if (auto* third = Item<QLabel>(IDC_ABOUT_THIRD); third && m_thirdId) third->setText(ResourceText(m_thirdId));
    if (auto* picture = Item<QLabel>(IDC_ABOUT_PICTURE)) {
        QPixmap title = ASplashDialog::TitlePicture(QString(), QString());
        picture->setPixmap(title.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    if (auto* notice = Item<QLabel>(IDC_ABOUT_NOTICE)) {
        notice->setWordWrap(true);
        QFont small = notice->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        notice->setFont(small);
        notice->setText(ResourceText(IDS_ABOUT_NOTICE_1) + ResourceText(IDS_ABOUT_NOTICE_2));
    }
    SetHelp(0, 0, 3);
    return true;
}

void ShowAboutBox(QWidget* parent, int nameId, int versionId, int thirdId) {
    AAboutDialog dialog(parent, nameId, versionId, thirdId);
    dialog.DoModal();
}

// ---- splash --------------------------------------------------------------------------------

ASplashDialog::ASplashDialog(int firstTextId, int secondTextId)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_picture = TitlePicture(ResourceText(firstTextId), ResourceText(secondTextId));
    setFixedSize(m_picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        move(r.center() - rect().center());
    }
    m_timer = startTimer(kHideAfterMs);
}

QPixmap ASplashDialog::TitlePicture(const QString& firstText, const QString& secondText) {
    QPixmap picture(480, 240);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    sky.setColorAt(1, QColor(0x9d, 0xc3, 0xe6));
    p.fillRect(picture.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // A telephone-book card.
    p.setBrush(QColor(250, 248, 240));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawRoundedRect(28, 50, 150, 150, 10, 10);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int y = 80; y < 190; y += 18) p.drawLine(44, y, 162, y);
    p.setPen(Qt::white);
    // The name is drawn whole: the font shrinks until it fits its place, whatever font the
    // system substitutes.
    const QRect place(196, 40, 270, 60);
    const QString name = QStringLiteral("ORLO Telvan");
    QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    while (title.pointSize() > 8 && QFontMetrics(title, &picture).horizontalAdvance(name) > place.width() - 8)
        title.setPointSize(title.pointSize() - 1);
    p.setFont(title);
    p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter, name);
    p.setPen(Qt::black);
    if (!firstText.isEmpty()) {
        QFont bold(QStringLiteral("DejaVu Sans"), 13, QFont::Bold);
        p.setFont(bold);
        p.drawText(QRect(196, 120, 270, 50), Qt::TextWordWrap, firstText);
    }
    if (!secondText.isEmpty()) {
        QFont normal(QStringLiteral("DejaVu Sans"), 9);
        p.setFont(normal);
        p.drawText(QRect(196, 175, 270, 40), Qt::TextWordWrap, secondText);
    }
    return picture;
}

void ASplashDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void ASplashDialog::HideSelf() {
    hide();
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void ASplashDialog::timerEvent(QTimerEvent*) { HideSelf(); }
void ASplashDialog::keyReleaseEvent(QKeyEvent*) { HideSelf(); }
void ASplashDialog::mouseReleaseEvent(QMouseEvent*) { HideSelf(); }
