#include "shell/ui/ATelvanApp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "database/ADBFileSet.h"
#include "database/AHeldFiles.h"
#include "database/ui/ASecurityDialogs.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MDialogWindows.h"
#include "foundation/ui/MFileDialog.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MMessageDialog.h"
#include "foundation/ui/MProgressDialog.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/ui/QtServices.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/AAboutDialog.h"
#include "shell/ASimpleMapi.h"
#include "shell/ui/AAdminDialogs.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ANewDatabaseDialog.h"
#include "shell/ui/APrefPropSheet.h"
#include "shell/ui/AProgramIcon.h"
#include "shell/ui/AStatusBar.h"

ATelvanApp* theApp = nullptr;

namespace {
// The List window's records (its list box's control id).
constexpr int kListWindowControlId = 1273;
}  // namespace

// A report with its details (an engine error) shows in the library's message window with its
// scrolling text over the main window; every other question goes to the service that was
// there before, as do reports while there is no main window.
class ATelvanApp::AReportPrompts final : public MPromptService {
public:
    explicit AReportPrompts(ATelvanApp& app) : m_app(app), m_previous(SetPromptService(this)) {}
    ~AReportPrompts() override {
        if (&ThePromptService() == this) SetPromptService(m_previous);
    }
    AReportPrompts(const AReportPrompts&) = delete;
    AReportPrompts& operator=(const AReportPrompts&) = delete;

    int Prompt(const MPromptRequest& request) override {
        AMainFrame* frame = m_app.MainFrame();
        // A script waiting for its answer gets it at once, and a window being painted goes on
        // painting: the service before shows the report without waiting for the person. An
        // ending program shows nothing; the service before says so.
        if (!request.report || !frame || MScriptCommand::Running() || WindowIsPainting() || ProgramEndRequested())
            return m_previous->Prompt(request);
        MLongCommand asking;
        MMessageDialog::Show(frame, request.caption.c_str(), request.text.c_str(), request.helpContext, IDI_EXCLAMATION);
        PaintNow(frame);
        return IDOK;
    }

private:
    ATelvanApp& m_app;
    MPromptService* m_previous;
};

// Long work (creating or rebuilding a database, a find, an import) shows the library's progress
// window over the main window, which stays disabled until the window goes; Escape cancels
// where the work allows it. Without a shown main window the service that was there before
// serves.
class ATelvanApp::AProgressWindows final : public MProgressService {
public:
    explicit AProgressWindows(ATelvanApp& app) : m_app(app), m_previous(SetProgressService(this)) {}
    ~AProgressWindows() override {
        Finish();
        if (&TheProgressService() == this) SetProgressService(m_previous);
    }
    AProgressWindows(const AProgressWindows&) = delete;
    AProgressWindows& operator=(const AProgressWindows&) = delete;

