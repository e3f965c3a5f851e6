#include "shell/ui/AMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <set>
#include <utility>

#include "database/AUserRights.h"
#include "foundation/MHotKey.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MButtons.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MIntlWatcher.h"
#include "shell/ASimpleMapi.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/WholeFile.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ACommandHints.h"
#include "shell/AMainToolbarTable.h"
#include "foundation/ui/MToolBar.h"
#include "foundation/ui/MWindowUtil.h"
#include "shell/ui/AWmCloseDuringRun.h"
#include "shell/AFrameRules.h"
#include "shell/ui/AAboutDialog.h"
#include "shell/ui/APrefPropSheet.h"
#include "shell/ui/AProgramIcon.h"
#include "shell/ui/AStatusBar.h"
#include "shell/ui/AToolbarPictures.h"
#include "shell/ui/AToolbarsDialog.h"
#include "foundation/ui/MResourceText.h"

namespace {

const char* Product() { return FindResourceString(IDS_PRODUCT_NAME); }

// The List window's width side by side when none is stored and the pane names none of its own,
// in dialog base units: room for a last and first name (15, a width for the narrow fonts of old
// desktops, cut most names short). The List window asks for room in its rows' own font.
constexpr int kListPaneUnits = 28;


bool Setting(int keyId, bool defaultValue) { return MProfileBool(&theIniFile, IDS_PRODUCT_NAME, keyId, defaultValue).Get(); }
void SetSetting(int keyId, bool defaultValue, bool value) {
    MProfileBool(&theIniFile, IDS_PRODUCT_NAME, keyId, defaultValue).Set(value);
}

// The alphabet bar's pictures of its first and last buttons.
constexpr int kAlphabetFirstIcon = 221;
constexpr int kAlphabetLastIcon = 223;

QIcon Monochrome(const QIcon& icon, int size) {
    QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

// The place of the two panes: it has no layout of its own, the frame places the panes and the
// divider in it whenever its size changes.
class APaneArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (resized) resized();
    }
};

// The control id of the divider.
constexpr int kDividerId = 1249;

// Opens a settings file in the program the desktop opens such files with. What stands there
// in place of a file (a fifo, a device, a link to one) is no file to edit: that is said instead.
void OpenSettingsFile(const std::string& path) {
    MReadFile file;
    if (file.Open(path) == MReadResult::kUnreadable) {
        ShowPrompt(FindResourceString(IDS_CANNOT_OPEN_FILE), MB_OK | MB_ICONEXCLAMATION, path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Menu texts carry their accelerator after a tab; the real shortcut is set where it is a key.
struct MenuItem {
    int id;  // 0: separator
    const char* text;
    const char* shortcut;
};

}  // namespace

bool AMainFrame::IsCommandBuilt(int id) {
    static const std::set<int> built = {
        ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_DELETE, ID_FILE_REBUILD_INDEXES, ID_APP_EXIT, ID_OPEN_INI_FILE, ID_OPEN_WIN_INI, ID_FILE_PREFERENCES, ID_VIEW_TOOLBARS,
        ID_VIEW_ALPHABET_BAR, ID_VIEW_STATUS_BAR, ID_WINDOW_SPLIT, ID_WINDOW_TILE_VERTICAL,
        ID_WINDOW_TILE_HORIZONTAL, ID_APP_ABOUT, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
        ID_EDIT_CLEAR, ID_EDIT_SELECT_ALL, ID_HELP_CONTENTS, ID_HELP_SEARCH, ID_HELP_USING, ID_HELP_TOUR,
        ID_HELP_TIPS, ID_HELP_TROUBLE_SHOOTING, ID_HELP_OFFICE, ID_HELP_SUPPORT, ID_HELP_PRODUCTS,
        ID_SECURITY_STATUS,
    };
    return built.count(id) != 0;
}

AMainFrame::AMainFrame() : m_wmClose(std::make_unique<AWmCloseDuringRun>(this, [this] { PostClose(); })) {
    setWindowTitle(ResourceText(IDS_PRODUCT_NAME));
    if (qApp) qApp->installNativeEventFilter(m_wmClose.get());
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && !qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(now)) m_focusBeforeMenu = now;
        // The pane the keyboard went into is the active window until another one is.
        for (QWidget* host : {m_listHost.data(), m_recordHost.data()})
            if (now && host && host->isAncestorOf(now)) m_activeHost = host;
    });
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barHost = new QWidget(central);
    auto* barLayout = new QVBoxLayout(m_barHost);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    layout->addWidget(m_barHost);

    m_client = new QStackedWidget(central);
    m_emptyClient = new QWidget(m_client);
    m_emptyClient->setAutoFillBackground(true);
    QPalette grey = m_emptyClient->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    m_emptyClient->setPalette(grey);
    auto* panes = new APaneArea(m_client);
    panes->resized = [this] { PlacePanes(); };
    m_panes = panes;
    m_client->addWidget(m_emptyClient);
    m_client->addWidget(m_panes);
    layout->addWidget(m_client, 1);

    m_statusHost = new QWidget(central);
    auto* statusLayout = new QVBoxLayout(m_statusHost);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_statusHost);
    setCentralWidget(central);

    BuildMenus();
    SetUpHotKeyTimers();
    if (Setting(IDS_KEY_SHOW_TOOLBAR, true)) CreateMainToolbar();
    if (Setting(IDS_KEY_SHOW_ALPHABET, true)) CreateAlphabetBar();
    if (Setting(IDS_KEY_SHOW_DIL, true)) {
        m_status = CreateStatusBar(m_statusHost);
        statusLayout->addWidget(m_status);
    }
    PlaceBars();
    // The alphabet bar's letters are those of the country of the settings in force.
    FollowIntlChanges(this, [this] { FollowAlphabetCountry(); });

    // Size and place from the settings.
    MDialogUnits units = MDialogUnits::ForWidget(this);
    int width = MProfileInt(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_WIDTH, 78 * units.baseX * 2).Get();
    int height = MProfileInt(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_HEIGHT, 25 * units.baseY * 2).Get();
    MScreenMetrics screen;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        screen.width = s->geometry().width();
        screen.height = s->geometry().height();
        // Never larger than the screen's free room with the window's title bar and frame: on a
        // small screen the information line and the Record window's right side would be off it.
        const QRect room = s->availableGeometry();
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        width = std::min(width, room.width() - 2 * border);
        height = std::min(height, room.height() - style()->pixelMetric(QStyle::PM_TitleBarHeight) - 2 * border);
    }
    resize(std::max(width, 320), std::max(height, 240));
    MProfileWindowPos pos(&theIniFile, IDS_PRODUCT_NAME);
    int left = pos.GetLeft(screen);
    int top = pos.GetTop(screen);
    move(left == MProfileWindowPos::kNotSet ? 1 : left, top == MProfileWindowPos::kNotSet ? 1 : top);

    EnableControls(false);
    qApp->installEventFilter(this);
    auto* updater = new QTimer(this);
    connect(updater, &QTimer::timeout, this, [this] { UpdateCommands(); });
    updater->start(250);
    UpdateCommands();
}

