#include "phonebook/ui/APhonebookWindows.h"

#include <QApplication>
#include <QShortcut>
#include <QTimer>

#include "database/ADBFileSet.h"
#include "database/AUserRights.h"
#include "foundation/ui/MWindowUtil.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AChooseListViewDialog.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/ARecordPane.h"
#include "foundation/MIniFile.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AFrameRules.h"
#include "shell/ui/ACommandTarget.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ATelvanApp.h"
#include "foundation/ui/MResourceText.h"

namespace {


bool IsListViewCommand(int id) {
    switch (id) {
    case kCmdListSelectAll:
    case kCmdListDeselectAll:
    case kCmdListSelectRange:
    case kCmdListDeleteSelections:
    case kCmdListLocate:
    case kCmdListView:
    case kCmdViewPendingCalls:
    case kCmdCopyRecords:
    case kCmdPasteRecords: return true;
    default: return false;
    }
}

// Commands whose windows belong to other parts of the program and are not in this build.
bool IsListCommandBuilt(int id) { (void)id; return true; }

// The List window's dialog commands that the main window rules by feature rights alone.
bool IsListDialogCommand(int id) {
    switch (id) {
    case kCmdListFind:
    case kCmdListSearchPhones:
    case kCmdListSearchFields:
    case kCmdListReplace:
    case kCmdListAssignCategories: return true;
    default: return false;
    }
}

bool IsListDialogCommandEnabled(int id, AUserRights& rights) {
    bool writable = !rights.IsReadOnly();
    switch (id) {
    case kCmdListFind: return rights.IsFeatureEnabled(47);
    case kCmdListSearchPhones: return rights.IsFeatureEnabled(78);
    case kCmdListSearchFields: return rights.IsFeatureEnabled(79);
    case kCmdListReplace: return writable && rights.IsFeatureEnabled(48);
    case kCmdListAssignCategories: return writable && rights.IsFeatureEnabled(49);
    default: return false;
    }
}

}  // namespace

// The List window's commands as the main window hands them on.
class APhonebookWindows::ListTarget : public ACommandTarget {
public:
    explicit ListTarget(APhonebookWindows& owner) : m_owner(owner) {}

    void RegisterPasteHotkey() override {
        if (AListPane* pane = m_owner.ListPane()) pane->RegisterPasteHotkey();
    }

    bool UpdateCommand(int id, ACommandUpdate& update) override {
        if (!IsListViewCommand(id)) return false;
        AListPane* pane = m_owner.ListPane();
        update.handled = true;
        update.enabled = pane && IsListCommandBuilt(id) && pane->View().IsCommandEnabled(id) &&
                         (id != kCmdListView || m_owner.m_document.CanChooseListView());
        return true;
    }

    bool OnCommand(int id) override {
        if (!IsListViewCommand(id)) return false;
        AListPane* pane = m_owner.ListPane();
        if (pane && IsListCommandBuilt(id)) pane->RunCommand(id);
        return true;
    }

private:
    APhonebookWindows& m_owner;
};

// The document's commands, offered first for every command the main window does not give to
// a view.
class APhonebookWindows::DocumentTarget : public ACommandTarget {
public:
    explicit DocumentTarget(APhonebookWindows& owner) : m_owner(owner) {}

