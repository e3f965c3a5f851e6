#include "phonebook/ui/ARecordPane.h"

#include <cstdio>
#include <string>

#include <QApplication>
#include <QFontDialog>
#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QShortcut>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MTBButtonRecord.h"
#include "foundation/CalTime.h"
#include "foundation/ui/MDateDialog.h"
#include "foundation/ui/MDialogBuilder.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ui/ASelectCategoriesDialog.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MEditDesc.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MToolBar.h"
#include "shell/ui/AMainFrame.h"

namespace {

constexpr const char* kProduct = "ORLO Telvan";
// Help topic of the call date dialogs.
constexpr std::uint32_t kCallDateHelp = 3440;

// Page buttons: command, icon while the page is empty, icon while it holds data, the page's
// number on the button face.
struct APageButton {
    int command;
    int emptyIcon;
    int dataIcon;
    int number;
};
constexpr APageButton kPageButtons[] = {
    {kCmdPageMain, 213, 216, 1},         {kCmdPagePhones, 231, 230, 2},
    {kCmdPageFields, 220, 219, 3},       {kCmdPageFirstNotes, 227, 226, 4},
    {kCmdPageSecondNotes, 229, 228, 5},  {kCmdPageSecondAddress, 214, 217, 6},
    {kCmdPageThirdAddress, 215, 218, 7},
};

// The page icons: the page's number, outlined while the page is empty, filled when it holds data.
QIcon PageIcon(int iconId) {
    for (const APageButton& b : kPageButtons) {
        if (iconId != b.emptyIcon && iconId != b.dataIcon) continue;
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        bool data = iconId == b.dataIcon;
        p.setPen(QPen(QColor(0, 0, 128), 1.5));
        p.setBrush(data ? QColor(0, 0, 128) : QColor(255, 255, 255));
        p.drawRoundedRect(QRectF(2, 2, 16, 16), 3, 3);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(data ? Qt::white : QColor(0, 0, 128));
        p.drawText(QRect(2, 2, 16, 16), Qt::AlignCenter, QString::number(b.number));
        return QIcon(pixmap);
    }
    // The navigation arrows of the command bar.
    static const std::map<int, QString> kArrows = {{1247, "<<"}, {1244, "<"}, {1243, ">"}, {1246, ">>"}};
    auto it = kArrows.find(iconId);
    if (it == kArrows.end()) return QIcon();
    QPixmap pixmap(24, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, it->second);
    return QIcon(pixmap);
}

QString FromModel(const MString& text) {
    QString s = QString::fromUtf8(text.GetText());
    s.replace("\r\n", "\n");
    return s;
}

std::string ToModel(const QString& text) {
    QString s = text;
    s.replace("\r\n", "\n");
    s.replace("\n", "\r\n");
    return s.toStdString();
}

// The commands the Record window answers in the main window (1242 is Duplicate's key).
bool IsRecordCommand(int id) {
    switch (id) {
        case kCmdRecordNew: case kCmdRecordEdit: case kCmdRecordDelete: case kCmdRecordSave:
        case kCmdRecordCancel: case kCmdRecordPrint: case kCmdRecordDuplicate: case kCmdRecordDuplicateKey:
        case kCmdRecordNext: case kCmdRecordNextLetter: case kCmdRecordPrevious: case kCmdRecordPreviousLetter:
        case kCmdPageMain: case kCmdPageSecondAddress: case kCmdPageThirdAddress: case kCmdPageFirstNotes:
        case kCmdPageSecondNotes: case kCmdPagePhones: case kCmdPageFields: case kCmdReservedFlagged:
        case kCmdReservedUnflagged: case kCmdReservedShown: case kCmdReserved1302: case kCmdReserved1303:
        case kCmdNextCall: case kCmdTimeStampNotes: case kCmdDialPrimary: case kCmdCopyAddress:
        case kCmdRecordFont:
            return true;
        default:
            return false;
    }
}

// The pages' font the user chose ("RecordFont"); read again from the file each time.
MProfileFont& RecordPageFontSetting() {
    static MProfileFont font(&theIniFile, kProduct, "RecordFont");
    font.SetSection(kProduct, true);
    return font;
}

// The page's layout in the chosen face and size; the layout's own without a choice. The
// layout's units follow the font, so a larger font makes a larger page, not cut texts.
MDialogTemplate WithRecordFont(MDialogTemplate layout, bool& bold, bool& italic) {
    MProfileFont& stored = RecordPageFontSetting();
    bold = italic = false;
    if (!stored.IsSet() || !*stored.GetFaceName()) return layout;
    layout.style |= DS_SETFONT;
    layout.faceName = stored.GetFaceName();
    if (stored.GetPointSize() > 0) layout.pointSize = std::clamp<int>(stored.GetPointSize(), 4, 72);
    else if (layout.pointSize <= 0) layout.pointSize = 8;
    bold = stored.GetLogFont().lfWeight >= 600;
    italic = stored.GetLogFont().lfItalic != 0;
    return layout;
}

// The font a page in that layout is built with.
QFont PageFont(const MDialogTemplate& shown, bool bold, bool italic) {
    QFont font = DialogFontFor(shown);
    if (bold) font.setBold(true);
    if (italic) font.setItalic(true);
    return font;
}

// The size of the page of that layout as built, before it is stretched to the window's width.
QSize PageLayoutSize(const MDialogTemplate& layout) {
    bool bold = false, italic = false;
    const MDialogUnits units = MDialogUnits::ForFont(PageFont(WithRecordFont(layout, bold, italic), bold, italic));
    return {units.X(layout.cx), units.Y(layout.cy)};
}

// Rows of three whose gaps the layout closes after stretching.
constexpr int kRows[][3] = {
    {IDC_REC_FIRST_NAME, IDC_REC_MIDDLE_NAME, IDC_REC_LAST_NAME},
    {IDC_REC_CITY, IDC_REC_STATE, IDC_REC_ZIP},
    {IDC_REC_CITY2, IDC_REC_STATE2, IDC_REC_ZIP2},
    {IDC_REC_CITY3, IDC_REC_STATE3, IDC_REC_ZIP3},
};

// Caret positions: the model counts the characters (code points) of its text, whose line ends
// are two characters; a widget counts the UTF-16 units of the shown text, whose line ends are one.
int ModelPosition(const QString& shown, int position) {
    int chars = 0;
    for (int i = 0; i < std::min<int>(position, static_cast<int>(shown.size())); ++i) {
        if (shown[i].isLowSurrogate()) continue;
        chars += shown[i] == QLatin1Char('\n') ? 2 : 1;
    }
    return chars;
}

int WidgetPosition(const QString& shown, int chars) {
    int i = 0;
    const int size = static_cast<int>(shown.size());
    for (int seen = 0; i < size && seen < chars;) {
        seen += shown[i] == QLatin1Char('\n') ? 2 : 1;
        i += shown[i].isHighSurrogate() && i + 1 < size ? 2 : 1;
    }
    return i;
}

}  // namespace