AMainFrame::~AMainFrame() {
    m_destroying = true;
    disconnect(m_focusWatch);
    // A close put off for a running command will not come back to this window.
    ForgetProgramEnd();
    TheHotKeyManager().RemoveWindowHotKeys(this);
    if (qApp) qApp->removeEventFilter(this);
    if (qApp) qApp->removeNativeEventFilter(m_wmClose.get());
}

// ---- menus --------------------------------------------------------------------------------

QAction* AMainFrame::MakeAction(int id, const QString& text, const QKeySequence& shortcut) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    auto* action = new QAction(text, this);
    action->setData(id);
    // The command of the item, for whoever looks a command up in the menus (the tool hints).
    SetActionId(action, id);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    connect(action, &QAction::hovered, this, [this, id] { ShowCommandHint(id); });
    addAction(action);
    m_actions[id] = action;
    return action;
}

void AMainFrame::BuildMenus() {
    struct Menu {
        const char* title;
        std::vector<MenuItem> items;
    };
    const std::vector<Menu> menus = {
        // Each menu's letters are its own: a letter two items share only moves between them.
        {"&File",
         {{1221, "&New...", "Ctrl+N"}, {1209, "&Open...", "Ctrl+O"}, {1235, "&Close\tCtrl+W", nullptr},
          {1208, "Save &As...", nullptr}, {0, nullptr, nullptr}, {1239, "&Delete...", nullptr}, {1290, "Rebuild Indexes...", "Ctrl+R"}, {1319, "Ad&minister...", nullptr},
          {1270, "&Status...", nullptr}, {0, nullptr, nullptr}, {1228, "P&references...", nullptr},
          {0, nullptr, nullptr}, {1226, "&Import...", nullptr},
          {1227, "&Export...", nullptr}, {1297, "Bac&kup...", nullptr}, {1296, "Res&tore...", nullptr},
          {0, nullptr, nullptr}, {1224, "&Print...", "Ctrl+P"}, {1225, "Print &Labels...", nullptr},
          {1237, "Print En&velopes...", nullptr}, {1308, "Print Previe&w", nullptr},
          {57606, "Print Set&up...", nullptr}, {0, nullptr, nullptr}, {1220, "E&xit ORLO Telvan", nullptr}}},
        {"&Edit",
         {{1210, "Undo", "Ctrl+Z"}, {0, nullptr, nullptr}, {1211, "Cu&t", "Ctrl+X"}, {1212, "&Copy", "Ctrl+C"},
          {1213, "Copy &Address(es)", nullptr}, {1214, "&Paste", "Ctrl+V"}, {1215, "Cl&ear", nullptr},
          {0, nullptr, nullptr}, {1276, "&Select All", "Ctrl+A"}, {0, nullptr, nullptr},
          {1291, "&Hotkey && Clipboard Layouts...", nullptr}, {1256, "Opt&ions...", nullptr}}},
        {"&View",
         {{1313, "by &Recent Category(s)", nullptr}, {1316, "by &All Category(s)", nullptr},
          {1314, "by &Last Name", nullptr}, {1315, "by &Company", nullptr}, {1234, "by &Pending Calls", nullptr},
          {1250, "&View...", nullptr}, {0, nullptr, nullptr}, {1203, "&Toolbars...", nullptr},
          {1238, "Alpha&bet Bar", nullptr}, {1204, "&Status Bar", nullptr}}},
        {"&List",
         {{1206, "&Find...", nullptr}, {1207, "R&eplace...", nullptr}, {1320, "Search &Telephone Numbers...", nullptr},
          {1322, "Search &User Fields...", nullptr}, {1271, "&Locate...", "Ctrl+L"}, {0, nullptr, nullptr},
          {1218, "Select &All", nullptr}, {1219, "De&select All", nullptr}, {1245, "Select Ran&ge...", nullptr},
          {1251, "&Delete Selections...", nullptr}, {1310, "Ass&ign Categories...", nullptr},
          {0, nullptr, nullptr}, {1280, "Copy &Record(s)", nullptr}, {1281, "&Paste Record(s)", nullptr},
          {0, nullptr, nullptr}, {1248, "F&ont...", nullptr}}},
        {"&Record",
         {{1229, "&New Record", nullptr}, {1230, "&Save\tEnter", nullptr}, {1231, "&Cancel\tEsc", nullptr},
          {1232, "&Delete...", nullptr}, {1272, "D&uplicate", nullptr}, {1253, "&Print record", nullptr},
          {0, nullptr, nullptr}, {1243, "Ne&xt Record\t>", nullptr}, {1246, "Next Letter\t>>", nullptr},
          {1244, "Pre&vious Record\t<", nullptr}, {1247, "Previous Letter\t<<", nullptr}, {0, nullptr, nullptr},
          {1257, "&1 Main Address", nullptr}, {1262, "&2 Phone Numbers", nullptr}, {1293, "&3 Fields", nullptr},
          {1260, "&4 First Notes", nullptr}, {1261, "&5 Second Notes", nullptr},
          {1258, "&6 Second Address", nullptr}, {1259, "&7 Third Address", nullptr}, {0, nullptr, nullptr},
          {1267, "Dial &Primary Number...\tF3", nullptr}, {1282, "Next Call\tF4", nullptr},
          {1266, "Time Stamp Notes\tF5", nullptr}}},
        {"&Dial",
         {{1205, "&Dial Pad...", nullptr}, {1233, "&Modem Settings...", nullptr}, {1309, "Dial C&odes...", nullptr}}},
        {"&Window",
         {{1254, "S&plit", "Ctrl+Alt+S"}, {1201, "Tile &Vertical", nullptr}, {1202, "&Tile Horizontal", nullptr}}},
        {"&Help",
         {{1287, "&Contents...", "F1"}, {1279, "&Search for Help on...", nullptr}, {1288, "&How to Use Help", nullptr},
          {0, nullptr, nullptr}, {1312, "&Guided Tour", nullptr}, {1311, "T&ips", nullptr},
          {1275, "&Trouble Shooting", nullptr}, {1318, "Office Compatible...", nullptr},
          {1306, "T&echnical Support...", nullptr}, {1295, "&ORLO Software Newsletter...", nullptr},
          {0, nullptr, nullptr}, {1283, "&About ORLO Telvan...", nullptr}}},
    };
    for (const Menu& m : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.title));
        if (!m_fileMenu) m_fileMenu = menu;
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
        connect(menu, &QMenu::hovered, this, [this](QAction* a) { ShowCommandHint(a->data().toInt()); });
        // The hint of a menu's item goes with the menu.
        connect(menu, &QMenu::aboutToHide, this, [this] { ShowCommandHint(0); });
        if (m.items.front().id == ID_WINDOW_SPLIT) {
            m_windowMenu = menu;
            connect(menu, &QMenu::aboutToShow, this, [this] { FillWindowList(); });
        }
        for (const MenuItem& item : m.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QKeySequence key = item.shortcut ? QKeySequence(QString::fromUtf8(item.shortcut)) : QKeySequence();
            menu->addAction(MakeAction(item.id, QString::fromUtf8(item.text), key));
        }
    }
    m_actions[1238]->setCheckable(true);
    m_actions[1204]->setCheckable(true);
    for (int id : {1254, 1201, 1202}) m_actions[id]->setCheckable(true);
    // The Record window marks the page it shows.
    for (int id : {1257, 1258, 1259, 1260, 1261, 1262, 1293}) m_actions[id]->setCheckable(true);
    // Commands reached by keys and buttons only.
    MakeAction(ID_OPEN_INI_FILE, QString(), QKeySequence(QStringLiteral("Ctrl+I")));
    MakeAction(ID_OPEN_WIN_INI, QString());
    MakeAction(ID_SECURITY_STATUS, QString(), QKeySequence(QStringLiteral("Ctrl+T")));
    // The Record window's font: in its own system menu.
    MakeAction(ID_RECORD_FONT, QStringLiteral("F&ont..."));
    MakeAction(ID_PHONE_MESSAGE_CREATE, QString());
    MakeAction(ID_PHONE_MESSAGE_READ, QString());
}