    bool UpdateCommand(int id, ACommandUpdate& update) override {
        ADatabaseDoc& document = m_owner.m_document;
        AUserRights& rights = CurrentRights();
        update.handled = true;
        if (document.HandlesCommand(id)) {
            update.enabled = document.IsCommandEnabled(id);
            return true;
        }
        if (IsListDialogCommand(id)) {
            update.enabled = HasList() && IsListDialogCommandEnabled(id, rights);
            return true;
        }
        switch (id) {
        // The list orders of the View menu act on the List window.
        case kCmdViewRecentCategories:
        case kCmdViewAllCategories: update.enabled = HasList(); return true;
        case kCmdViewByLastName: update.enabled = HasList() && rights.IsFeatureEnabled(35); return true;
        case kCmdViewByCompany: update.enabled = HasList() && rights.IsFeatureEnabled(36); return true;
        // The List window's font.
        case kCmdListFont: update.enabled = m_owner.ListPane() != nullptr; return true;
        // Copy Address(es) belongs to the window that is active: the Record window while it
        // holds the focus, else the List window.
        case kCmdCopyAddresses: {
            if (ACommandTarget* record = ActiveRecordTarget()) {
                ACommandUpdate answer;
                update.enabled = record->UpdateCommand(kCmdCopyAddress, answer) && answer.enabled;
            } else {
                AListPane* pane = m_owner.ListPane();
                update.enabled = pane && pane->View().IsCommandEnabled(kCmdCopyAddresses);
            }
            return true;
        }
        // The Record window decides and runs these.
        case kCmdNextCall:
        case kCmdTimeStampNotes:
        case kCmdDialPrimary: {
            ACommandTarget* record = RecordTarget();
            ACommandUpdate answer;
            update.enabled = record && record->UpdateCommand(id, answer) && answer.enabled;
            return true;
        }
        default: return false;
        }
    }

    bool OnCommand(int id) override {
        ADatabaseDoc& document = m_owner.m_document;
        if (document.HandlesCommand(id)) return document.OnCommand(id);
        if (IsListDialogCommand(id)) {
            AListPane* pane = m_owner.ListPane();
            if (pane && HasList() && IsListDialogCommandEnabled(id, CurrentRights())) pane->RunCommand(id);
            return true;
        }
        switch (id) {
        case kCmdViewRecentCategories:
        case kCmdViewAllCategories:
        case kCmdViewByLastName:
        case kCmdViewByCompany:
        case kCmdListFont:
            if (AListPane* pane = m_owner.ListPane()) pane->RunCommand(id);
            return true;
        case kCmdCopyAddresses:
            if (ACommandTarget* record = ActiveRecordTarget()) {
                ACommandUpdate update;
                if (record->UpdateCommand(kCmdCopyAddress, update) && update.enabled) record->OnCommand(kCmdCopyAddress);
            } else if (AListPane* pane = m_owner.ListPane()) {
                pane->RunCommand(kCmdCopyAddresses);
            }
            return true;
        case ID_ALPHA_FIRST:
        case ID_ALPHA_LAST:
            if (AListPane* pane = m_owner.ListPane()) pane->RunCommand(id == ID_ALPHA_FIRST ? kCmdListFirst : kCmdListLast);
            return true;
        case kCmdNextCall:
        case kCmdTimeStampNotes:
        case kCmdDialPrimary:
            if (ACommandTarget* record = RecordTarget()) {
                ACommandUpdate update;
                if (record->UpdateCommand(id, update) && update.enabled) record->OnCommand(id);
            }
            return true;
        default: break;
        }
        if (id > ID_ALPHA_FIRST && id < ID_ALPHA_LAST) {
            // A letter of the alphabet bar is typed into the List window.
            QString letters = QString::fromUtf8(FindResourceString(AlphabetLettersId(theWinIni.GetInt("intl", "iCountry", 0))));
            int position = id - ID_ALPHA_LETTER_BASE;
            AListPane* pane = m_owner.ListPane();
            if (pane && position < letters.size()) {
                pane->View().OnChar(letters.at(position).unicode());
                pane->viewport()->update();
            }
            return true;
        }
        return false;
    }

    bool QueryClose() override { return m_owner.m_document.SaveModified(); }

private:
    // The Record window's target when it is the active window: it holds the focus, or it is
    // the only window shown.
    ACommandTarget* ActiveRecordTarget() const {
        ARecordPane* record = m_owner.RecordPane();
        if (!record || !record->isVisible()) return nullptr;
        QWidget* focus = QApplication::focusWidget();
        const bool focused = focus && (focus == record || record->isAncestorOf(focus));
        ADatabaseFrame* list = m_owner.ListFrame();
        if (!focused && list && list->isVisible()) return nullptr;
        return RecordTarget();
    }
    ACommandTarget* RecordTarget() const {
        AMainFrame* frame = m_owner.Frame();
        return frame ? frame->CommandTarget(AMainFrame::TargetSlot::RecordView) : nullptr;
    }
    bool HasList() const {
        AListPane* pane = m_owner.ListPane();
        return pane && pane->View().GetListDatabase();
    }
    APhonebookWindows& m_owner;
};

