// The program's dialogs on an X display of their own with a window manager (openbox), driven by
// the keyboard and the pointer through the X test extension and read back as the window
// manager and the screen show them: every kind of dialog is a transient dialog window that a
// minimise or maximise from the window manager does not take away (openbox offers both on any
// dialog, and minimising one minimises the whole program with it); the Hot Keys page's key
// box takes the letter typed and refuses a text that names no key; File > New's Save, pressed
// with no file name, says what is missing; File > Status shows the description of a
// database that may only be read in a field that looks so; and Find, Replace and the searches
// open with the text of the last search selected, so that a word typed takes its place. The parent test starts Xvfb and
// openbox and runs the display's tests (disabled when run alone) in a second run of this
// program on that display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWindowStateChangeEvent>
#include <cstring>
#include <functional>
#include <string>
#include <xcb/xcb.h>

#include "foundation/MIniFile.h"
#include "foundation/ui/MPropertySheet.h"
#include "platform/Services.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ANewDatabaseDialog.h"
#include "shell/ui/APrefPropSheet.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

// A namespace of its own: the test programs compile their files in batches.
namespace dialogs_on_x {

// What the window manager and the X server hold for a top-level window, on a connection of
// its own; and the requests a window manager's buttons (or a pager) send about it.
class WindowFacts {
public:
    explicit WindowFacts(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~WindowFacts() { xcb_disconnect(m_c); }
    WindowFacts(const WindowFacts&) = delete;
    WindowFacts& operator=(const WindowFacts&) = delete;

    // The first window type the window names (its own choice; the others are fallbacks).
    std::string Type(QWidget* w) {
        const std::string bytes = xtest::ReadProperty(m_c, Id(w), xtest::InternAtom(m_c, "_NET_WM_WINDOW_TYPE"), 1);
        if (bytes.size() < 4) return {};
        xcb_atom_t atom;
        std::memcpy(&atom, bytes.data(), 4);
        xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr);
        std::string text = name ? std::string(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)) : "";
        std::free(name);
        return text;
    }
    // The window it is transient for (0: none).
    uint32_t TransientFor(QWidget* w) {
        const std::string bytes = xtest::ReadProperty(m_c, Id(w), XCB_ATOM_WM_TRANSIENT_FOR, 1);
        uint32_t for_ = 0;
        if (bytes.size() >= 4) std::memcpy(&for_, bytes.data(), 4);
        return for_;
    }
    // WM_STATE as the window manager keeps it: 1 shown, 3 an icon, 0 not managed.
    uint32_t State(QWidget* w) {
        const xcb_atom_t wmState = xtest::InternAtom(m_c, "WM_STATE");
        const std::string bytes = xtest::ReadProperty(m_c, Id(w), wmState, 1);
        uint32_t state = 0;
        if (bytes.size() >= 4) std::memcpy(&state, bytes.data(), 4);
        return state;
    }
    // The minimise of the window's frame: the ICCCM request to become an icon.
    void Minimise(QWidget* w) {
        Send(w, xtest::InternAtom(m_c, "WM_CHANGE_STATE"), {3, 0, 0, 0, 0});
    }
    // The maximise of the window's frame, as a pager asks for it.
    void Maximise(QWidget* w) {
        Send(w, xtest::InternAtom(m_c, "_NET_WM_STATE"),
             {1, xtest::InternAtom(m_c, "_NET_WM_STATE_MAXIMIZED_VERT"),
              xtest::InternAtom(m_c, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0});
    }

private:
    static xcb_window_t Id(QWidget* w) { return static_cast<xcb_window_t>(w->winId()); }
    void Send(QWidget* w, xcb_atom_t type, std::initializer_list<uint32_t> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = Id(w);
        event.type = type;
        int i = 0;
        for (uint32_t d : data) event.data.data32[i++] = d;
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
};

// Counts the times a window became minimised.
class MinimisedCount : public QObject {
public:
    explicit MinimisedCount(QWidget* w) : m_window(w) { w->installEventFilter(this); }
    ~MinimisedCount() override {
        if (m_window) m_window->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized() &&
            !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
            ++count;
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

// Counts the key presses that reach a widget, so that a test reads what the widget made of
// the keys only once they have all arrived.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~KeyPresses() override {
        if (m_widget) m_widget->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::KeyPress) ++count;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

TEST(DialogsOnX, WindowButtonsHotKeyBoxNewAndStatusOnADesktop) {
    RunTestsOnADesktop("DialogsOnXDisplay.DISABLED_*", "1024x768x24");
}

class DialogsOnXDisplay : public ProgramOnXTest {
protected:
    DialogsOnXDisplay() : ProgramOnXTest("orlotvn-dialogs-onx") {}

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        MIniFile ini("ORLOTVN.INI");
        ini.WriteInt("ORLO Telvan", "Width", 900);
        ini.WriteInt("ORLO Telvan", "Height", 600);
        MakeClub();
    }

    // Starts the program on the database; its main window, active on the display.
    AMainFrame* Start(Run& run) {
        return StartOnClub(run, [](AMainFrame* frame) { return frame->ListPane() != nullptr; });
    }
    // Runs `open`, which brings up a modal dialog, and `script` on it once the window manager
    // has framed it and it is active.
    static void OnDialog(const std::function<int()>& open, const std::function<void(QWidget*)>& script) {
        bool ran = false;
        uitest::RunModal(open,
                         [&](QWidget* d) {
                             ran = true;
                             ASSERT_TRUE(WaitOnDisplay([&] { return d->isActiveWindow(); }, 20000)) << Title(d);
                             uitest::Pump(200);
                             script(d);
                         },
                         60000);
        EXPECT_TRUE(ran);
    }
    // Presses `key` once `window` is active and holds the display's keyboard: right after
    // another window went, the window manager may not have given it back yet, and a key sent
    // then is lost on a busy machine.
    static void KeyTo(xtest::Input& input, QWidget* window, const char* key) {
        EXPECT_TRUE(WaitOnDisplay([&] {
            return window->isActiveWindow() && input.HasKeyboard(static_cast<xcb_window_t>(window->winId()));
        }, 20000)) << Title(window) << " did not get the keyboard back";
        input.Key(key);
    }
    static std::string Title(QWidget* w) { return w->windowTitle().toStdString(); }
    static QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    static QWidget* Shown(const QString& title) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) return w;
        return nullptr;
    }
};