void AMainFrame::SetRecentFiles(const QStringList& menuTexts) {
    // An entry may be what is being triggered: it leaves the menu now and is deleted later.
    for (QAction* action : m_recentActions) {
        m_fileMenu->removeAction(action);
        action->deleteLater();
    }
    m_recentActions.clear();
    if (menuTexts.isEmpty()) return;
    QAction* exit = Action(ID_APP_EXIT);
    const int count = std::min<int>(static_cast<int>(menuTexts.size()), ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1);
    for (int i = 0; i < count; ++i) {
        const int id = ID_FILE_MRU_FIRST + i;
        auto* action = new QAction(menuTexts[i], m_fileMenu);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_fileMenu->insertAction(exit, action);
        m_recentActions.push_back(action);
    }
    // The entries stand between two separators, as a group of their own.
    QAction* separator = m_fileMenu->insertSeparator(exit);
    m_recentActions.push_back(separator);
}

QList<QAction*> AMainFrame::RecentFileActions() const {
    QList<QAction*> entries;
    for (QAction* action : m_recentActions)
        if (!action->isSeparator()) entries.push_back(action);
    return entries;
}

// ---- bars ---------------------------------------------------------------------------------

void AMainFrame::CreateMainToolbar() {
    const bool color = MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_COLOR_TOOLBAR, true).Get();
    const bool large = MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_LARGE_TOOLBAR, false).Get();
    const bool tips = MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_TOOL_TIPS, true).Get();
    const int column = MainToolbarColumn(color, large);
    m_toolbar = new MToolBar(this, m_barHost);
    m_toolbar->setObjectName(QStringLiteral("MainToolbar"));
    m_toolbar->setFixedHeight(large ? 37 : 29);
    m_toolbar->SetMargin(3);
    m_toolbar->SetButtonSize(large ? 32 : 24, large ? 30 : 22);
    const int iconSize = large ? 24 : 16;
    m_toolbar->SetIconSize(iconSize);
    // Each picture id names its command's picture in one appearance: the desktop's (or our
    // own) picture of the command, greyed for the monochrome ones.
    m_toolbar->SetIconProvider([iconSize](int pictureId) {
        int command = 0, appearance = 0;
        if (!FindMainToolbarPicture(pictureId, command, appearance)) return QIcon();
        const QIcon icon = ToolbarPicture(command);
        return appearance % 2 ? Monochrome(icon, iconSize) : icon;
    });
    for (const AToolbarPlace& place : MainToolbarPlaces(ASimpleMapi::IsLoaded())) {
        // A command of no menu item is still the frame's to run and to enable.
        if (place.command) MakeAction(place.command, ResourceText(CommandShortNameId(place.command)));
        m_toolbar->AddIconButton(place.pictures[column], place.command, this);
    }
    m_toolbar->SetTargetWindow(this);
    m_toolbar->EnableToolHints(tips);
    // The pointer over a button names its command in the information line.
    connect(m_toolbar, &MToolBar::selectNotice, this, &AMainFrame::OnBarSelect);
    static_cast<QVBoxLayout*>(m_barHost->layout())->insertWidget(0, m_toolbar);
    m_toolbar->UpdateCommandUI(true);
}

void AMainFrame::CreateAlphabetBar() {
    // Its buttons are always enabled: the bar as a whole is, while a List window is open.
    m_alphabet = new MToolBar(this, m_barHost);
    m_alphabet->setObjectName(QStringLiteral("AlphabetBar"));
    m_alphabet->SetCommandUIUpdates(false);
    const MDialogUnits units = MDialogUnits::ForWidget(this);
    m_alphabet->setFixedHeight(units.baseY * 11 / 8);
    m_alphabetLetters = AlphabetLettersId(theWinIni.GetInt("intl", "iCountry", 0));
    const QString letters = ResourceText(m_alphabetLetters);
    // Nine dialog units wide, and never narrower than the widest letter in the bar's font.
    int widest = 0;
    for (QChar letter : letters) widest = std::max(widest, m_alphabet->fontMetrics().horizontalAdvance(letter));
    m_alphabet->SetButtonSize(std::max(units.baseX * 9 / 4, widest + 6), units.baseY * 9 / 8);
    m_alphabet->SetIconProvider([this](int iconId) {
        if (iconId == kAlphabetFirstIcon) return style()->standardIcon(QStyle::SP_MediaSkipBackward);
        if (iconId == kAlphabetLastIcon) return style()->standardIcon(QStyle::SP_MediaSkipForward);
        return QIcon();
    });
    m_alphabet->AddSeparator();
    // Without a target each button's command comes to this window, which hands the first and
    // last to the List window as its commands and a letter to it as typed.
    m_alphabet->AddIconButton(kAlphabetFirstIcon, ID_ALPHA_FIRST, nullptr, kWmCommand, ID_ALPHA_FIRST);
    int position = 0;
    for (QChar letter : letters)
        m_alphabet->AddTextButton(QString(letter), ID_ALPHA_LETTER_BASE + position++, nullptr, kWmChar,
                                  letter.unicode(), 1);
    m_alphabet->AddIconButton(kAlphabetLastIcon, ID_ALPHA_LAST, nullptr, kWmCommand, ID_ALPHA_LAST);
    connect(m_alphabet, &MToolBar::selectNotice, this, &AMainFrame::OnBarSelect);
    static_cast<QVBoxLayout*>(m_barHost->layout())->addWidget(m_alphabet);
    SetAlphabetBarState(m_alphabetEnabled, m_letterMode, m_letter);
}