APhonebookWindows::APhonebookWindows(AMainFrame* frame)
    : m_frame(frame), m_listTarget(std::make_unique<ListTarget>(*this)),
      m_documentTarget(std::make_unique<DocumentTarget>(*this)) {
    m_document.SetHost(this);
    m_document.SetDialogs(&m_dialogs);
}

void APhonebookWindows::SetDialogs(ADocumentDialogs* dialogs) { m_document.SetDialogs(dialogs ? dialogs : &m_dialogs); }

APhonebookWindows::~APhonebookWindows() {
    if (GetDocumentManager() == this) SetDocumentManager(nullptr);
    CloseDocument();
    CloseSearchDialogs(true);
    delete m_listFrame.data();
    delete m_recordPane.data();
    m_document.SetHost(nullptr);
    m_document.SetDialogs(nullptr);
}

AMainFrame* APhonebookWindows::Frame() const {
    if (m_frame) return m_frame;
    return theApp ? theApp->MainFrame() : nullptr;
}

AListPane* APhonebookWindows::ListPane() const { return m_listFrame ? &m_listFrame->Pane() : nullptr; }

void APhonebookWindows::WatchFrame(AMainFrame* frame) {
    if (!frame || m_watched == frame) return;
    m_watched = frame;
    // The main window closes the database with it, while the engine still runs, and the three
    // search dialogs it owns (each keeps its place for the next time, as its own close does).
    connect(frame, &AMainFrame::frameClosing, this, [this] {
        CloseDocument();
        CloseSearchDialogs(true);
    });
}

bool APhonebookWindows::OpenDocument(const std::string& path, const std::string& description, bool askToCreate) {
    WatchFrame(Frame());
    m_dialogs.SetParent(Frame());
    if (!m_document.OpenDatabase(path.c_str(), description.c_str(), askToCreate)) return false;
    if (!m_listFrame) CreateWindows();
    UpdateTitle();
    return true;
}

bool APhonebookWindows::CreateDocument(const std::string& path, const std::string& description, int32_t sortFlags,
                                       bool replace) {
    WatchFrame(Frame());
    m_dialogs.SetParent(Frame());
    if (!m_document.CreateDatabase(path.c_str(), description.c_str(), sortFlags, replace)) return false;
    if (!m_listFrame) CreateWindows();
    UpdateTitle();
    return true;
}

void APhonebookWindows::CreateWindows() {
    AMainFrame* frame = Frame();
    m_listFrame = new ADatabaseFrame(m_document);
    AListPane& pane = m_listFrame->Pane();
    QPointer<AMainFrame> target(frame);
    pane.statusSink = [this, target](const QString& text) {
        if (target) target->SetStatusText(text);
        // The line shows the selection after every change of it: the search dialogs follow.
        for (const QPointer<AListSearchDialog>& dialog : {m_findDialog, m_phoneDialog, m_fieldDialog})
            if (dialog) dialog->ListChanged();
    };
    pane.searchDialogSink = [this](int id) { OpenSearchDialog(id); };
    pane.alphabetSink = [this, target](const QString& letter) {
        if (!target || !m_listFrame) return;
        bool letterMode = m_listFrame->Pane().View().GetListType() == kListRolodex;
        target->SetAlphabetBarState(true, letterMode, letter);
    };
    m_recordPane = new ARecordPane();
    // Other programs reach the List window through the DDE server.
    m_ddeList = std::make_unique<ADdeListViewAdapter>(pane.View());
    m_ddeList->Document().fileOpen = [target] {
        if (target) target->RunCommand(kCmdFileOpen);
    };
    SetDdeListView(m_ddeList.get());
    if (frame) {
        frame->SetListPane(m_listFrame);
        frame->SetRecordPane(m_recordPane);
        frame->SetCommandTarget(AMainFrame::TargetSlot::Document, m_documentTarget.get());
        frame->SetCommandTarget(AMainFrame::TargetSlot::ListView, m_listTarget.get());
        frame->SetAlphabetBarState(true, pane.View().GetListType() == kListRolodex, QString());
        // The Record window registers itself as the main window's Record view.
        m_recordPane->SetMainFrame(frame);
    }
    AddPaneKeys();
    BindSearchDialogs();
    // Its first update shows the last record (or the List window's first line).
    m_recordPane->Attach(&m_document);
    pane.View().UpdateStatusText();
}