ARecordPane::ARecordPane(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_page = new QWidget(this);
    m_page->setAutoFillBackground(true);
    m_page->installEventFilter(this);
    m_layout->addWidget(m_page, 1);
    if (theIniFile.GetBool(kProduct, "ShowRecordButtonBar", true)) CreateButtonBar();
    if (theIniFile.GetBool(kProduct, "ShowRecordCommandBar", true)) CreateCommandBar();
    m_view.SetHost(this);
    FollowIntlChanges(this, [this] { m_view.ShowDatesAgain(); });
    setWindowTitle(QString::fromUtf8(MString(IDS_REC_WINDOW_CAPTION).GetText()));
    // A series of size changes lays the page out once, after the last of them.
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kRebuildDelay);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] { m_view.RebuildPage(); });
    // A command has returned once the program is back in its own event loop with no command
    // running: not in a dialog's or a question's loop, nor in work that lets events through.
    m_commandEndTimer.setSingleShot(true);
    connect(&m_commandEndTimer, &QTimer::timeout, this, [this] {
        if (MLongCommand::Running() > 0 || QThread::currentThread()->loopLevel() > 1) {
            m_commandEndTimer.start(kCommandEndPoll);
            return;
        }
        m_view.ShowListRecordAfterCommand();
        UpdateCommands();
    });
    // The Record window's own keys: dial, next call, time stamp.
    for (auto [key, command] : {std::pair{Qt::Key_F3, kCmdDialPrimary}, std::pair{Qt::Key_F4, kCmdNextCall},
                                std::pair{Qt::Key_F5, kCmdTimeStampNotes}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, command = command] { RunCommand(command); });
    }
}