void AMainFrame::FollowAlphabetCountry() {
    if (!m_alphabet || AlphabetLettersId(theWinIni.GetInt("intl", "iCountry", 0)) == m_alphabetLetters) return;
    // A letter is typed by its place on the bar: the bar is built again for the new letters.
    DestroyBar(m_alphabet);
    CreateAlphabetBar();
    PlaceBars();
}

void AMainFrame::OnBarSelect(int commandId, int code) {
    if (code == kTBNotifyHover) ShowCommandHint(commandId);
}

void AMainFrame::DestroyBar(MToolBar*& bar) {
    delete bar;
    bar = nullptr;
}

void AMainFrame::PlaceBars() {
    m_barHost->setVisible(m_toolbar || m_alphabet);
    m_statusHost->setVisible(m_status != nullptr);
}

void AMainFrame::RestoreControlBars() {
    if (m_toolbar) m_toolbar->show();
    if (m_alphabet) m_alphabet->show();
    if (m_status) m_status->show();
}

void AMainFrame::SetStatusText(const QString& text) {
    if (m_status) m_status->SetMessage(text);
}

void AMainFrame::SetStatusPathText(const QString& path, const QString& words) {
    if (m_status) m_status->SetPathMessage(path, words);
}

void AMainFrame::SetStatusMessage(int stringId) {
    if (m_status) m_status->SetMessage(stringId);
}

void AMainFrame::ShowCommandHint(int commandId) {
    if (m_status) m_status->ShowTemporaryMessage(CommandHintId(commandId));
}

void AMainFrame::SetAlphabetBarState(bool enabled, bool letterMode, const QString& letter) {
    m_alphabetEnabled = enabled;
    m_letterMode = letterMode;
    m_letter = letter;
    if (!m_alphabet) return;
    m_alphabet->setEnabled(enabled);
    m_alphabet->update();
    if (letterMode) {
        // The bar's buttons become one radio group whose checked button is the letter shown.
        const std::string letters = FindResourceString(AlphabetLettersId(theWinIni.GetInt("intl", "iCountry", 0)));
        m_alphabet->SetButtonStyle(-1, kTBStyleRadio);
        m_alphabet->CheckRadioButton(ID_ALPHA_FIRST, ID_ALPHA_LAST,
                                     AlphabetButtonForLetter(letters, letter.toStdString()));
    } else {
        m_alphabet->SetButtonStyle(-1, 0);
    }
}

int AMainFrame::CheckedAlphabetButton() const {
    if (!m_alphabet) return 0;
    const MToolBarButtons& buttons = m_alphabet->Buttons();
    for (int i = 0; i < buttons.GetCount(); ++i)
        if (buttons.GetButton(i)->IsButton() && buttons.GetButton(i)->IsChecked()) return buttons.GetButton(i)->Command16();
    return 0;
}

int AMainFrame::GetMenuStringId(int commandId) { return CommandShortNameId(commandId); }

bool AMainFrame::OnUpdateCommandUI(int commandId, MCmdUI& ui) {
    QAction* action = Action(commandId);
    if (!action) return false;
    ui.Enable(action->isEnabled());
    if (action->isCheckable()) ui.SetCheck(action->isChecked() ? 1 : 0);
    return true;
}

// ---- panes --------------------------------------------------------------------------------

// Each pane sits under a caption line that shows the pane's own title (the list's name, the
// Record window's mode and record), as a child window's title bar would.
QWidget* AMainFrame::HostPane(QWidget* pane, QPointer<QWidget>& host) {
    if (host && host->isAncestorOf(pane)) return host;
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The divider may make a place narrower than what its window would like: it is cut.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The caption line: the system menu's button, the window's title and the maximise button.
    auto* bar = new QWidget(frame);
    bar->setObjectName(QStringLiteral("paneCaptionBar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    bar->setPalette(palette);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(1, 0, 1, 0);
    barLayout->setSpacing(2);
    const int buttonSize = std::max(12, fontMetrics().height());
    auto* menuButton = new QToolButton(bar);
    menuButton->setObjectName(QStringLiteral("paneSystemMenu"));
    menuButton->setAutoRaise(true);
    menuButton->setFocusPolicy(Qt::NoFocus);
    menuButton->setIcon(ProgramIcon());
    menuButton->setIconSize(QSize(buttonSize - 2, buttonSize - 2));
    menuButton->setFixedSize(buttonSize, buttonSize);
    const bool isList = &host == &m_listHost;
    auto* systemMenu = new QMenu(menuButton);
    connect(systemMenu, &QMenu::aboutToShow, this, [this, systemMenu, frame, isList] { FillPaneMenu(systemMenu, frame, isList); });
    menuButton->setMenu(systemMenu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* caption = new QLabel(pane->windowTitle(), bar);
    caption->setObjectName(QStringLiteral("paneCaption"));
    caption->setContentsMargins(2, 1, 2, 1);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* maximize = new QToolButton(bar);
    maximize->setObjectName(QStringLiteral("paneMaximize"));
    maximize->setAutoRaise(true);
    maximize->setFocusPolicy(Qt::NoFocus);
    maximize->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    maximize->setFixedSize(buttonSize, buttonSize);
    connect(maximize, &QToolButton::clicked, this, [this, frame] {
        if (IsPaneMaximized(frame)) RestorePanes();
        else MaximizePane(frame);
    });
    barLayout->addWidget(menuButton);
    barLayout->addWidget(caption, 1);
    barLayout->addWidget(maximize);
    layout->addWidget(bar);
    layout->addWidget(pane, 1);
    // Ctrl+F4: the List window closes (its database with it); the Record window is restored.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), frame);
    closeKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeKey, &QShortcut::activated, this, [this, frame, isList] { ClosePane(frame, isList); });
    pane->installEventFilter(this);
    host = frame;
    return frame;
}

void AMainFrame::ReleasePane(QPointer<QWidget>& pane, QPointer<QWidget>& host) {
    if (pane) {
        pane->removeEventFilter(this);
        pane->setParent(nullptr);
    }
    delete host.data();
    host = nullptr;
}

bool AMainFrame::IsPaneMaximized(QWidget* host) const {
    QWidget* other = host == m_listHost ? m_recordHost.data() : m_listHost.data();
    return host && host->isVisible() && other && !other->isVisible();
}

void AMainFrame::MaximizePane(QWidget* host) {
    if (!m_listHost || !m_recordHost || !host) return;
    MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_MDI_ZOOMED, false).Set(true);
    host->show();
    (host == m_listHost ? m_recordHost : m_listHost)->hide();
    PlacePanes();
    UpdatePaneButtons();
}

void AMainFrame::RestorePanes() {
    if (!m_listHost || !m_recordHost) return;
    MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_MDI_ZOOMED, false).Set(false);
    m_listHost->show();
    m_recordHost->show();
    PlacePanes();
    UpdatePaneButtons();
}