// Each kind of dialog is a dialog window, transient for the program. Its window manager's
// minimise (which takes the whole program with it) brings it back at once with the main window,
// and a maximise leaves it at its own size. The main window's own minimise still takes a
// dialog that stands beside it along.
TEST_F(DialogsOnXDisplay, DISABLED_ADialogStaysWithTheProgramWhateverTheWindowManagerOffers) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    APrintCommands printing;
    printing.InstallFrameCommands(frame);
    WindowFacts facts(Display());
    auto stays = [&](QWidget* d, bool takesKeyboard) {
        SCOPED_TRACE(Title(d));
        EXPECT_EQ(facts.Type(d), "_NET_WM_WINDOW_TYPE_DIALOG");
        EXPECT_NE(facts.TransientFor(d), 0u);
        MinimisedCount minimised(d);
        facts.Minimise(d);
        EXPECT_TRUE(WaitOnDisplay([&] { return minimised.count > 0; }, 20000)) << "the window manager did not minimise it";
        EXPECT_TRUE(WaitOnDisplay([&] {
            return !d->isMinimized() && facts.State(d) == 1 && !frame->isMinimized() && facts.State(frame) == 1;
        }, 20000)) << "the dialog or the main window stayed an icon";
        const QSize size = d->size();
        facts.Maximise(d);
        uitest::Pump(600);
        EXPECT_TRUE(WaitOnDisplay([&] { return !d->isMaximized() && d->size() == size; }, 20000))
            << "maximised to " << d->width() << "x" << d->height();
        if (takesKeyboard) {
            EXPECT_TRUE(WaitOnDisplay([&] { return d->isActiveWindow(); }, 20000)) << "the dialog lost the keyboard";
        }
    };
    const struct {
        const char* what;
        std::function<int()> open;
    } modal[] = {
        {"About", [&] { return frame->RunCommand(ID_APP_ABOUT) ? 1 : 0; }},
        {"Preferences", [&] { return frame->RunCommand(ID_FILE_PREFERENCES) ? 1 : 0; }},
        {"a message box", [&] { return ShowPrompt("The disk is full.", MB_OK | MB_ICONEXCLAMATION); }},
        {"File Open", [&] { return frame->RunCommand(ID_FILE_OPEN) ? 1 : 0; }},
        {"Print Setup", [&] { return frame->RunCommand(57606) ? 1 : 0; }},
    };
    for (const auto& c : modal) {
        SCOPED_TRACE(c.what);
        OnDialog(c.open, [&](QWidget* d) {
            stays(d, true);
            static_cast<QDialog*>(d)->reject();
        });
        ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }, 20000));
    }

    // The progress window of long work, beside the main window that it keeps disabled.
    TheProgressService().Start("Rebuilding", "Club.db", "", false);
    QWidget* progress = nullptr;
    ASSERT_TRUE(WaitOnDisplay([&] { return (progress = Shown(QStringLiteral("Rebuilding"))) && facts.State(progress) == 1; }, 20000));
    uitest::Pump(200);
    stays(progress, false);
    TheProgressService().Finish();
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }, 20000));

    // Find stands beside the main window: its own minimise brings it back; the main window's
    // minimise takes both away, and both come back with the main window.
    ASSERT_TRUE(frame->RunCommand(ID_LIST_FIND));
    QWidget* find = nullptr;
    ASSERT_TRUE(WaitOnDisplay([&] { return (find = Shown(QStringLiteral("Find"))) && find->isActiveWindow(); }, 20000));
    uitest::Pump(200);
    stays(find, true);
    ASSERT_TRUE(xtest::ActivateWindow(Display(), static_cast<uint32_t>(frame->winId())));
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }, 20000));
    facts.Minimise(frame);
    ASSERT_TRUE(WaitOnDisplay([&] { return facts.State(frame) == 3 && facts.State(find) == 3; }, 20000));
    uitest::Pump(1000);
    EXPECT_EQ(facts.State(frame), 3u) << "the main window came back by itself";
    EXPECT_EQ(facts.State(find), 3u) << "Find came back by itself";
    ASSERT_TRUE(xtest::ActivateWindow(Display(), static_cast<uint32_t>(frame->winId())));
    EXPECT_TRUE(WaitOnDisplay([&] { return facts.State(frame) == 1 && facts.State(find) == 1; }, 20000));
    find->close();
}