void APhonebookWindows::AddPaneKeys() {
    // The List window's keys for the document's and the Record window's commands; the main
    // window decides whether each is enabled.
    const std::pair<QKeySequence, int> listKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_W), kCmdFileClose},
        {QKeySequence(Qt::CTRL | Qt::Key_G), kCmdIntegrityTest},
        {QKeySequence(Qt::Key_Insert), kCmdDocRecordNew},
        {QKeySequence(Qt::Key_F3), kCmdDialPrimary},
        {QKeySequence(Qt::Key_F4), kCmdNextCall},
        {QKeySequence(Qt::Key_F5), kCmdTimeStampNotes},
    };
    // The document's keys work from the Record window as well; F3, F4 and F5 are its own.
    for (QWidget* pane : {static_cast<QWidget*>(m_listFrame.data()), static_cast<QWidget*>(m_recordPane.data())}) {
        for (const auto& [key, command] : listKeys) {
            if (pane == m_recordPane && (command == kCmdDialPrimary || command == kCmdNextCall || command == kCmdTimeStampNotes))
                continue;
            auto* shortcut = new QShortcut(key, pane);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, command = command] {
                if (AMainFrame* frame = Frame()) frame->RunCommand(command);
            });
        }
    }
    // Ctrl+F6 in either pane goes to the other one.
    auto* toRecord = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), m_listFrame);
    toRecord->setContext(Qt::WidgetWithChildrenShortcut);
    connect(toRecord, &QShortcut::activated, this, [this] {
        if (m_recordPane && m_recordPane->isVisible()) m_recordPane->FocusPage();
    });
    auto* toList = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), m_recordPane);
    toList->setContext(Qt::WidgetWithChildrenShortcut);
    connect(toList, &QShortcut::activated, this, [this] {
        if (m_listFrame && m_listFrame->isVisible()) m_listFrame->Pane().setFocus(Qt::OtherFocusReason);
    });
}

void APhonebookWindows::OpenSearchDialog(int id) {
    AListPane* pane = ListPane();
    if (!pane) return;
    QPointer<AListSearchDialog>& slot =
        id == kCmdListFind ? m_findDialog : id == kCmdListSearchPhones ? m_phoneDialog : m_fieldDialog;
    if (!slot) {
        // The main window owns it; it follows the List window until it is closed.
        if (id == kCmdListFind)
            slot = new AFindDialog(Frame());
        else
            slot = new ATableSearchDialog(Frame(), id == kCmdListSearchPhones);
        slot->SetView(pane);
        slot->show();
    } else {
        slot->SelectSearchText();
    }
    slot->raise();
    slot->activateWindow();
}

void APhonebookWindows::BindSearchDialogs() {
    AListPane* pane = ListPane();
    for (QPointer<AListSearchDialog>* slot : {&m_findDialog, &m_phoneDialog, &m_fieldDialog})
        if (*slot) (*slot)->SetView(pane);
}

void APhonebookWindows::CloseSearchDialogs(bool all) {
    for (QPointer<AListSearchDialog>* slot : {&m_findDialog, &m_phoneDialog, &m_fieldDialog}) {
        if (!*slot) continue;
        (*slot)->SetView(nullptr);
        if (all || slot == &m_findDialog) {
            (*slot)->OnCancel();
            *slot = nullptr;
        }
    }
}