void AMainFrame::UpdatePaneButtons() {
    for (QWidget* host : {m_listHost.data(), m_recordHost.data()}) {
        auto* button = host ? host->findChild<QToolButton*>(QStringLiteral("paneMaximize")) : nullptr;
        if (!button) continue;
        const bool zoomed = IsPaneMaximized(host);
        button->setIcon(style()->standardIcon(zoomed ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
        button->setToolTip(zoomed ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    }
}

void AMainFrame::ClosePane(QWidget* host, bool isList) {
    if (!isList) {
        // The Record window cannot be closed: its Close restores it.
        RestorePanes();
        return;
    }
    // Later: the menu or key that asks lives in the pane's caption, which the close takes away.
    if (host == m_listHost && m_listPane) QMetaObject::invokeMethod(m_listPane.data(), &QWidget::close, Qt::QueuedConnection);
}

void AMainFrame::FocusOtherPane(QWidget* host) { ActivatePane(host == m_listHost ? m_recordPane.data() : m_listPane.data()); }

QWidget* AMainFrame::ActivePane() const {
    // The pane with the window's keyboard focus (kept while the window is inactive), else the
    // one that had it last (a menu takes the keyboard while it is open).
    QWidget* host = m_activeHost;
    if (QWidget* focus = focusWidget())
        for (QWidget* place : {m_listHost.data(), m_recordHost.data()})
            if (place && place->isAncestorOf(focus)) host = place;
    // A pane hidden behind the other one's maximised place is not the one worked in.
    if (!host || !host->isVisibleTo(this))
        host = m_recordHost && m_recordHost->isVisibleTo(this) ? m_recordHost.data() : m_listHost.data();
    if (host && host == m_listHost) return m_listPane;
    if (host && host == m_recordHost) return m_recordPane;
    return nullptr;
}

void AMainFrame::ActivatePane(QWidget* pane) {
    QWidget* host = pane && pane == m_listPane ? m_listHost.data() : pane && pane == m_recordPane ? m_recordHost.data() : nullptr;
    if (!host) return;
    QWidget* other = host == m_listHost ? m_recordHost.data() : m_listHost.data();
    // The maximised place goes to the pane activated, as a maximised child window's would.
    if (other && IsPaneMaximized(other)) MaximizePane(host);
    m_activeHost = host;
    activateWindow();
    FocusPane(pane);
}

void AMainFrame::FocusPane(QWidget* pane) {
    if (!pane) return;
    QWidget* target = pane->focusWidget();
    if (!target) {
        for (QWidget* child : pane->findChildren<QWidget*>())
            if (child->isVisibleTo(pane) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
                target = child;
                break;
            }
    }
    (target ? target : pane)->setFocus(Qt::OtherFocusReason);
}

void AMainFrame::FillWindowList() {
    if (!m_windowMenu) return;
    // An entry may be what is being triggered: it leaves the menu now and is deleted later.
    for (QAction* action : m_windowActions) {
        m_windowMenu->removeAction(action);
        action->deleteLater();
    }
    m_windowActions.clear();
    QList<QWidget*> panes;
    for (QWidget* pane : {m_listPane.data(), m_recordPane.data()})
        if (pane) panes.push_back(pane);
    if (panes.isEmpty()) return;
    m_windowActions.push_back(m_windowMenu->addSeparator());
    QWidget* active = ActivePane();
    for (int i = 0; i < panes.size(); ++i) {
        QPointer<QWidget> pane = panes[i];
        QString caption = PaneCaption(pane);
        if (caption.isEmpty()) caption = pane->windowTitle();
        // "&" in a caption (a company's name) is shown, not taken for the entry's key.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption.replace('&', QStringLiteral("&&"))), m_windowMenu);
        action->setData(kFirstWindowEntry + i);
        action->setCheckable(true);
        action->setChecked(pane == active);
        connect(action, &QAction::triggered, this, [this, pane] {
            if (pane) ActivatePane(pane);
        });
        m_windowMenu->addAction(action);
        m_windowActions.push_back(action);
    }
}

void AMainFrame::FillPaneMenu(QMenu* menu, QWidget* host, bool isList) {
    menu->clear();
    const bool zoomed = IsPaneMaximized(host);
    QAction* restore = menu->addAction(QStringLiteral("&Restore"), this, [this] { RestorePanes(); });
    restore->setEnabled(zoomed);
    // A pane has its place in the main window: it cannot be moved.
    menu->addAction(QStringLiteral("&Move"))->setEnabled(false);
    QAction* maximize = menu->addAction(QStringLiteral("Ma&ximize"), this, [this, host] { MaximizePane(host); });
    maximize->setEnabled(!zoomed);
    menu->addSeparator();
    QAction* close = menu->addAction(QStringLiteral("&Close\tCtrl+F4"), this, [this, host, isList] { ClosePane(host, isList); });
    close->setEnabled(isList);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Nex&t\tCtrl+F6"), this, [this, host] { FocusOtherPane(host); });
    if (!isList) {
        menu->addSeparator();
        UpdateCommands();
        menu->addAction(Action(ID_RECORD_FONT));
    }
}

QString AMainFrame::PaneCaption(QWidget* pane) const {
    QWidget* host = pane == m_listPane ? m_listHost.data() : pane == m_recordPane ? m_recordHost.data() : nullptr;
    auto* caption = host ? host->findChild<QLabel*>(QStringLiteral("paneCaption")) : nullptr;
    return caption ? caption->text() : QString();
}

void AMainFrame::SetListPane(QWidget* pane) {
    if (m_listPane != pane) ReleasePane(m_listPane, m_listHost);
    m_listPane = pane;
    if (pane) AdoptPane(HostPane(pane, m_listHost));
    UpdatePanes();
}

void AMainFrame::SetRecordPane(QWidget* pane) {
    if (m_recordPane != pane) ReleasePane(m_recordPane, m_recordHost);
    m_recordPane = pane;
    if (pane) AdoptPane(HostPane(pane, m_recordHost));
    UpdatePanes();
}

void AMainFrame::AdoptPane(QWidget* host) {
    if (host->parentWidget() == m_panes) return;
    host->setParent(m_panes);
    host->show();
}

void AMainFrame::UpdatePanes() {
    const bool any = m_listPane || m_recordPane;
    m_client->setCurrentWidget(any ? m_panes : m_emptyClient);
    for (QWidget* host : {m_listHost.data(), m_recordHost.data()})
        if (host && host->isHidden() && !(m_listHost && m_recordHost)) host->show();
    if (m_listPane && m_recordPane) {
        // The divider comes with the second pane; the panes it moves are their places.
        if (!m_divider) {
            m_divider = new MDivider;
            m_divider->Create(PanesStacked() ? kDividerHorizontal : 1, QRect(), m_panes, kDividerId, this);
            connect(m_divider, &MDivider::dragged, this, [this] { OnDividerMoved(); });
        }
        m_divider->SetPanes(m_listHost, m_recordHost);
        PlacePanes();
        EnableControls(true);
    } else {
        delete m_divider.data();
        m_alphabetEnabled = false;
        PlacePanes();
        EnableControls(false);
    }
    UpdatePaneButtons();
    UpdateTitle();
}

MDivider* AMainFrame::Divider() const { return m_divider; }

bool AMainFrame::PanesStacked() const { return Setting(IDS_KEY_DISPLAY_HORIZONTAL, false); }

void AMainFrame::PlacePanes() {
    if (m_destroying || !m_panes) return;
    const QRect area = m_panes->rect();
    QWidget* list = m_listHost;
    QWidget* record = m_recordHost;
    // One pane, or one maximised: it takes the whole place, and the divider is hidden.
    QWidget* alone = !record ? list : !list ? record : record->isHidden() ? list : list->isHidden() ? record : nullptr;
    if (alone || !list) {
        if (alone) alone->setGeometry(area);
        if (m_divider) m_divider->hide();
        return;
    }
    const bool stacked = PanesStacked();
    MDialogUnits units = MDialogUnits::ForWidget(this);
    const int thickness = stacked ? std::max(2, units.baseY / 4) : std::max(2, units.baseX / 2);
    const int size = stacked ? MProfileInt(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_RESIZE_Y, units.baseY * 50 / 8).Get()
                             : MProfileInt(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_RESIZE_X, DefaultListWidth(units.baseX)).Get();
    // The List window keeps its width (or height) when the main window changes size; the
    // Record window takes the rest, and always keeps a strip of its own: as wide as one of its
    // caption buttons, stacked as high as its caption line, with the frame of its place.
    const APaneLayout layout = LayoutPanes({area.left(), area.top(), area.right() + 1, area.bottom() + 1}, stacked,
                                           size, thickness, RecordStrip(stacked));
    auto place = [](QWidget* w, const ARect& r) {
        w->setGeometry(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    };
    place(list, layout.list);
    place(record, layout.record);
    if (m_divider) {
        m_divider->SetStyle(stacked ? kDividerHorizontal : 1);
        place(m_divider, layout.divider);
        m_divider->show();
        m_divider->raise();
    }
}

int AMainFrame::RecordStrip(bool stacked) const {
    auto* frame = qobject_cast<QFrame*>(m_recordHost.data());
    const QWidget* caption = frame ? frame->findChild<QWidget*>(QStringLiteral("paneCaptionBar")) : nullptr;
    const QWidget* button = frame ? frame->findChild<QWidget*>(QStringLiteral("paneMaximize")) : nullptr;
    if (!caption || !button)
        return style()->pixelMetric(stacked ? QStyle::PM_TitleBarHeight : QStyle::PM_TitleBarButtonSize);
    const int border = 2 * frame->frameWidth();
    return border + (stacked ? caption->sizeHint().height() : button->width());
}

int AMainFrame::DefaultListWidth(int baseX) const {
    const int wanted = m_listPane ? m_listPane->sizeHint().width() : 0;
    if (wanted <= 0) return kListPaneUnits * baseX;
    const auto* host = qobject_cast<const QFrame*>(m_listHost.data());
    return wanted + (host ? 2 * host->frameWidth() : 0);
}

void AMainFrame::OnDividerMoved() {
    // The divider has moved the panes; its place is the List window's new width (height).
    if (!m_divider) return;
    const bool stacked = PanesStacked();
    const QPoint at = m_divider->LastPosition();
    MProfileInt(&theIniFile, IDS_PRODUCT_NAME, stacked ? IDS_KEY_RESIZE_Y : IDS_KEY_RESIZE_X, 0).Set(stacked ? at.y() : at.x());
    PlacePanes();
}

void AMainFrame::OnTile(bool horizontal) {
    if (!m_listPane) return;
    SetSetting(IDS_KEY_DISPLAY_HORIZONTAL, false, horizontal);
    PlacePanes();
}

// ---- title and state ----------------------------------------------------------------------

void AMainFrame::SetDatabase(const QString& path, const QString& description) {
    m_databasePath = path;
    m_databaseDescription = description;
    UpdateTitle();
}

void AMainFrame::UpdateTitle() {
    if (m_destroying) return;
    std::string title = FrameTitle(Product(), !m_databasePath.isEmpty(), isMinimized(), m_databasePath.toStdString(),
                                   m_databaseDescription.toStdString());
    setWindowTitle(QString::fromStdString(title));
}

void AMainFrame::EnableControls(bool enable) {
    if (m_alphabet) {
        m_alphabet->setEnabled(m_alphabetEnabled);
        m_alphabet->update();
    }
    if (m_recordPane) m_recordPane->setEnabled(enable);
    if (m_toolbar) m_toolbar->setEnabled(true);
}

QAction* AMainFrame::Action(int commandId) const {
    auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

QWidget* AMainFrame::FocusedEdit() const {
    QWidget* focus = QApplication::focusWidget();
    // A menu opened from the keyboard holds the focus (the menu bar's, or its own while it is
    // up); its commands act on the field the person was typing in.
    if (!focus || qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus)) {
        focus = m_focusBeforeMenu;
        if (focus && !isAncestorOf(focus)) focus = nullptr;
    }
    // A combo box's edit is part of the combo box, whose own keys edit it.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        for (QWidget* w = line->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<QComboBox*>(w)) return nullptr;
        return line;
    }
    return qobject_cast<QPlainTextEdit*>(focus) ? focus : nullptr;
}

AFrameState AMainFrame::CurrentState() const {
    AFrameState s;
    if (theUserRights) {
        for (int n = 0; n < AUserRights::kFeatureCount; ++n) s.features.set(n, theUserRights->IsFeatureEnabled(n));
        s.readOnly = theUserRights->IsReadOnly();
        s.canAdminister = theUserRights->CanAdminister();
    } else {
        s.features.set();
    }
    s.hasListPane = m_listPane != nullptr;
    s.hasRecordPane = m_recordPane != nullptr;
    s.hasListView = m_listTarget != nullptr;
    s.hasRecordView = m_recordTarget != nullptr;
    s.paneMaximized = IsPaneMaximized(m_listHost) || IsPaneMaximized(m_recordHost);
    s.displayHorizontal = MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_DISPLAY_HORIZONTAL, false).Get();
    s.showAlphabet = m_alphabet != nullptr;
    s.showDil = m_status != nullptr;
    QWidget* focused = FocusedEdit();
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
        s.hasFocusedEdit = true;
        s.editCanUndo = edit->isUndoAvailable();
        s.editHasSelection = edit->hasSelectedText();
        s.editHasText = !edit->text().isEmpty();
    } else if (auto* mle = qobject_cast<QPlainTextEdit*>(focused)) {
        s.hasFocusedEdit = true;
        s.editCanUndo = mle->document()->isUndoAvailable();
        s.editHasSelection = mle->textCursor().hasSelection();
        s.editHasText = !mle->document()->isEmpty();
    }
    if (s.hasFocusedEdit) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        s.clipboardHasText = data && data->hasText();
    }
    return s;
}