ARecordPane::~ARecordPane() {
    m_page->removeEventFilter(this);
    m_rebuildTimer.stop();
    m_commandEndTimer.stop();
    SetMainFrame(nullptr);
    m_view.OnDestroy();
    m_view.SetHost(nullptr);
}

void ARecordPane::Attach(ADatabaseDoc* document) {
    if (document) {
        m_view.OnInitialUpdate(document);
    } else {
        m_view.OnDestroy();
        m_view.BindDocument(nullptr);
    }
    UpdateCommands();
}

void ARecordPane::SetMainFrame(AMainFrame* frame) {
    if (m_frame == frame) return;
    if (m_frame) {
        m_frame->removeEventFilter(this);
        if (m_frame->CommandTarget(AMainFrame::TargetSlot::RecordView) == this) {
            m_frame->SetCommandTarget(AMainFrame::TargetSlot::RecordView, nullptr);
        }
    }
    m_frame = frame;
    if (m_frame) {
        m_frame->installEventFilter(this);
        m_frame->SetCommandTarget(AMainFrame::TargetSlot::RecordView, this);
    }
}

// ---- the main window ---------------------------------------------------------------------------
bool ARecordPane::UpdateCommand(int commandId, ACommandUpdate& update) {
    if (commandId == kCmdRecordButtonBar || commandId == kCmdRecordCommandBar) {
        bool on = (commandId == kCmdRecordButtonBar ? m_buttonBar : m_commandBar) != nullptr;
        update.enabled = true;
        update.check = on ? ACheck::Checked : ACheck::Unchecked;
        return true;
    }
    if (!IsRecordCommand(commandId)) return false;
    update.enabled = m_view.IsCommandEnabled(commandId);
    if (CommandPage(commandId)) update.check = m_view.IsCommandChecked(commandId) ? ACheck::Checked : ACheck::Unchecked;
    return true;
}

bool ARecordPane::OnCommand(int commandId) {
    if (commandId == kCmdRecordButtonBar) {
        ToggleButtonBar();
    } else if (commandId == kCmdRecordCommandBar) {
        ToggleCommandBar();
    } else if (IsRecordCommand(commandId)) {
        RunCommand(commandId);
    } else {
        return false;
    }
    return true;
}

void ARecordPane::OnBarSettingsChanged() {
    m_view.UpdatePageIndicators();
    UpdateCommands();
}

bool ARecordPane::QueryClose() {
    bool ok = m_view.OnQueryEndSession();
    // A window that goes needs no new command states, and reading them (the record's place in
    // the order) must not hold the close up with a message.
    if (!ok) UpdateCommands();
    return ok;
}

void ARecordPane::SaveForProgramEnd() {
    std::string why;
    if (!m_view.SaveForProgramEnd(why))
        std::fprintf(stderr, "orlotvn: the Record window's unsaved changes could not be saved and were dropped (%s)\n",
                     why.c_str());
    UpdateCommands();
}

int ARecordPane::GetMenuStringId(int commandId) { return m_frame ? m_frame->GetMenuStringId(commandId) : 0; }

void ARecordPane::UpdateMainWindow() {
    if (m_frame) m_frame->update();
}

bool ARecordPane::IsMainWindowMinimized() { return m_frame && m_frame->isMinimized(); }

void ARecordPane::SetAlphabetBarState(bool enable, bool letterMode, std::string_view letter) {
    if (m_frame)
        m_frame->SetAlphabetBarState(enable, letterMode,
                                     QString::fromUtf8(letter.data(), static_cast<qsizetype>(letter.size())));
}

void ARecordPane::AwaitCommandEnd() { m_commandEndTimer.start(0); }

void ARecordPane::ReloadBarSettings() {
    bool tips = theIniFile.GetBool(kProduct, "ToolTips", true);
    // A key that is gone counts as No here.
    if (theIniFile.GetBool(kProduct, "ShowRecordButtonBar", false) != (m_buttonBar != nullptr)) ToggleButtonBar();
    if (theIniFile.GetBool(kProduct, "ShowRecordCommandBar", false) != (m_commandBar != nullptr)) ToggleCommandBar();
    for (MToolBar* bar : {m_buttonBar, m_commandBar}) {
        if (bar) bar->EnableToolHints(tips);
    }
}