void APhonebookWindows::CloseDocumentWindows() {
    // Find goes with the List window; Search Phone Numbers and Search User Fields stay, bound
    // to no List window (their OK disabled) until one comes again.
    CloseSearchDialogs(false);
    if (m_ddeList) {
        if (GetDdeListView() == m_ddeList.get()) SetDdeListView(nullptr);
        // A DDE command may be closing the document from inside the adapter: it goes once
        // that command has returned.
        m_retiredDde.push_back(std::move(m_ddeList));
        QTimer::singleShot(0, this, [this] { m_retiredDde.clear(); });
    }
    AMainFrame* frame = Frame();
    if (frame) {
        if (frame->CommandTarget(AMainFrame::TargetSlot::ListView) == m_listTarget.get())
            frame->SetCommandTarget(AMainFrame::TargetSlot::ListView, nullptr);
        if (frame->CommandTarget(AMainFrame::TargetSlot::Document) == m_documentTarget.get())
            frame->SetCommandTarget(AMainFrame::TargetSlot::Document, nullptr);
    }
    // The windows let go of the document now; the widgets themselves go once the event that
    // closed them (possibly one of their own) has been handled.
    if (m_listFrame) {
        ADatabaseFrame* list = m_listFrame;
        m_listFrame = nullptr;
        list->Pane().statusSink = nullptr;
        list->Pane().alphabetSink = nullptr;
        list->Pane().View().OnDestroy();
        if (frame && frame->ListPane() == list) frame->SetListPane(nullptr);
        list->hide();
        list->deleteLater();
    }
    if (m_recordPane) {
        ARecordPane* record = m_recordPane;
        m_recordPane = nullptr;
        record->SetMainFrame(nullptr);
        record->Attach(nullptr);
        if (frame && frame->RecordPane() == record) frame->SetRecordPane(nullptr);
        record->hide();
        record->deleteLater();
    }
    if (frame) {
        frame->SetDatabase(QString(), QString());
        frame->SetStatusText(QString());
    }
}

bool APhonebookWindows::RestoreFromFile(const std::string& backupPath) {
    bool restored = m_document.RestoreFromFile(backupPath.c_str());
    RepaintMainWindow();
    return restored;
}

std::string APhonebookWindows::DocumentPath() const { return m_document.GetDatabasePath().GetText(); }

std::string APhonebookWindows::DocumentDescription() const { return m_document.GetDescription().GetText(); }

bool APhonebookWindows::SaveModified() { return m_document.SaveModified(); }

void APhonebookWindows::CloseDocument() {
    if (m_document.IsOpen()) m_document.CloseDatabase();
    CloseDocumentWindows();
}

void APhonebookWindows::RepaintMainWindow() {
    if (AMainFrame* frame = Frame()) PaintNow(frame);
}

void APhonebookWindows::UpdateTitle() {
    AMainFrame* frame = Frame();
    if (!frame) return;
    frame->SetDatabase(ToQString(m_document.GetDatabasePath()), ToQString(m_document.GetDescription()));
}

void APhonebookWindows::AddToRecentFileList(const char* path) {
    if (theApp && path) theApp->AddRecentFile(path);
}

void APhonebookWindows::RemoveDatabaseSettings(const char* path) {
    if (!path || !*path) return;
    if (theApp) theApp->ForgetDatabase(path);
    else ADocumentHost::RemoveDatabaseSettings(path);
}

void APhonebookWindows::SetStatusText(const char* text) {
    if (AMainFrame* frame = Frame()) frame->SetStatusText(QString::fromUtf8(text ? text : ""));
}

void APhonebookWindows::SetStatusPathText(const std::string& path, const std::string& words) {
    if (AMainFrame* frame = Frame()) frame->SetStatusPathText(QString::fromStdString(path), QString::fromStdString(words));
}