void AMainFrame::UpdateCommands() {
    if (m_destroying) return;
    AFrameState state = CurrentState();
    for (auto& [id, action] : m_actions) {
        ACommandUpdate u = FrameCommandUpdate(id, state);
        bool enabled = (IsCommandBuilt(id) || m_commandHandlers.count(id) != 0) && u.enabled;
        if (u.delegate != ACommandUpdate::Delegate::None) {
            // The view the rules name decides; without that view the command is off.
            ACommandTarget* view = u.delegate == ACommandUpdate::Delegate::ListView ? m_listTarget : m_recordTarget;
            ACommandUpdate answer;
            enabled = view && view->UpdateCommand(id, answer) && answer.enabled;
            u.check = answer.check;
        } else if (m_documentTarget) {
            ACommandUpdate answer;
            if (m_documentTarget->UpdateCommand(id, answer)) {
                enabled = answer.enabled;
                u.check = answer.check;
            }
        }
        action->setEnabled(enabled);
        if (action->isCheckable()) action->setChecked(u.check == ACheck::Checked);
    }
    // The toolbar's buttons show their commands' states.
    if (m_toolbar) m_toolbar->UpdateCommandUI(true);
}

void AMainFrame::SetCommandTarget(TargetSlot slot, ACommandTarget* target) {
    switch (slot) {
        case TargetSlot::ListView: m_listTarget = target; break;
        case TargetSlot::RecordView: m_recordTarget = target; break;
        case TargetSlot::Document: m_documentTarget = target; break;
    }
    UpdateCommands();
}