bool ARecordPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frame && event->type() == QEvent::WindowStateChange) {
        m_view.OnFrameSize(m_frame->isMinimized() ? 1 : 0);
    }
    // The page is laid out again whenever its room changes: the window's size, and a bar
    // switched on or off above it, which leaves the window's size as it is.
    // (Building a page sizes it to its layout for a moment: that is no change of room.)
    if (watched == m_page && event->type() == QEvent::Resize && !m_building) PageResized();
    return QWidget::eventFilter(watched, event);
}

void ARecordPane::keyPressEvent(QKeyEvent* event) {
    // Enter saves and Esc cancels, as the Record window's own keys.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RunCommand(kCmdRecordSave);
        event->accept();
    } else if (event->key() == Qt::Key_Escape) {
        RunCommand(kCmdRecordCancel);
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void ARecordPane::ConnectBar(MToolBar* bar) {
    connect(bar, &MToolBar::commandPosted, this, [this](int command) { RunCommand(command); });
    // The pointer over a button names its command in the main window's information line.
    connect(bar, &MToolBar::selectNotice, this, [this](int command, int code) {
        if (code == 8 && m_frame) m_frame->ShowCommandHint(command);
    });
}

void ARecordPane::CreateButtonBar() {
    m_buttonBar = new MToolBar(this, this);
    m_buttonBar->SetIconProvider(PageIcon);
    m_buttonBar->SetButtonSize(28, 26);
    m_buttonBar->setFixedHeight(m_buttonBar->Buttons().ButtonHeight() + 8);
    for (const APageButton& b : kPageButtons) {
        m_buttonBar->AddSeparator();
        m_buttonBar->AddIconButton(b.emptyIcon, b.command, nullptr, 0, 0, 0, kTBStyleRadio);
    }
    m_buttonBar->EnableToolHints(theIniFile.GetBool(kProduct, "ToolTips", true));
    ConnectBar(m_buttonBar);
    m_layout->insertWidget(0, m_buttonBar);
    m_indicators = ARecordPageIndicators();
    UpdateCommands();
}

void ARecordPane::CreateCommandBar() {
    m_commandBar = new MToolBar(this, this);
    m_commandBar->SetIconProvider(PageIcon);
    m_commandBar->SetButtonSize(52, 24);
    m_commandBar->setFixedHeight(m_commandBar->Buttons().ButtonHeight() + 8);
    for (int command : {kCmdRecordPreviousLetter, kCmdRecordPrevious, kCmdRecordNext, kCmdRecordNextLetter}) {
        m_commandBar->AddIconButton(command, command);
    }
    if (!theIniFile.GetBool(kProduct, "ReadOnly", false)) {
        m_commandBar->AddSeparator();
        m_commandBar->AddTextButton("New", kCmdRecordNew);
        m_commandBar->AddTextButton("Delete", kCmdRecordDelete);
        m_commandBar->AddTextButton("Save", kCmdRecordSave);
        m_commandBar->AddTextButton("Cancel", kCmdRecordCancel);
    }
    m_commandBar->AddSeparator();
    m_commandBar->AddTextButton("Print", kCmdRecordPrint);
    m_commandBar->EnableToolHints(theIniFile.GetBool(kProduct, "ToolTips", true));
    ConnectBar(m_commandBar);
    m_layout->insertWidget(m_buttonBar ? 1 : 0, m_commandBar);
    UpdateCommands();
}

void ARecordPane::ToggleButtonBar() {
    bool on = !m_buttonBar;
    theIniFile.WriteString(kProduct, "ShowRecordButtonBar", on ? "Yes" : "No");
    if (on) {
        CreateButtonBar();
    } else {
        delete m_buttonBar;
        m_buttonBar = nullptr;
    }
}

void ARecordPane::ToggleCommandBar() {
    bool on = !m_commandBar;
    theIniFile.WriteString(kProduct, "ShowRecordCommandBar", on ? "Yes" : "No");
    if (on) {
        CreateCommandBar();
    } else {
        delete m_commandBar;
        m_commandBar = nullptr;
    }
}

bool ARecordPane::RunCommand(int command) {
    // Its dialogs (print, dial, questions) let events through: the program's end waits for the
    // command, as for one of the main window's menus.
    MLongCommand running;
    bool ran = m_view.OnCommand(command);
    UpdateCommands();
    return ran;
}

void ARecordPane::UpdateCommands() {
    if (m_buttonBar) {
        for (const APageButton& b : kPageButtons) {
            m_buttonBar->EnableButton(b.command, m_view.IsCommandEnabled(b.command));
            m_buttonBar->CheckButton(b.command, m_view.IsCommandChecked(b.command));
        }
    }
    if (m_commandBar) {
        for (int command : {kCmdRecordPreviousLetter, kCmdRecordPrevious, kCmdRecordNext, kCmdRecordNextLetter,
                            kCmdRecordNew, kCmdRecordDelete, kCmdRecordSave, kCmdRecordCancel, kCmdRecordPrint}) {
            m_commandBar->EnableButton(command, m_view.IsCommandEnabled(command));
        }
    }
    setEnabled(m_view.GetDatabase() != nullptr);
}

bool ARecordPane::ChooseFont() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_page->font(), this, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok) return false;
    MProfileFont& stored = RecordPageFontSetting();
    const QByteArray face = chosen.family().toUtf8();
    if (face.isEmpty()) {
        stored.Clear();
        return true;
    }
    MLogFont log;
    qstrncpy(log.lfFaceName, face.constData(), sizeof log.lfFaceName);
    log.lfHeight = -QFontMetrics(chosen).height();
    log.lfWeight = chosen.bold() ? 700 : 400;
    log.lfItalic = chosen.italic() ? 1 : 0;
    stored.Set(log, 0, chosen.styleName().toUtf8().constData(), chosen.pointSize());
    return true;
}

