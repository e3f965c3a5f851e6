#pragma once
// The About box and the splash screen.
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>

#include "foundation/ui/MDialog.h"

class AAboutDialog : public MDialog {
    Q_OBJECT
public:
    AAboutDialog(QWidget* parent, int nameId, int versionId, int thirdId);
    bool OnInitDialog() override;

private:
    int m_nameId, m_versionId, m_thirdId;
};

void ShowAboutBox(QWidget* parent, int nameId, int versionId, int thirdId);

// The program's title picture with the version line and a second line drawn over it. It hides
// itself after 6000 ms or when a key or mouse button is released over it; the application
// destroys it.
class ASplashDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 6000;
    ASplashDialog(int firstTextId, int secondTextId);
    // The title picture, drawn here since the program ships no bitmaps.
    static QPixmap TitlePicture(const QString& firstText, const QString& secondText);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void HideSelf();
    QPixmap m_picture;
    int m_timer = 0;
};