ACommandTarget* AMainFrame::CommandTarget(TargetSlot slot) const {
    switch (slot) {
        case TargetSlot::ListView: return m_listTarget;
        case TargetSlot::RecordView: return m_recordTarget;
        case TargetSlot::Document: return m_documentTarget;
    }
    return nullptr;
}

bool AMainFrame::QueryCloseTargets() {
    for (ACommandTarget* target : {m_recordTarget, m_listTarget, m_documentTarget})
        if (target && !target->QueryClose()) return false;
    return true;
}

bool AMainFrame::RunCommand(int commandId) {
    UpdateCommands();
    QAction* action = Action(commandId);
    if (action && !action->isEnabled()) return false;
    OnCommand(commandId);
    return true;
}

// ---- commands -----------------------------------------------------------------------------

void AMainFrame::OnCommand(int id) {
    // Closing the main window waits until the command has returned.
    MLongCommand running;
    ACommandUpdate rule = FrameCommandUpdate(id, CurrentState());
    if (rule.delegate != ACommandUpdate::Delegate::None) {
        ACommandTarget* view = rule.delegate == ACommandUpdate::Delegate::ListView ? m_listTarget : m_recordTarget;
        if (view) view->OnCommand(id);
        UpdateCommands();
        return;
    }
    if (m_documentTarget && m_documentTarget->OnCommand(id)) {
        UpdateCommands();
        return;
    }
    if (m_appCommand && m_appCommand(id)) return;
    if (auto handler = m_commandHandlers.find(id); handler != m_commandHandlers.end() && handler->second(id)) {
        UpdateCommands();
        return;
    }
    QWidget* edit = FocusedEdit();
    auto* line = qobject_cast<QLineEdit*>(edit);
    auto* mle = qobject_cast<QPlainTextEdit*>(edit);
    switch (id) {
        case ID_APP_EXIT: PostClose(); break;
        case ID_OPEN_INI_FILE: OpenSettingsFile(theIniFile.GetFullPath()); break;
        case ID_OPEN_WIN_INI: OpenSettingsFile(theWinIni.GetFullPath()); break;
        case ID_FILE_PREFERENCES: {
            APrefPropSheet sheet(this);
            if (sheet.DoModal() == IDOK) {
                if (m_listTarget) m_listTarget->RegisterPasteHotkey();
                m_reportedHotKeyProblems.clear();  // the keys may have been chosen anew
                ReportHotKeyProblems();
            }
            break;
        }
        case ID_VIEW_TOOLBARS: OnToolbars(); break;
        case ID_VIEW_ALPHABET_BAR: OnToggleAlphabet(); break;
        case ID_VIEW_STATUS_BAR: OnToggleStatusBar(); break;
        case ID_WINDOW_TILE_VERTICAL: OnTile(false); break;
        case ID_WINDOW_TILE_HORIZONTAL: OnTile(true); break;
        case ID_WINDOW_SPLIT:
            if (m_listPane && m_recordPane) {
                if (m_recordHost->isVisible() && m_listHost->isVisible()) {
                    // The active pane (the one with the keyboard; the Record window otherwise)
                    // takes the whole client area.
                    QWidget* focus = focusWidget();
                    const bool listActive = focus && m_listHost->isAncestorOf(focus);
                    MaximizePane(listActive ? m_listHost : m_recordHost);
                } else {
                    RestorePanes();
                }
            }
            break;
        case ID_APP_ABOUT: ShowAboutBox(this, IDS_PRODUCT_NAME, IDS_VERSION_LINE, IDS_PRODUCT_LINE); break;
        case ID_EDIT_UNDO:
            if (line) line->undo();
            if (mle) mle->undo();
            break;
        case ID_EDIT_CUT:
            if (line) line->cut();
            if (mle) mle->cut();
            break;
        case ID_EDIT_COPY:
            if (line) line->copy();
            if (mle) mle->copy();
            break;
        case ID_EDIT_PASTE:
            if (line) line->paste();
            if (mle) mle->paste();
            break;
        // Clear removes the selection only, never the character after the caret.
        case ID_EDIT_CLEAR:
            if (line && line->hasSelectedText() && !line->isReadOnly()) line->del();
            if (mle && !mle->isReadOnly()) mle->textCursor().removeSelectedText();
            break;
        case ID_EDIT_SELECT_ALL:
            if (line) line->selectAll();
            if (mle) mle->selectAll();
            break;
        default: OnHelpCommand(id); break;
    }
    UpdateCommands();
}