// ---- the page ----------------------------------------------------------------------------------
void ARecordPane::PageBuilt() {
    m_building = true;
    m_syncing = true;
    for (QWidget* child : m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    auto layout = MDialogTemplate::FromResource(m_view.GetShownPage());
    m_pageSize = QSize();
    if (layout) {
        // Edits whose layout text is their description show it while empty.
        std::map<int, MControlFactory> overrides;
        for (const ARecordControl& c : m_view.GetPage().Controls()) {
            if (c.kind == ARecordControlKind::Edit && !c.description.IsEmpty()) {
                overrides[c.id] = [](const MDialogItemTemplate& i, QWidget* p) { return new MEditDesc(i, p); };
            }
        }
        bool bold = false, italic = false;
        const MDialogTemplate shown = WithRecordFont(*layout, bold, italic);
        BuildDialogControls(m_page, shown, &overrides);
        m_page->setFont(PageFont(shown, bold, italic));
        m_pageSize = PageLayoutSize(*layout);
    }
    // Controls of fields the user may not see go; their labels stay.
    for (QWidget* child : m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        int id = GetControlId(child);
        if (id > 0 && !m_view.GetPage().Has(id)) {
            delete child;
        } else if (id > 0) {
            Connect(child, id);
        }
    }
    // The page stretches to the pane's width; it keeps the height of its layout.
    m_page->setMinimumSize(0, m_pageSize.isEmpty() ? 0 : m_page->childrenRect().bottom() + 4);
    m_layout->setGeometry(rect());
    m_building = false;
    m_syncing = false;
    LayoutPage();
    UpdateCommands();
}

void ARecordPane::LayoutPage() {
    if (m_pageSize.isEmpty() || IsMainWindowMinimized()) return;
    QSize client = m_page->size();
    if (client.width() <= 0 || client.height() <= 0) return;
    const QList<QWidget*> children = m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (client.width() != m_pageSize.width()) {
        bool notes = FindControl(m_page, IDC_REC_FIRST_NOTE) || FindControl(m_page, IDC_REC_SECOND_NOTE);
        int rx = client.width() * 100 / m_pageSize.width();
        int ry = notes ? client.height() * 100 / m_pageSize.height() : 100;
        m_pageSize = client;
        auto scale = [](int ratio, int edge) { return (ratio * edge + 99) / 100; };
        for (QWidget* child : children) {
            QRect g = child->geometry();
            int left = scale(rx, g.left()), right = scale(rx, g.left() + g.width());
            int top = g.top(), bottom = g.top() + g.height();
            if (notes) {
                top = scale(ry, top);
                bottom = scale(ry, bottom);
            }
            child->setGeometry(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
        }
    }
    // Rows of three edits sit edge to edge again; the third keeps its right edge.
    for (const auto& row : kRows) {
        QWidget* a = FindControl(m_page, row[0]);
        QWidget* b = FindControl(m_page, row[1]);
        QWidget* c = FindControl(m_page, row[2]);
        if (!a || !b || !c) continue;
        b->move(a->geometry().right() + 1, b->y());
        int end = c->geometry().right() + 1;
        int begin = b->geometry().right() + 1;
        c->setGeometry(begin, c->y(), std::max(end - begin, 1), c->height());
    }
    StretchNotes();
}

void ARecordPane::CommandsChanged() {
    if (m_commandsPending) return;
    m_commandsPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_commandsPending = false;
        UpdateCommands();
    }, Qt::QueuedConnection);
}

