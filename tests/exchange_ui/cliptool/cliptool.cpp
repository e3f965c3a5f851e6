// A second program on the test's X display, standing for the other programs a user pastes
// into:
//   orlotvn-cliptool read     prints the clipboard's text as another program receives it;
//   orlotvn-cliptool target [X Y]
//                             shows a text window (at X, Y when given) that takes the focus
//                             and prints "ready"; once something is pasted into it (Ctrl+V),
//                             it prints the text it holds after "text:" and ends.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "read") == 0) {
        const QByteArray text = QApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "target") == 0) {
        QPlainTextEdit edit;
        edit.setWindowTitle(QStringLiteral("Paste target"));
        edit.resize(300, 200);
        if (argc > 3) edit.move(std::atoi(argv[2]), std::atoi(argv[3]));
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        QTimer ready;
        QObject::connect(&ready, &QTimer::timeout, &edit, [&] {
            if (!edit.isActiveWindow() || !edit.hasFocus()) {
                edit.activateWindow();
                return;
            }
            ready.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        });
        ready.start(20);
        QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, [&] {
            // The whole paste arrives in one change; a little later the text is complete.
            QTimer::singleShot(100, &edit, [&] {
                const QByteArray text = edit.toPlainText().toUtf8();
                std::printf("text:%s", text.constData());
                std::fflush(stdout);
                app.quit();
            });
        });
        return app.exec();
    }
    std::fprintf(stderr, "usage: orlotvn-cliptool read|target [X Y]\n");
    return 2;
}