void AMainFrame::OnToolbars() {
    ABarSettings before = ABarSettings::Read();
    AToolbarsDialog dialog(this);
    if (dialog.DoModal() != IDOK) return;
    ABarSettings after = ABarSettings::Read();
    if ((before.colorToolbar != after.colorToolbar || before.largeToolbar != after.largeToolbar ||
         before.toolTips != after.toolTips) && m_toolbar)
        DestroyBar(m_toolbar);
    if (after.showToolbar && !m_toolbar) CreateMainToolbar();
    if (!after.showToolbar && m_toolbar) DestroyBar(m_toolbar);
    if (after.showAlphabet != (m_alphabet != nullptr)) {
        if (after.showAlphabet) CreateAlphabetBar();
        else DestroyBar(m_alphabet);
    }
    if (after.showDil != (m_status != nullptr)) {
        if (after.showDil) {
            m_status = CreateStatusBar(m_statusHost);
            m_statusHost->layout()->addWidget(m_status);
        } else {
            delete m_status;
            m_status = nullptr;
        }
    }
    PlaceBars();
    // The Record window's own bars follow the same settings.
    for (ACommandTarget* target : {m_listTarget, m_recordTarget, m_documentTarget})
        if (target) target->OnBarSettingsChanged();
}

void AMainFrame::OnToggleAlphabet() {
    bool on = !Setting(IDS_KEY_SHOW_ALPHABET, true);
    SetSetting(IDS_KEY_SHOW_ALPHABET, true, on);
    if (on && !m_alphabet) {
        CreateAlphabetBar();
        if (!m_listPane) m_alphabet->setEnabled(false);
    } else if (!on) {
        DestroyBar(m_alphabet);
    }
    PlaceBars();
}

void AMainFrame::OnToggleStatusBar() {
    bool on = !Setting(IDS_KEY_SHOW_DIL, true);
    SetSetting(IDS_KEY_SHOW_DIL, true, on);
    if (on && !m_status) {
        m_status = CreateStatusBar(m_statusHost);
        m_statusHost->layout()->addWidget(m_status);
    } else if (!on) {
        delete m_status;
        m_status = nullptr;
    }
    PlaceBars();
}

// ---- window events ------------------------------------------------------------------------

bool AMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // In every menu of the program a letter that items share moves between them and runs none.
    if (event->type() == QEvent::KeyPress) {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && MoveAmongItemsOfLetter(menu, static_cast<QKeyEvent*>(event))) return true;
    }
    if (event->type() == QEvent::WindowTitleChange && watched && (watched == m_listPane || watched == m_recordPane)) {
        QWidget* host = watched == m_listPane ? m_listHost.data() : m_recordHost.data();
        if (auto* caption = host ? host->findChild<QLabel*>(QStringLiteral("paneCaption")) : nullptr)
            caption->setText(static_cast<QWidget*>(watched)->windowTitle());
    }
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason) {
        // A menu opened from the keyboard (Alt+E) borrows the keyboard only: the field keeps
        // its selection, which a one-line edit would otherwise drop, so that the menu's Cut
        // and Copy still have it.
        auto* line = qobject_cast<QLineEdit*>(watched);
        if (line && isAncestorOf(line)) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void AMainFrame::closeEvent(QCloseEvent* event) {
    // A command that lets events through may be running under this event (a long list fill,
    // a find, a question): the document and its windows stay until it has returned. It is
    // asked to stop, its dialogs are cancelled, and the close comes again after it.
    if (!m_destroying && DeferProgramEnd([frame = QPointer<AMainFrame>(this)] {
            if (frame) frame->PostClose();
        })) {
        event->ignore();
        StartClosingDialogs();
        return;
    }
    m_endDialogCloser.stop();
    if (!m_destroying && !m_endWithoutAsking) {
        // The questions ("Save changes?") run inside this event: whoever asks for the end
        // meanwhile goes through RequestClose or EndWithoutAsking, never through a second
        // close of the window, which the toolkit would take as done and the window would go
        // with the question still up.
        m_askingToClose = true;
        const bool agreed = QueryCloseTargets();
        m_askingToClose = false;
        m_endDialogCloser.stop();
        if (!agreed && !m_endWithoutAsking) {
            event->ignore();
            // A close asked while the question was up is served now that it is answered.
            if (std::exchange(m_closeAgain, false)) PostClose();
            return;
        }
    }
    // Settled: whatever comes now (a refresh's message, a command's state read from the
    // database) is not shown, and nothing holds the end.
    MProgramEnding ending;
    if (!m_destroying && m_endWithoutAsking) {
        for (ACommandTarget* target : {m_recordTarget, m_listTarget, m_documentTarget})
            if (target) target->SaveForProgramEnd();
    }
    m_closeAgain = false;
    MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_MAXIMIZED, false).Set(isMaximized());
    m_destroying = true;
    emit frameClosing();
    event->accept();
}

bool AMainFrame::RequestClose() {
    if (m_askingToClose) {
        m_closeAgain = true;
        return false;
    }
    if (m_closePosted) return false;
    return close();
}

void AMainFrame::PostClose() {
    if (m_askingToClose) {
        m_closeAgain = true;
        return;
    }
    if (std::exchange(m_closePosted, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closePosted = false;
            RequestClose();
        },
        Qt::QueuedConnection);
}

void AMainFrame::EndWithoutAsking() {
    m_endWithoutAsking = true;
    if (m_askingToClose) {
        // The close's question is up: it is closed as cancelled, and the close it belongs to
        // goes on without asking.
        StartClosingDialogs();
        return;
    }
    close();
}

void AMainFrame::StartClosingDialogs() {
    if (m_endDialogCloser.isActive()) return;
    m_endDialogCloser.setInterval(20);
    connect(&m_endDialogCloser, &QTimer::timeout, this, &AMainFrame::CloseDialogsOfEndingCommands, Qt::UniqueConnection);
    m_endDialogCloser.start();
}

void AMainFrame::CloseDialogsOfEndingCommands() {
    if (!ProgramEndRequested() && !(m_askingToClose && m_endWithoutAsking)) {
        m_endDialogCloser.stop();
        return;
    }
    // Closed as with Escape: each answers as cancelled. A progress window is left to its
    // command, which sees the end asked and stops. A right-button menu is closed the same way.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !modal->property("orlotvnProgress").toBool()) modal->close();
}

void AMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!isVisible() || m_destroying) return;
    UpdateTitle();
    if (!isMinimized() && !isMaximized() && !isFullScreen()) {
        MProfileInt(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_WIDTH, 0).Set(width());
        MProfileInt(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_HEIGHT, 0).Set(height());
    }
}

void AMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (!isVisible() || m_destroying) return;
    MScreenMetrics screen;
    if (QScreen* s = this->screen()) {
        screen.width = s->geometry().width();
        screen.height = s->geometry().height();
    }
    MWindowPlacement placement{x(), y(), isMinimized(), isMaximized()};
    MProfileWindowPos pos(&theIniFile, IDS_PRODUCT_NAME);
    pos.SaveLeft(placement, screen);
    pos.SaveTop(placement, screen);
}

void AMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) UpdateTitle();
}
