#include "tests/exchange_ui/x11/X11Display.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>

#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace x11test {

namespace {

QString Tool() { return QString::fromStdString((testsupport::BinDir() / "orlotvn-cliptool").string()); }

void Prepare(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(theDisplay));
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
}

}  // namespace

QString ReadClipboard() {
    QProcess process;
    Prepare(process);
    process.start(Tool(), {"read"});
    // This program owns the clipboard: it must answer the reader while it waits.
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) uitest::Pump(10);
    return QString::fromUtf8(process.readAllStandardOutput());
}

PasteTarget::PasteTarget(const QString& instanceName, const QPoint& at) {
    Prepare(m_process);
    if (!instanceName.isEmpty()) {
        // Qt names a window's instance so.
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert("RESOURCE_NAME", instanceName);
        m_process.setProcessEnvironment(env);
    }
    QStringList arguments = {"target"};
    if (at.x() >= 0 && at.y() >= 0) arguments << QString::number(at.x()) << QString::number(at.y());
    m_process.start(Tool(), arguments);
    QElapsedTimer timer;
    timer.start();
    while (!m_out.contains("ready\n") && timer.elapsed() < 10000 && m_process.state() != QProcess::NotRunning) {
        uitest::Pump(10);
        m_out += m_process.readAllStandardOutput();
    }
    m_ready = m_out.contains("ready\n");
}

PasteTarget::~PasteTarget() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString PasteTarget::Text(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!m_out.contains("text:") && timer.elapsed() < timeoutMs) {
        uitest::Pump(10);
        m_out += m_process.readAllStandardOutput();
    }
    // Whatever follows arrives with the program's end.
    while (m_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        uitest::Pump(10);
        m_out += m_process.readAllStandardOutput();
    }
    m_out += m_process.readAllStandardOutput();
    const int at = m_out.indexOf("text:");
    return at < 0 ? QString() : QString::fromUtf8(m_out.mid(at + 5));
}

namespace {

// Ctrl+D, pressed on the display's keyboard once `window` has the focus (there is no window
// manager to give it back to the terminal after another program's window went).
void PressControlD(uint32_t window) {
    xcb_connection_t* c = xcb_connect(theDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool focused = focus && focus->focus == window;
    std::free(focus);
    if (!focused) {
        xcb_disconnect(c);
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    auto code = [&](xcb_keysym_t sym) -> uint8_t {
        if (!reply || !reply->keysyms_per_keycode) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply); ++i)
            if (syms[i] == sym) return static_cast<uint8_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
        return 0;
    };
    const uint8_t control = code(0xFFE3), d = code(0x64);
    std::free(reply);
    if (control && d) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_PRESS, d, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, d, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
}

// The shown window on the display whose WM_CLASS instance is `instance` (the test's display
// holds only the windows of this test); 0 when there is none.
uint32_t ShownWindowOf(xcb_connection_t* c, const std::string& instance) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return 0;
    uint32_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (property && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            const std::string value(static_cast<const char*>(xcb_get_property_value(property)),
                                    static_cast<size_t>(xcb_get_property_value_length(property)));
            if (value.compare(0, instance.size() + 1, instance + '\0') == 0) found = children[i];
        }
        std::free(property);
        std::free(attributes);
    }
    std::free(tree);
    return found;
}

}  // namespace

TerminalTarget::TerminalTarget(const std::string& program) {
    char pattern[] = "/tmp/orlotvn-terminal-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_dir = pattern;
    Prepare(m_process);
    {
        // No accessibility bus of the desktop's for a terminal that lives for one test, and a
        // home folder of its own: a desktop terminal runs its command through the user's login
        // shell, whose start-up files (and the terminal's own settings, its paste key among
        // them) are the user's, not the test's; on a busy machine they alone took longer than
        // the whole start may.
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("HOME", QString::fromStdString(m_dir));
        m_process.setProcessEnvironment(env);
    }
    // od's output goes unbuffered to a file: each line of sixteen characters shows as soon as
    // they came in.
    const QString script = QStringLiteral("exec stdbuf -o0 od -c > %1/od").arg(QString::fromStdString(m_dir));
    if (program == "lxterminal") {
        m_process.start("lxterminal", {"--no-remote", "--geometry=60x8", "-e", "sh -c '" + script + "'"});
    } else {
        m_process.start(QString::fromStdString(program), {"-geometry", "60x8+0+0", "-e", "sh", "-c", script});
    }
    xcb_connection_t* c = xcb_connect(theDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    // There is no window manager on the display: the window takes the focus as a manager
    // would give it, once it is shown and od runs in it. The limit only catches a terminal that
    // never comes (a desktop terminal takes seconds on a busy machine).
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 90000 && m_process.state() != QProcess::NotRunning) {
        uitest::Pump(10);
        const uint32_t window = ShownWindowOf(c, program);
        if (!window || !std::filesystem::exists(m_dir + "/od")) continue;
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const bool focused = focus && focus->focus == window;
        std::free(focus);
        if (focused) {
            m_window = window;
            break;
        }
    }
    xcb_disconnect(c);
}

TerminalTarget::~TerminalTarget() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
}

std::string TerminalTarget::Dump(int timeoutMs) {
    const std::string out = m_dir + "/od";
    QElapsedTimer timer;
    timer.start();
    while (testsupport::ReadFile(out).empty() && timer.elapsed() < timeoutMs) uitest::Pump(10);
    // A Ctrl+D on an empty line ends the input. Three of them end it after a line left open
    // too, or after a control character that quotes the next one.
    for (int i = 0; i < 3 && m_process.state() != QProcess::NotRunning; ++i) {
        PressControlD(m_window);
        QElapsedTimer pause;
        pause.start();
        while (m_process.state() != QProcess::NotRunning && pause.elapsed() < 300) uitest::Pump(10);
    }
    while (m_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs + 5000) uitest::Pump(10);
    return testsupport::ReadFile(out);
}

}  // namespace x11test