void ARecordPane::Connect(QWidget* control, int id) {
    // The logic keeps each edit's caret (the time stamp goes there); the edit tells it where the
    // person put it, before any text that the caret belongs to.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        auto caret = [this, id, edit] {
            if (m_syncing) return;
            const QString shown = edit->text();
            int from = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            int to = edit->hasSelectedText() ? edit->selectionEnd() : from;
            m_view.OnControlSelection(id, ModelPosition(shown, from), ModelPosition(shown, to));
        };
        connect(edit, &QLineEdit::cursorPositionChanged, this, caret);
        connect(edit, &QLineEdit::selectionChanged, this, caret);
        connect(edit, &QLineEdit::textEdited, this, [this, id, caret](const QString& text) {
            if (m_syncing) return;
            caret();
            m_view.OnControlText(id, ToModel(text).c_str());
            UpdateCommands();
        });
    } else if (auto* mle = qobject_cast<QPlainTextEdit*>(control)) {
        auto caret = [this, id, mle] {
            if (m_syncing) return;
            const QString shown = mle->toPlainText();
            QTextCursor cursor = mle->textCursor();
            m_view.OnControlSelection(id, ModelPosition(shown, cursor.selectionStart()),
                                      ModelPosition(shown, cursor.selectionEnd()));
        };
        connect(mle, &QPlainTextEdit::cursorPositionChanged, this, caret);
        connect(mle, &QPlainTextEdit::selectionChanged, this, caret);
        connect(mle, &QPlainTextEdit::textChanged, this, [this, id, mle, caret] {
            if (m_syncing) return;
            caret();
            m_view.OnControlText(id, ToModel(mle->toPlainText()).c_str());
            UpdateCommands();
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, id](int index) {
            if (m_syncing) return;
            m_view.OnComboSelect(id, index);
            UpdateCommands();
        });
        if (combo->isEditable()) {
            // Every text the box shows, a completion it offers behind the typed letters too: a
            // save takes the logic's text, which must be the one on the screen.
            connect(combo, &QComboBox::editTextChanged, this, [this, id](const QString& text) {
                if (m_syncing) return;
                m_view.OnControlText(id, ToModel(text).c_str());
                UpdateCommands();
            });
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            m_view.OnButton(id);
            UpdateCommands();
        });
    }
}