// Activate: Ctrl and Shift ticked, "f" typed in the key box and then "g": the box reads "f"
// and OK stores Ctrl+Shift+F. A key name shortened in the Dial box is refused with a word
// naming it, and the sheet stays open with that box in front.
TEST_F(DialogsOnXDisplay, DISABLED_TheHotKeyBoxTakesTheLetterTypedAndRefusesATextThatNamesNoKey) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    xtest::Input input(Display());
    auto hotKeysPage = [&](QWidget* d) {
        auto* sheet = qobject_cast<APrefPropSheet*>(d);
        EXPECT_NE(sheet, nullptr);
        QTabBar* bar = sheet->Tabs()->tabBar();
        input.Click(bar->mapToGlobal(bar->tabRect(2).center()));
        EXPECT_TRUE(WaitOnDisplay([&] { return sheet->Tabs()->currentIndex() == 2; }, 20000));
        uitest::Pump(300);
        return sheet->Page(2);
    };
    // A click into a key box; once the box has the keyboard of the display, keys go there.
    auto clickInto = [&](QWidget* sheet, QComboBox* key) {
        input.Click(Centre(key->lineEdit()));
        ASSERT_TRUE(WaitOnDisplay([&] {
            return key->lineEdit()->hasFocus() && input.HasKeyboard(static_cast<xcb_window_t>(sheet->winId()));
        }, 20000)) << "the key box did not get the keyboard";
        uitest::Pump(100);
    };
    QString shown;
    OnDialog([&] { return frame->RunCommand(ID_FILE_PREFERENCES) ? 1 : 0; }, [&](QWidget* d) {
        QWidget* page = hotKeysPage(d);
        for (int id : {IDC_HK_ACTIVATE_CTRL, IDC_HK_ACTIVATE_SHIFT}) {
            auto* box = uitest::ControlAs<QAbstractButton>(page, id);
            input.Click(Centre(box));
            EXPECT_TRUE(WaitOnDisplay([&] { return box->isChecked(); }, 20000)) << box->text().toStdString();
        }
        auto* key = uitest::ControlAs<QComboBox>(page, IDC_HK_ACTIVATE_KEY);
        ASSERT_NO_FATAL_FAILURE(clickInto(d, key));
        // The name shown ("None") erased letter by letter, then two letters typed.
        input.Key("End");
        for (int i = 0; i < 4; ++i) input.Key("BackSpace");
        EXPECT_TRUE(WaitOnDisplay([&] { return key->currentText().isEmpty(); }, 20000)) << key->currentText().toStdString();
        KeyPresses presses(key);  // the box passes its keys on to its line itself
        input.Type("fg");
        // Both letters have reached the box (whatever it made of them) before it is read.
        EXPECT_TRUE(WaitOnDisplay([&] { return presses.count >= 2; }, 20000)) << presses.count;
        uitest::Pump(50);
        shown = key->currentText();
        uitest::SaveScreen("hot_key_box_typed");
        input.Key("Return");
    });
    EXPECT_EQ(shown, "f");
    EXPECT_EQ(MIniFile("ORLOTVN.INI").GetInt("ORLO Telvan", "HKActivate", 0), 0x10030046);

    QString message;
    bool stayed = false, boxInFront = false;
    OnDialog([&] { return frame->RunCommand(ID_FILE_PREFERENCES) ? 1 : 0; }, [&](QWidget* d) {
        QWidget* page = hotKeysPage(d);
        auto* key = uitest::ControlAs<QComboBox>(page, IDC_HK_DIAL_KEY);
        ASSERT_NO_FATAL_FAILURE(clickInto(d, key));
        // "Page Down" chosen from the list with the arrows, its last letter erased. Each Down is
        // sent once the box has handled the one before, so that none goes past the entry.
        KeyPresses presses(key);
        for (int i = 0; i < key->count() && key->currentText() != "Page Down"; ++i) {
            const int handled = presses.count;
            input.Key("Down");
            ASSERT_TRUE(WaitOnDisplay([&] { return presses.count > handled; }, 20000)) << "the box never had the Down";
        }
        ASSERT_EQ(key->currentText(), "Page Down");
        input.Key("End");
        input.Key("BackSpace");
        ASSERT_TRUE(WaitOnDisplay([&] { return key->currentText() == "Page Dow"; }, 20000));
        OnDialog(
            [&] {
                input.Key("Return");
                WaitOnDisplay([&] { return !message.isEmpty(); }, 10000);
                return 0;
            },
            [&](QWidget* box) {
                auto* shownBox = qobject_cast<QMessageBox*>(box);
                ASSERT_NE(shownBox, nullptr) << box->metaObject()->className();
                message = shownBox->text();
                uitest::SaveScreen("hot_key_box_refused");
                input.Key("Return");
            });
        stayed = WaitOnDisplay([&] { return QApplication::activeModalWidget() == d && d->isActiveWindow(); }, 20000);
        boxInFront = WaitOnDisplay([&] { return key->hasFocus(); }, 20000);
        KeyTo(input, d, "Escape");
    });
    EXPECT_EQ(message, "\"Page Dow\" is not a key for the dial hot key.  Choose a key from the list, or type one "
                       "letter or digit.");
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(boxInFront);
    // The Dial key the first OK stored, Ctrl+Alt+D, is kept.
    EXPECT_EQ(MIniFile("ORLOTVN.INI").GetInt("ORLO Telvan", "HKDial", 0), 0x10050044) << "the refused text was stored";
}

