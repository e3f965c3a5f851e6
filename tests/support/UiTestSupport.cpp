#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>

namespace uitest {

QWidget* Control(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    auto hasId = [id](const QWidget* w) {
        QVariant v = w->property("orlotvnControlId");
        return v.isValid() && v.toInt() == id;
    };
    // The dialog's own controls first, then those inside its frames (a sheet's buttons).
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && hasId(w)) return w;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (!w->isWindow() && hasId(w)) return w;
    return nullptr;
}

void Click(QWidget* control) {
    if (!control) {
        ADD_FAILURE() << "click on a missing control";
        return;
    }
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void Click(const QWidget* dialog, int id) {
    QWidget* c = Control(dialog, id);
    if (!c) ADD_FAILURE() << "no control " << id;
    Click(c);
}

void Type(QWidget* widget, const QString& text) {
    if (!widget) {
        ADD_FAILURE() << "typing into a missing control";
        return;
    }
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    if (!widget) {
        ADD_FAILURE() << "key for a missing control";
        return;
    }
    QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
}

void Retype(QWidget* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
}

void ChooseWithArrows(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    box->setFocus();
    while (box->currentIndex() < at) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > at) QTest::keyClick(box, Qt::Key_Up);
}

void Pump(int milliseconds) {
    if (milliseconds <= 0) {
        QApplication::processEvents();
        return;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
}

QWidget* ActiveModal() { return QApplication::activeModalWidget(); }

int RunModal(const std::function<int()>& open, const std::function<void(QWidget*)>& script, int timeoutMs) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    bool ran = false;
    bool timedOut = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (ran || !modal || modal == before) return;
        ran = true;
        poll.stop();
        script(modal);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal == before) break;
            timedOut = true;
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->done(QDialog::Rejected);
            else
                modal->close();
            QApplication::processEvents();
        }
    });
    poll.start();
    watchdog.start(timeoutMs);
    int result = open();
    poll.stop();
    watchdog.stop();
    EXPECT_TRUE(ran) << "the modal dialog never came up";
    EXPECT_FALSE(timedOut) << "the modal dialog was still open after " << timeoutMs << " ms";
    return result;
}

std::filesystem::path ScreenshotFolder() {
    const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
    std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::filesystem::path SaveScreenshot(QWidget* widget, const std::string& name) {
    std::filesystem::path file = ScreenshotFolder() / (name + ".png");
    if (!widget) {
        ADD_FAILURE() << "screenshot of a missing widget";
        return file;
    }
    QApplication::processEvents();
    QPixmap picture = widget->grab();
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
    return file;
}

QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

void SaveScreen(const std::string& name) {
    const std::filesystem::path file = ScreenshotFolder() / (name + ".png");
    EXPECT_TRUE(Screen().save(QString::fromStdString(file.string()), "PNG")) << file;
}

bool AnotherProgramWrites(const QString& script, const std::string& file) {
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WIN", QString::fromStdString(file));
    shell.setProcessEnvironment(env);
    shell.start("sh", {"-c", script});
    return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

}  // namespace uitest
