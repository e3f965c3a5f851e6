#pragma once
// The application object: runs the start-up sequence with the real engine session and the
// program's windows, removes the splash screen on the first key or mouse press or at the first
// idle moment more than 5000 ms after it appeared, and cleans up at the end.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "shell/AEngineStartupHost.h"
#include "shell/ARecentFileList.h"
#include "shell/AStartup.h"
#include "shell/ui/AProgramDatabaseUi.h"

class AMainFrame;
#include "shell/ui/AAboutDialog.h"

class ATelvanApp : public QObject, public AEngineStartupHost {
    Q_OBJECT
public:
    static constexpr int kSplashIdleMs = 5000;

    ATelvanApp();
    ~ATelvanApp() override;

    // The start with the words of the command line; false ends the program.
    bool InitInstance(std::vector<std::string> words);
    // Takes the window system's request to start as an icon ("-iconic", the X toolkit's own
    // option) out of the words; true when it was there.
    static bool TakeIconicRequest(std::vector<std::string>& words);
    // The start is minimised: no splash, the main window comes up as an icon.
    void SetStartsMinimized(bool minimized) { m_startsMinimized = minimized; }
    // The end: the main window goes, then the engine and the rights object.
    int ExitInstance();

    AMainFrame* MainFrame() const { return m_frame.get(); }
    ASplashDialog* Splash() const { return m_splash; }
    // How long the splash stays at least before an idle moment removes it (tests shorten it).
    void SetSplashTime(int milliseconds) { m_splashTime = milliseconds; }
    AStartup& Startup() { return m_startup; }
    const std::string& DdeTopic() const { return m_ddeTopic; }

    // ---- windows of the start-up host ----
    void ShowNetworkButton(bool show) override;
    bool LoadMapi() override;
    void UnloadMapi() override;
    bool ShowSplash() override;
    void RemoveSplash() override;
    bool CreateMainFrame() override;
    void DestroyMainFrame() override;
    void ShowMainFrame(bool maximized) override;
    bool RunSetupDialog() override;
    bool RunPreferences() override;
    bool ControlShiftHeld() override;
    bool StartsMinimized() override;
    void ShowStartMessage() override;
    void SetStatusMessage(int stringId) override;
    bool OpenDatabase(const std::string& path, const std::string& description, bool askToCreate) override;
    bool RestoreFromFile(const std::string& backupPath) override;
    void SetDdeTopic(const std::string& topic) override;

    // ---- the file commands while no database is open ----
    // File New, Open, Delete and Rebuild Indexes; false for any other command.
    bool OnApplicationCommand(int commandId);
    void OnFileNew();
    void OnFileOpen();
    void OnFileDelete();
    void OnFileRebuildIndexes();
    // Opens the recent-file entry at the place (0 = first); an entry whose file is gone leaves
    // the list when its open fails.
    void OpenRecentFile(size_t index);
    const ARecentFileList& RecentFiles() const { return m_recentFiles; }
    // Puts a database just opened first in the list (as a whole path), stores the list and
    // shows it in the File menu.
    void AddRecentFile(const std::string& path);
    // Forgets what is kept for a database that was deleted, or is about to be made anew under
    // its name: its settings and its entry in the recent-file list.
    void ForgetDatabase(const std::string& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RepaintMainWindow();
    // The event loop is about to wait: the splash goes once its time has passed.
    void OnIdle();
    // After an open: "ListActivate" makes the List window the active one, then "MDIZoomed"
    // maximises the active pane again.
    void ApplyPaneSettings();
    // The File menu shows the recent-file list as it now is, and the settings file keeps it.
    void StoreRecentFiles();
    AProgramDatabaseUi m_databaseUi;
    AStartup m_startup;
    std::unique_ptr<AMainFrame> m_frame;
    QPointer<ASplashDialog> m_splash;
    QElapsedTimer m_splashTick;
    int m_splashTime = kSplashIdleMs;
    QMetaObject::Connection m_idleWatch;
    std::string m_ddeTopic;
    bool m_startsMinimized = false;
    ARecentFileList m_recentFiles;
    // Reports (engine errors) in the message window over the main window while there is one.
    class AReportPrompts;
    std::unique_ptr<AReportPrompts> m_reportPrompts;
    // Long work shows the library's progress window over the main window while there is one.
    class AProgressWindows;
    std::unique_ptr<AProgressWindows> m_progressWindows;
};

// The one application object while the program runs (null before and after).
extern ATelvanApp* theApp;