// File > New with no file name: Save can be pressed, and pressing it (or Enter in the
// description) says "Please enter a File Name." and leaves the dialog open with the keyboard
// in the file name.
TEST_F(DialogsOnXDisplay, DISABLED_FileNewSaysAFileNameIsMissingWhenSaveIsPressed) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    xtest::Input input(Display());
    std::vector<QString> messages;
    bool offered = false, stayed = false, keyboardToName = false;
    OnDialog([&] { return frame->RunCommand(ID_FILE_NEW) ? 1 : 0; }, [&](QWidget* d) {
        auto* dialog = qobject_cast<ANewDatabaseDialog*>(d);
        ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
        QPushButton* save = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        offered = save->isEnabled();
        for (int press = 0; press < 2; ++press) {
            OnDialog(
                [&] {
                    if (press == 0) input.Click(Centre(save));
                    else KeyTo(input, d, "Return");  // the keyboard is in the description
                    WaitOnDisplay([&] { return messages.size() > static_cast<size_t>(press); }, 10000);
                    return 0;
                },
                [&](QWidget* box) {
                    auto* shownBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(shownBox, nullptr) << box->metaObject()->className();
                    messages.push_back(shownBox->text());
                    if (press == 0) uitest::SaveScreen("file_new_without_a_name");
                    input.Key("Return");
                });
            if (press == 0) {
                keyboardToName = WaitOnDisplay([&] { return d->isActiveWindow() && dialog->FileNameEdit()->hasFocus(); }, 20000);
                input.Click(Centre(dialog->DescriptionEdit()));
                WaitOnDisplay([&] { return dialog->DescriptionEdit()->hasFocus(); }, 20000);
            }
        }
        stayed = WaitOnDisplay([&] { return QApplication::activeModalWidget() == d; }, 20000);
        KeyTo(input, d, "Escape");
    });
    EXPECT_TRUE(offered);
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Please enter a File Name."),
                                              QStringLiteral("Please enter a File Name.")}));
    EXPECT_TRUE(keyboardToName);
    EXPECT_TRUE(stayed);
}