    void Start(std::string_view title, std::string_view line1, std::string_view line2, bool cancelAllowed) override {
        Finish();
        AMainFrame* frame = m_app.MainFrame();
        if (frame && frame->isVisible()) {
            auto window = std::make_unique<MProgressDialog>();
            window->cancelAllowed = cancelAllowed;
            // Not one of the dialogs an ending program cancels: the work behind it is asked to stop.
            window->setProperty("orlotvnProgress", true);
            if (window->Create(frame)) {
                m_running = std::make_unique<MLongCommand>();
                m_cancelAllowed = cancelAllowed;
                window->setWindowTitle(title.empty() ? QString::fromUtf8(FindResourceString(IDS_PRODUCT_NAME))
                                                     : QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
                window->SetLine1(QString::fromUtf8(line1.data(), static_cast<qsizetype>(line1.size())));
                window->SetLine2(QString::fromUtf8(line2.data(), static_cast<qsizetype>(line2.size())));
                window->SetPercent(0, true);
                m_window = window.release();
                return;
            }
        }
        m_delegated = true;
        m_previous->Start(title, line1, line2, cancelAllowed);
    }
    void SetLine(int line, std::string_view text) override {
        if (m_delegated) return m_previous->SetLine(line, text);
        if (!m_window) return;
        const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (line == 0) m_window->SetLine1(shown);
        else if (line == 1) m_window->SetLine2(shown);
    }
    void SetPathLine(int line, std::string_view path) override {
        if (m_delegated) return m_previous->SetPathLine(line, path);
        if (m_window) m_window->SetPathLine(line, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    }
    void SetPercent(int percent) override {
        if (m_delegated) return m_previous->SetPercent(percent);
        if (m_window) m_window->SetPercent(static_cast<unsigned>(std::clamp(percent, 0, 100)), true);
    }
    bool Cancelled() override {
        if (m_delegated) return m_previous->Cancelled();
        QApplication::processEvents();
        return (m_window && m_window->Cancelled()) || (m_cancelAllowed && ProgramEndRequested());
    }
    void Finish() override {
        if (m_delegated) {
            m_delegated = false;
            m_previous->Finish();
        }
        if (MProgressDialog* window = m_window.data()) {
            m_window = nullptr;
            window->Destroy();
            window->deleteLater();
        }
        m_running.reset();
    }
    MProgressDialog* Window() const { return m_window; }

private:
    ATelvanApp& m_app;
    MProgressService* m_previous;
    QPointer<MProgressDialog> m_window;
    std::unique_ptr<MLongCommand> m_running;
    bool m_cancelAllowed = false;
    bool m_delegated = false;
};

ATelvanApp::ATelvanApp()
    : m_startup(*this, theIniFile),
      m_recentFiles(theIniFile),
      m_reportPrompts(std::make_unique<AReportPrompts>(*this)),
      m_progressWindows(std::make_unique<AProgressWindows>(*this)) {
    theApp = this;
}

ATelvanApp::~ATelvanApp() {
    ExitInstance();
    m_progressWindows.reset();
    m_reportPrompts.reset();
    if (theApp == this) theApp = nullptr;
}

bool ATelvanApp::TakeIconicRequest(std::vector<std::string>& words) {
    const auto before = words.size();
    std::erase_if(words, [](const std::string& word) { return word == "-iconic"; });
    return words.size() != before;
}

bool ATelvanApp::InitInstance(std::vector<std::string> words) {
    if (TakeIconicRequest(words)) m_startsMinimized = true;
    qApp->installEventFilter(this);
    KeepDialogsInView();
    // Every window, the splash and the questions of the start included, shows the program's icon.
    QApplication::setWindowIcon(ProgramIcon());
    // Changes of WIN.INI's international settings reach the windows while the program runs.
    MIntlWatcher::Instance().Watch();
    if (!m_startup.InitInstance(ParseCommandLine(words))) {
        m_databaseUi.SetMainFrame(nullptr);
        return false;
    }
    return true;
}

int ATelvanApp::ExitInstance() {
    RemoveSplash();
    if (qApp) qApp->removeEventFilter(this);
    // The open database closes with its windows while the main window and the engine are
    // still there (the save question was asked when the main window closed).
    if (ADocumentManager* documents = GetDocumentManager()) documents->CloseDocument();
    if (m_progressWindows) m_progressWindows->Finish();
    m_databaseUi.SetMainFrame(nullptr);
    m_frame.reset();
    m_startup.CleanUp();
    return 0;
}

void ATelvanApp::ShowNetworkButton(bool) {
    // The desktop's file dialogs have no network button to hide.
}

bool ATelvanApp::LoadMapi() {
    // Only a library the settings name: the system has none of its own.
    return theSimpleMapi.Load();
}

void ATelvanApp::UnloadMapi() { theSimpleMapi.Unload(); }

bool ATelvanApp::ShowSplash() {
    m_splash = new ASplashDialog(IDS_VERSION_LINE, IDS_PRODUCT_LINE);
    m_splash->show();
    PaintNow(m_splash.data());
    m_splashTick.start();
    // The splash goes when the program has nothing to do after its time, not in the middle of
    // a long start (the sample database being made, a large database opened): the event loop
    // about to wait is that idle moment. A loop that merely lets events through while it works
    // never waits.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        disconnect(m_idleWatch);
        m_idleWatch = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
    }
    // Wakes a waiting loop once the time has passed, so that it comes back to wait.
    QTimer::singleShot(m_splashTime + 1, this, [] {});
    return true;
}

void ATelvanApp::OnIdle() {
    if (!m_splash) {
        disconnect(m_idleWatch);
        return;
    }
    if (m_splashTick.elapsed() <= m_splashTime) return;
    disconnect(m_idleWatch);
    // Not inside the dispatcher's own call: removing a window sends events of its own.
    QTimer::singleShot(0, this, [this] { RemoveSplash(); });
}

void ATelvanApp::RemoveSplash() {
    disconnect(m_idleWatch);
    ASplashDialog* splash = m_splash.data();
    if (!splash) return;
    // Forgotten before it goes: the widget's last events reach this object's event filter
    // while it is no longer a splash, only a widget being torn down.
    m_splash = nullptr;
    delete splash;
    if (m_frame) PaintNow(m_frame.get());
}

bool ATelvanApp::eventFilter(QObject* watched, QEvent* event) {
    if (m_splash) {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::NonClientAreaMouseButtonPress:
                if (watched != m_splash.data()) QTimer::singleShot(0, this, [this] { RemoveSplash(); });
                break;
            case QEvent::Show: {
                // A question that comes up while the splash shows (a password, whether to create
                // the database) waits for an answer and would lie under it: the splash goes
                // first. A window that asks nothing stays beside it (the Dial Pad that the start
                // opens again because it was open at the last end).
                auto* window = qobject_cast<QWidget*>(watched);
                if (window && window != m_splash.data() && window->isWindow() && window->isModal()) {
                    m_splash->hide();
                    QTimer::singleShot(0, this, [this] { RemoveSplash(); });
                }
                break;
            }
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ATelvanApp::CreateMainFrame() {
    m_frame = std::make_unique<AMainFrame>();
    // The library's windows (progress, message boxes without a parent) belong to it.
    SetAppMainWindow(m_frame.get());
    m_frame->SetApplicationCommand([this](int id) { return OnApplicationCommand(id); });
    m_databaseUi.SetMainFrame(m_frame.get());
    m_frame->RegisterHotKeys();
    // The settings file has its place by now.
    m_recentFiles.Load();
    StoreRecentFiles();
    return m_frame != nullptr;
}

void ATelvanApp::DestroyMainFrame() {
    m_databaseUi.SetMainFrame(nullptr);
    m_frame.reset();
}

void ATelvanApp::ShowMainFrame(bool maximized) {
    if (!m_frame) return;
    // A minimised start stays minimised whatever "Maximized" says.
    if (m_startsMinimized) m_frame->showMinimized();
    else if (maximized) m_frame->showMaximized();
    else m_frame->showNormal();
}

bool ATelvanApp::RunSetupDialog() {
    ASetupDialog dialog(nullptr);
    return dialog.DoModal() == IDOK;
}

bool ATelvanApp::RunPreferences() {
    APrefPropSheet sheet(m_frame.get());
    return sheet.DoModal() == IDOK;
}

bool ATelvanApp::ControlShiftHeld() {
    Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return (held & Qt::ControlModifier) && (held & Qt::ShiftModifier);
}

bool ATelvanApp::StartsMinimized() { return m_startsMinimized; }

void ATelvanApp::ShowStartMessage() {
    if (!m_frame) return;
    m_frame->UpdateTitle();
    m_frame->SetStatusMessage(IDS_CHOOSE_NEW_OR_OPEN);
    m_frame->ReportHotKeyProblems();
    PaintNow(m_frame.get());
}

void ATelvanApp::SetStatusMessage(int stringId) {
    if (m_frame) m_frame->SetStatusMessage(stringId);
}

bool ATelvanApp::OpenDatabase(const std::string& path, const std::string& description, bool askToCreate) {
    // The splash stays over the database opened at the start: it goes at the first key or
    // click, at the first idle moment after its time, or when a question of the open comes up.
    if (ADocumentManager* documents = GetDocumentManager()) {
        // The document puts what it opened into the recent-file list.
        bool opened = documents->OpenDocument(path, description, askToCreate);
        if (opened) ApplyPaneSettings();
        // The new List window has registered the paste hot key.
        if (m_frame) m_frame->ReportHotKeyProblems();
        return opened;
    }
    // Without the phone book's windows no database can be shown; the information line says so
    // instead of pretending.
    if (m_frame) {
        const QString text = QString::fromUtf8(FindResourceString(IDS_OPEN_NOT_AVAILABLE));
        if (text.startsWith(QStringLiteral("%1"))) m_frame->SetStatusPathText(QString::fromStdString(path), text.mid(2));
        else m_frame->SetStatusText(text.arg(QString::fromStdString(path)));
    }
    return false;
}

void ATelvanApp::AddRecentFile(const std::string& path) {
    // Kept as a whole path: the next start may have another working folder.
    std::error_code error;
    std::filesystem::path whole = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    m_recentFiles.Add(error || whole.empty() ? path : whole.string());
    StoreRecentFiles();
}

void ATelvanApp::ForgetDatabase(const std::string& path) {
    ForgetDatabaseSettings(path);
    if (m_recentFiles.Remove(path)) StoreRecentFiles();
}

void ATelvanApp::StoreRecentFiles() {
    m_recentFiles.Save();
    if (!m_frame) return;
    QStringList texts;
    for (size_t i = 0; i < m_recentFiles.Entries().size(); ++i)
        texts.push_back(QString::fromStdString(m_recentFiles.MenuText(i)));
    m_frame->SetRecentFiles(texts);
}

void ATelvanApp::OpenRecentFile(size_t index) {
    if (index >= m_recentFiles.Entries().size()) return;
    const std::string path = m_recentFiles.Entries()[index];
    RemoveSplash();
    if (OpenDatabase(path, "", true)) return;
    // Only a file that is gone leaves the list: an open refused for another reason (the
    // record being edited kept, the file locked by another user) may succeed the next time.
    std::error_code error;
    if (std::filesystem::exists(path, error) || error) return;
    const auto& entries = m_recentFiles.Entries();
    auto at = std::find(entries.begin(), entries.end(), path);
    if (at == entries.end()) return;
    m_recentFiles.Remove(static_cast<size_t>(at - entries.begin()));
    StoreRecentFiles();
}

void ATelvanApp::ApplyPaneSettings() {
    if (!m_frame || !m_frame->ListPane() || !m_frame->RecordPane()) return;
    // The Record window, made last, stays the active one unless the List window is wanted.
    if (MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_LIST_ACTIVATE, false).Get()) {
        QWidget* list = m_frame->ListPane();
        for (QWidget* w : list->findChildren<QWidget*>())
            if (GetControlId(w) == kListWindowControlId) list = w;
        list->setFocus(Qt::OtherFocusReason);
    } else {
        // The active window has the keyboard, as the List window has it when it is wanted.
        m_frame->FocusPane(m_frame->RecordPane());
    }
    // A pane that was maximised when the last database closed is maximised again: the active one.
    if (MProfileBool(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_MDI_ZOOMED, false).Get()) m_frame->RunCommand(ID_WINDOW_SPLIT);
}

bool ATelvanApp::RestoreFromFile(const std::string& backupPath) {
    ADocumentManager* documents = GetDocumentManager();
    return documents && documents->RestoreFromFile(backupPath);
}

void ATelvanApp::SetDdeTopic(const std::string& topic) { m_ddeTopic = topic; }

// ---- file commands with no database open ------------------------------------------------------

namespace {

std::string Text(int id) {
    const char* text = FindResourceString(id);
    return text ? text : "";
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Where the file dialogs start: the folder last used, else the settings directory (where the
// sample database is made).
MProfileString FileOpenDir() {
    return MProfileString(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_FILE_OPEN_DIR, SettingsDirectory().c_str());
}

bool AskYesNo(const std::string& text) { return ShowPrompt(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

}  // namespace

void ATelvanApp::RepaintMainWindow() {
    if (m_frame) PaintNow(m_frame.get());
}

bool ATelvanApp::OnApplicationCommand(int commandId) {
    switch (commandId) {
        case ID_FILE_NEW: OnFileNew(); return true;
        case ID_FILE_OPEN: OnFileOpen(); return true;
        case ID_FILE_DELETE: OnFileDelete(); return true;
        case ID_FILE_REBUILD_INDEXES: OnFileRebuildIndexes(); return true;
        case ID_SECURITY_STATUS: {
            ASecurityStatusDialog dialog(m_frame.get());
            dialog.DoModal();
            return true;
        }
        default:
            if (commandId >= ID_FILE_MRU_FIRST && commandId <= ID_FILE_MRU_LAST) {
                OpenRecentFile(static_cast<size_t>(commandId - ID_FILE_MRU_FIRST));
                return true;
            }
            return false;
    }
}

void ATelvanApp::OnFileNew() {
    MProfileString folder = FileOpenDir();
    ANewDatabaseDialog dialog(m_frame.get());
    dialog.SetInitialDir(QString::fromUtf8(folder.Get().GetText()));
    dialog.SetHelpContext(2130, 0, 1);
    // Never made over a file the program holds, nor among another database's files, nor under
    // a name that cannot name its folder of tables or too deep to be made: a refused name is
    // asked for again in the dialog.
    auto refused = [](const std::string& chosen) {
        return RefuseHeldDatabase(chosen.c_str()) || !CheckDatabaseFileName(chosen.c_str()) ||
               !CheckDatabasePathLength(chosen.c_str(), true);
    };
    dialog.SetNameRefusal([&refused](const QString& chosen) { return refused(chosen.toStdString()); });
    if (dialog.DoModal() != IDOK) return;
    RepaintMainWindow();
    folder.Set(dialog.GetFolderPath().toUtf8().constData());
    const std::string path = dialog.GetPathName().toStdString();
    if (refused(path)) return;
    ADocumentManager* documents = GetDocumentManager();
    if (!documents) {
        // Nothing could show the new database: that is said, and nothing is replaced.
        OpenDatabase(path, dialog.m_description.toStdString(), false);
        return;
    }
    const bool exists = FileExists(path);
    if (exists && !AskYesNo(Text(IDS_ASK_REPLACE) + path + "?")) return;
    // The indexes are chosen before the database there is deleted: Cancel changes nothing.
    int32_t indexes = 0;
    if (!ChooseNewDatabaseIndexes(indexes)) return;
    RepaintMainWindow();
    // The database there goes only once the new one is whole beside it.
    if (documents->CreateDocument(path, dialog.m_description.toStdString(), indexes, exists)) ApplyPaneSettings();
    // The new List window has registered the paste hot key.
    if (m_frame) m_frame->ReportHotKeyProblems();
}

void ATelvanApp::OnFileOpen() {
    MProfileString folder = FileOpenDir();
    MFileDialog dialog(true, FindResourceString(IDS_DB_EXTENSION), nullptr, FindResourceString(IDS_DB_FILTER), m_frame.get());
    dialog.SetInitialDir(QString::fromUtf8(folder.Get().GetText()));
    dialog.SetHelpContext(2140, 0, 1);
    if (dialog.DoModal() != IDOK) return;
    RepaintMainWindow();
    folder.Set(dialog.GetFolderPath().toUtf8().constData());
    OpenDatabase(dialog.GetPathName().toStdString(), "", true);
}

void ATelvanApp::OnFileDelete() {
    MProfileString folder = FileOpenDir();
    MFileDialog dialog(true, FindResourceString(IDS_DB_EXTENSION), nullptr, FindResourceString(IDS_DB_FILTER), m_frame.get());
    dialog.SetTitle(QString::fromUtf8(FindResourceString(IDS_DELETE)));
    dialog.SetInitialDir(QString::fromUtf8(folder.Get().GetText()));
    dialog.SetHelpContext(2120, 0, 1);
    // Never a file the program holds, which a database that fails its checks is deleted as: a
    // refused name is asked for again in the dialog.
    dialog.SetNameRefusal([](const QString& chosen) { return RefuseHeldDatabase(chosen.toUtf8().constData()); });
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName().toStdString();
    if (RefuseHeldDatabase(path.c_str())) return;
    if (!AskYesNo(Text(IDS_ASK_DELETE_DATABASE) + path + "?")) return;
    RepaintMainWindow();
    folder.Set(dialog.GetFolderPath().toUtf8().constData());
    if (DeleteDatabase(path.c_str())) ForgetDatabase(path);
}

void ATelvanApp::OnFileRebuildIndexes() {
    MProfileString folder = FileOpenDir();
    MFileDialog dialog(true, FindResourceString(IDS_DB_EXTENSION), nullptr, FindResourceString(IDS_DB_FILTER), m_frame.get());
    dialog.SetTitle(QString::fromUtf8(FindResourceString(IDS_REBUILD_INDEXES)));
    dialog.SetInitialDir(QString::fromUtf8(folder.Get().GetText()));
    dialog.SetHelpContext(3540, 0, 1);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName().toStdString();
    // A database that cannot be rebuilt here is refused before the question.
    if (!MayRebuildIndexes(path.c_str()) || !AskYesNo(Text(IDS_ASK_REBUILD) + path + "?")) return;
    RepaintMainWindow();
    folder.Set(dialog.GetFolderPath().toUtf8().constData());
    RebuildIndexes(path.c_str());
}