void ARecordPane::ControlsChanged() {
    m_syncing = true;
    for (const ARecordControl& c : m_view.GetPage().Controls()) {
        QWidget* w = FindControl(m_page, c.id);
        if (!w) continue;
        w->setEnabled(c.enabled);
        QString text = FromModel(c.text);
        if (auto* desc = qobject_cast<MEditDesc*>(w)) desc->SetDescription(FromModel(c.description));
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A field that takes no typing looks so, as the greyed boxes beside it do.
            SetEditReadOnly(edit, c.readOnly);
            // Setting a length sets the text again and so takes the caret to the end: a limit
            // that stays is left alone, or every keystroke would scatter what the person types.
            SetCharacterLimit(edit, c.limit);
            if (edit->text() != text) edit->setText(text);
        } else if (auto* mle = qobject_cast<QPlainTextEdit*>(w)) {
            SetEditReadOnly(mle, c.readOnly);
            if (auto* m = qobject_cast<MEditMLE*>(w); m && c.lineLimit > 0) m->SetMaxLineLength(c.lineLimit);
            bool replaced = mle->toPlainText() != text;
            if (replaced) mle->setPlainText(text);
            // The caret moves only where the logic put it elsewhere (a new text, a time stamp):
            // put back on every change, it would send the person's typing to the wrong place.
            QTextCursor cursor = mle->textCursor();
            int from = WidgetPosition(text, std::min(c.selStart, c.selEnd));
            int to = WidgetPosition(text, std::max(c.selStart, c.selEnd));
            if (replaced || cursor.selectionStart() != from || cursor.selectionEnd() != to) {
                bool backwards = c.selEnd < c.selStart;
                cursor.setPosition(backwards ? to : from);
                cursor.setPosition(backwards ? from : to, QTextCursor::KeepAnchor);
                mle->setTextCursor(cursor);
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (const MString& item : c.items) items << QString::fromUtf8(item.GetText());
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
            if (shown != items) {
                combo->clear();
                combo->addItems(items);
            }
            if (combo->isEditable()) {
                SetCharacterLimit(combo->lineEdit(), c.limit);
                // Written again while the person types, the text would take the caret to its end.
                if (combo->currentText() != text) {
                    combo->setCurrentIndex(-1);
                    combo->setEditText(text);
                }
            } else {
                combo->setCurrentIndex(c.selection);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (c.kind == ARecordControlKind::Button) button->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(text);
        }
    }
    m_syncing = false;
    CommandsChanged();
}

void ARecordPane::StretchNotes() {
    for (int id : {IDC_REC_FIRST_NOTE, IDC_REC_SECOND_NOTE}) {
        if (QWidget* w = FindControl(m_page, id)) w->setGeometry(m_page->rect());
    }
}

void ARecordPane::PageResized() {
    // An open drop-down list would hang beside its moved combo box.
    for (QComboBox* combo : m_page->findChildren<QComboBox*>()) combo->hidePopup();
    StretchNotes();
    if (m_view.GetShownPage()) m_rebuildTimer.start();
}

void ARecordPane::SetCaption(const char* text) {
    setWindowTitle(QString::fromUtf8(text));
    emit captionChanged(windowTitle());
    CommandsChanged();
}

void ARecordPane::SetPageIndicators(const ARecordPageIndicators& p) {
    m_indicators = p;
    if (!m_buttonBar) return;
    const bool empty[] = {p.mainEmpty, p.phonesEmpty, p.fieldsEmpty, p.firstNotesEmpty,
                          p.secondNotesEmpty, p.secondAddressEmpty, p.thirdAddressEmpty};
    for (size_t i = 0; i < std::size(kPageButtons); ++i) {
        m_buttonBar->SetButtonIcon(kPageButtons[i].command, empty[i] ? kPageButtons[i].emptyIcon : kPageButtons[i].dataIcon);
    }
}

void ARecordPane::FocusPage() {
    // As a page of fields does when it gets the keyboard: its first field that takes the
    // keyboard has it, so the next key typed lands in a field (the page itself takes none).
    // The window's tab order decides which is first; the page's fields need not follow the
    // page in it.
    for (QWidget* w = m_page->nextInFocusChain(); w && w != m_page; w = w->nextInFocusChain()) {
        if (!m_page->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(m_page)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_page->setFocus();
}

void ARecordPane::FocusControl(int id) {
    if (QWidget* w = FindControl(m_page, id)) w->setFocus();
}

int ARecordPane::FocusedControl() {
    // The window's keyboard, wherever it is now: a control of the page that had it once and
    // lost it to the List window no longer counts.
    QWidget* focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus)) return 0;
    for (QWidget* w = focus; w && w != this; w = w->parentWidget()) {
        if (w->parentWidget() == m_page) return GetControlId(w);
    }
    return 0;
}

ARecordPane::Dialer ARecordPane::theDialer;

void ARecordPane::SetDialer(Dialer dialer) {
    theDialer = std::move(dialer);
    // The program installs its telephony after the start has opened a database: the record
    // shown first had its buttons set while nothing could dial.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* pane = qobject_cast<ARecordPane*>(widget)) {
            pane->m_view.UpdateDialButtons();
            pane->ControlsChanged();
        }
    }
}

bool ARecordPane::DialNumber(const char* number, const char* label) {
    return theDialer && theDialer(this, QString::fromUtf8(number), QString::fromUtf8(label));
}

bool ARecordPane::ChooseCategories(const std::vector<std::string>& all, std::vector<std::string>& chosen) {
    ASelectCategoriesDialog dialog(this, all, chosen, QString::fromUtf8(MString(IDS_SELECT_CATEGORIES).GetText()));
    return dialog.DoModal() == IDOK;
}

bool ARecordPane::ChooseDateTime(const char* caption, time_t& when, bool& cleared) {
    MDateTimeDialog dialog(this, CalTime(when), QString::fromUtf8(caption));
    dialog.SetHelp(kCallDateHelp, 0, 0);
    if (dialog.DoModal() != IDOK) return false;
    cleared = dialog.IsCleared();
    if (!cleared) when = dialog.GetDateTime().GetTime();
    return true;
}