// Find, Replace and the searches of telephone numbers and user fields open with the text kept
// from the last search selected in their first edit: what the person types takes its place
// ("berlin", not "fürberlin"). Find, asked for again while it is open, selects it again.
TEST_F(DialogsOnXDisplay, DISABLED_SearchDialogsOpenWithTheLastTextSelected) {
    MIniFile ini("ORLOTVN.INI");
    ini.WriteString("Find Dialog", "FindText", "für");
    ini.WriteString("Replace Dialog", "ReplaceFind", "für");
    ini.WriteString("Find Phone Dialog", "Text", "555");
    ini.WriteString("Search User Field Dialog", "Text", "golf");
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    xtest::Input input(Display());
    // Types `text` once the edit of the window holds the display's keyboard; what the edit reads
    // once every key has reached it.
    auto typeInto = [&](QWidget* window, int id, const std::string& text) -> std::string {
        auto* edit = uitest::ControlAs<QLineEdit>(window, id);
        if (!edit) {
            ADD_FAILURE() << Title(window) << " has no edit " << id;
            return {};
        }
        EXPECT_TRUE(WaitOnDisplay([&] {
            return window->isActiveWindow() && edit->hasFocus() &&
                   input.HasKeyboard(static_cast<xcb_window_t>(window->winId()));
        }, 20000)) << Title(window) << " did not get the keyboard";
        KeyPresses presses(edit);
        input.Type(text);
        EXPECT_TRUE(WaitOnDisplay([&] { return presses.count >= static_cast<int>(text.size()); }, 20000)) << presses.count;
        return edit->text().toStdString();
    };
    const struct {
        int command;
        const char* title;
        int edit;
    } modeless[] = {{ID_LIST_FIND, "Find", IDC_FIND_TEXT},
                    {ID_LIST_SEARCH_PHONES, "Search Phone Numbers", IDC_SPHONE_TEXT},
                    {ID_LIST_SEARCH_USER_FIELDS, "Search User Fields", IDC_SFIELD_TEXT}};
    for (const auto& c : modeless) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(frame->RunCommand(c.command));
        QWidget* dialog = nullptr;
        ASSERT_TRUE(WaitOnDisplay([&] { return (dialog = Shown(QString::fromUtf8(c.title))) != nullptr; }, 20000));
        EXPECT_EQ(typeInto(dialog, c.edit, "berlin"), "berlin");
        // Asked for again from the main window while it is open.
        ASSERT_TRUE(xtest::ActivateWindow(Display(), static_cast<uint32_t>(frame->winId())));
        ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }, 20000));
        ASSERT_TRUE(frame->RunCommand(c.command));
        EXPECT_EQ(typeInto(dialog, c.edit, "bonn"), "bonn");
        dialog->close();
        ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }, 20000));
    }
    std::string typed;
    OnDialog([&] { return frame->RunCommand(ID_LIST_REPLACE) ? 1 : 0; }, [&](QWidget* d) {
        typed = typeInto(d, IDC_REPL_FIND, "berlin");
        KeyTo(input, d, "Escape");
    });
    EXPECT_EQ(typed, "berlin");
}

