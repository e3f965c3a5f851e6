#include "phonebook/ui/ARecordPane.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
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
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MEditDesc.h"
#include "foundation/ui/MToolBar.h"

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

// Characters of the model (line ends of two) to positions in the widget (line ends of one).
int WidgetPosition(const MString& text, int chars) {
    QString s = QString::fromUtf8(text.GetText());
    int crs = 0, seen = 0;
    for (int i = 0; i < s.size() && seen < chars; ++i, ++seen) {
        if (s[i] == '\r') ++crs;
    }
    return chars - crs;
}

}  // namespace

ARecordPane::ARecordPane(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_page = new QWidget(this);
    m_page->setAutoFillBackground(true);
    m_layout->addWidget(m_page, 1);
    if (theIniFile.GetBool(kProduct, "ShowRecordButtonBar", true)) CreateButtonBar();
    if (theIniFile.GetBool(kProduct, "ShowRecordCommandBar", true)) CreateCommandBar();
    m_view.SetHost(this);
    setWindowTitle(QString::fromUtf8(MString(IDS_REC_WINDOW_CAPTION).GetText()));
}

ARecordPane::~ARecordPane() { m_view.SetHost(nullptr); }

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
    connect(m_buttonBar, &MToolBar::commandPosted, this, [this](int command) { RunCommand(command); });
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
    connect(m_commandBar, &MToolBar::commandPosted, this, [this](int command) { RunCommand(command); });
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

// ---- the page ----------------------------------------------------------------------------------
void ARecordPane::PageBuilt() {
    m_syncing = true;
    for (QWidget* child : m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    auto layout = MDialogTemplate::FromResource(m_view.GetShownPage());
    if (layout) {
        // Edits whose layout text is their description show it while empty.
        std::map<int, MControlFactory> overrides;
        for (const ARecordControl& c : m_view.GetPage().Controls()) {
            if (c.kind == ARecordControlKind::Edit && !c.description.IsEmpty()) {
                overrides[c.id] = [](const MDialogItemTemplate& i, QWidget* p) { return new MEditDesc(i, p); };
            }
        }
        BuildDialogControls(m_page, *layout, &overrides);
        m_page->setFont(DialogFontFor(*layout));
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
    m_page->setMinimumSize(m_page->childrenRect().bottomRight().x() + 4, m_page->childrenRect().bottomRight().y() + 4);
    m_syncing = false;
    StretchNotes();
    UpdateCommands();
}

void ARecordPane::Connect(QWidget* control, int id) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (m_syncing) return;
            m_view.OnControlText(id, ToModel(text).c_str());
            UpdateCommands();
        });
    } else if (auto* mle = qobject_cast<QPlainTextEdit*>(control)) {
        connect(mle, &QPlainTextEdit::textChanged, this, [this, id, mle] {
            if (m_syncing) return;
            m_view.OnControlText(id, ToModel(mle->toPlainText()).c_str());
            UpdateCommands();
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, id](int index) {
            if (m_syncing) return;
            m_view.OnComboSelect(id, index);
            UpdateCommands();
        });
        if (combo->isEditable() && combo->lineEdit()) {
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& text) {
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
            edit->setReadOnly(c.readOnly);
            edit->setMaxLength(c.limit > 0 ? c.limit : 32767);
            if (edit->text() != text) edit->setText(text);
        } else if (auto* mle = qobject_cast<QPlainTextEdit*>(w)) {
            mle->setReadOnly(c.readOnly);
            if (auto* m = qobject_cast<MEditMLE*>(w); m && c.lineLimit > 0) m->SetMaxLineLength(c.lineLimit);
            if (mle->toPlainText() != text) mle->setPlainText(text);
            QTextCursor cursor = mle->textCursor();
            int length = static_cast<int>(mle->toPlainText().size());
            cursor.setPosition(std::min(WidgetPosition(c.text, c.selStart), length));
            cursor.setPosition(std::min(WidgetPosition(c.text, c.selEnd), length), QTextCursor::KeepAnchor);
            mle->setTextCursor(cursor);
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
                combo->setCurrentIndex(-1);
                if (combo->lineEdit()) combo->lineEdit()->setMaxLength(c.limit > 0 ? c.limit : 32767);
                combo->setEditText(text);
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
}

void ARecordPane::StretchNotes() {
    for (int id : {IDC_REC_FIRST_NOTE, IDC_REC_SECOND_NOTE}) {
        if (QWidget* w = FindControl(m_page, id)) w->setGeometry(m_page->rect());
    }
}

void ARecordPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    StretchNotes();
}

void ARecordPane::SetCaption(const char* text) {
    setWindowTitle(QString::fromUtf8(text));
    emit captionChanged(windowTitle());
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

void ARecordPane::FocusPage() { m_page->setFocus(); }

void ARecordPane::FocusControl(int id) {
    if (QWidget* w = FindControl(m_page, id)) w->setFocus();
}

int ARecordPane::FocusedControl() {
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget()) {
        if (w->parentWidget() == m_page) return GetControlId(w);
    }
    return 0;
}

bool ARecordPane::ChooseDateTime(const char* caption, time_t& when, bool& cleared) {
    MDateTimeDialog dialog(this, CalTime(when), QString::fromUtf8(caption));
    dialog.SetHelp(kCallDateHelp, 0, 0);
    if (dialog.DoModal() != IDOK) return false;
    cleared = dialog.IsCleared();
    if (!cleared) when = dialog.GetDateTime().GetTime();
    return true;
}