// File > Status of a database that may only be read (the "ReadOnly" setting): its description
// is shown on the dialog's face, not on the white of a field that takes typing, and a letter
// typed there changes nothing.
TEST_F(DialogsOnXDisplay, DISABLED_TheStatusOfADatabaseThatMayOnlyBeReadShowsItsDescriptionSo) {
    MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "ReadOnly", true);
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    xtest::Input input(Display());
    QRgb field = 0, face = 0, white = 0;
    QString typed;
    bool seen = false;
    OnDialog(
        [&] {
            input.Key("alt+f");
            WaitOnDisplay([&] { return QApplication::activePopupWidget() != nullptr; }, 20000);
            input.Key("s");
            WaitOnDisplay([&] { return seen; }, 20000);
            return 0;
        },
        [&](QWidget* d) {
            auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_STATUS_DESCRIPTION);
            ASSERT_NE(edit, nullptr);
            const QImage screen = uitest::Screen();
            // Inside the field right of its text, and the dialog's face beside the field.
            field = screen.pixel(edit->mapToGlobal(QPoint(edit->width() - 8, edit->height() / 2)));
            face = screen.pixel(d->mapToGlobal(QPoint(4, edit->geometry().center().y())));
            white = d->palette().color(QPalette::Base).rgb();
            uitest::SaveScreen("status_read_only");
            input.Click(Centre(edit));
            EXPECT_TRUE(WaitOnDisplay([&] { return edit->hasFocus(); }, 20000));
            KeyPresses presses(edit);
            input.Key("End");
            input.Type("x");
            EXPECT_TRUE(WaitOnDisplay([&] { return presses.count >= 2; }, 20000)) << presses.count;
            uitest::Pump(50);
            typed = edit->text();
            seen = true;
            input.Key("Escape");
        });
    EXPECT_EQ(field, face);
    EXPECT_NE(field, white);
    EXPECT_EQ(typed, "Club");
}

}  // namespace dialogs_on_x
