#include "foundation/ui/MPropertySheet.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionTabBarBase>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/ui/HelpService.h"
#include "resources/ResourceData.h"

namespace {
QString StringFromTable(int id) {
    const char* s = FindResourceString(id);
    return s ? QString::fromUtf8(s) : QString();
}

// The tab bar of a sheet: every way it changes the page goes through the sheet's question.
class MSheetTabBar : public QTabBar {
public:
    explicit MSheetTabBar(MSheetTabs* tabs) : QTabBar(tabs), m_tabs(tabs) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // A press on another tab asks before the bar takes it: the bar neither shows that tab
        // pressed nor chosen while the message of a refusal is up.
        const int wanted = tabAt(event->position().toPoint());
        QStyleOptionTabBarBase option;
        option.initFrom(this);
        const bool selectsOnPress = style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this) ==
                                    QEvent::MouseButtonPress;
        if (event->button() == Qt::LeftButton && selectsOnPress && wanted >= 0 && wanted != currentIndex()) {
            if (!m_tabs->ChangeTo(wanted)) event->accept();
            return;
        }
        m_tabs->Guard([&] { QTabBar::mousePressEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_tabs->Guard([&] { QTabBar::mouseReleaseEvent(event); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        m_tabs->Guard([&] { QTabBar::keyPressEvent(event); });
    }
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* event) override {
        m_tabs->Guard([&] { QTabBar::wheelEvent(event); });
    }
#endif
    bool event(QEvent* event) override {
        // A tab's mnemonic (Alt and the underlined letter).
        if (event->type() != QEvent::Shortcut) return QTabBar::event(event);
        bool handled = false;
        m_tabs->Guard([&] { handled = QTabBar::event(event); });
        return handled;
    }

private:
    MSheetTabs* m_tabs;
};

}  // namespace

// ---- tabs ------------------------------------------------------------------------------------
MSheetTabs::MSheetTabs(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new MSheetTabBar(this));
    connect(this, &QTabWidget::currentChanged, this, &MSheetTabs::OnCurrentChanged);
}

bool MSheetTabs::ChangeTo(int index) {
    if (index < 0 || index >= count()) return false;
    if (index == currentIndex()) return true;
    if (mayChange && m_shown >= 0 && !mayChange(m_shown, index)) return false;
    m_letThrough = true;
    setCurrentIndex(index);
    m_letThrough = false;
    return currentIndex() == index;
}

void MSheetTabs::Guard(const std::function<void()>& handler) {
    QTabBar* bar = tabBar();
    const int before = bar->currentIndex();
    {
        // The bar alone changes: the page under it stays until the change is let through.
        const QSignalBlocker quiet(bar);
        handler();
    }
    const int wanted = bar->currentIndex();
    if (wanted == before) return;
    {
        const QSignalBlocker quiet(bar);
        bar->setCurrentIndex(before);
    }
    ChangeTo(wanted);
}

void MSheetTabs::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab.
    Guard([&] { QTabWidget::keyPressEvent(event); });
}

void MSheetTabs::OnCurrentChanged(int index) {
    // A change made without asking (a page added or removed, a direct call): asked now, and
    // taken back when refused.
    if (!m_letThrough && mayChange && m_shown >= 0 && index >= 0 && index != m_shown &&
        m_shown < count() && !mayChange(m_shown, index)) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(m_shown);
        return;
    }
    m_shown = index;
}

// ---- page ------------------------------------------------------------------------------------
MPropertyPage::MPropertyPage(int templateId, int captionId)
    : MDialog(templateId, nullptr), m_caption(StringFromTable(captionId)) {
    setWindowFlags(Qt::Widget);
    // Without a string the page's title is its layout's caption.
    if (captionId == 0 && Template()) m_caption = QString::fromStdString(Template()->caption);
}

MPropertyPage::MPropertyPage(const QString& caption) : MDialog(nullptr), m_caption(caption) {
    setWindowFlags(Qt::Widget);
}

bool MPropertyPage::ExchangeData(bool) { return true; }
bool MPropertyPage::OnKillActive() { return DoDataExchange(true); }

bool MPropertyPage::OnInitDialog() {
    m_pageInitialised = true;
    ExchangeData(false);
    DoDataExchange(false);
    return true;
}

void MPropertyPage::SetHelpContext(std::uint32_t helpContext, std::uint32_t helpCommand) {
    m_pageHelpContext = helpContext;
    m_pageHelpCommand = helpCommand;
}

bool MPropertyPage::ShowHelp() {
    if (m_pageHelpContext == 0) return false;
    WinHelp(m_pageHelpContext, m_pageHelpCommand);
    return true;
}

// ---- sheet -----------------------------------------------------------------------------------
MPropertySheet::MPropertySheet(int captionId, QWidget* parent, int firstPage)
    : QDialog(parent), m_firstPage(firstPage) {
    Build(StringFromTable(captionId));
}

MPropertySheet::MPropertySheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), m_firstPage(firstPage) {
    Build(caption);
}

void MPropertySheet::Build(const QString& caption) {
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    // A sheet keeps the size of its pages, as every dialog of the program keeps its layout's:
    // a window that could be resized would get the window manager's resize handle under its
    // buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new MSheetTabs(this);
    // Leaving a page runs its checks; a refusal keeps it in front.
    m_tabs->mayChange = [this](int shown, int) {
        MPropertyPage* leaving = GetPage(shown);
        return !leaving || !leaving->IsPageInitialised() || leaving->OnKillActive();
    };
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    struct B {
        int id;
        const char* text;
    } defs[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {kApplyNowId, "&Apply Now"}, {ID_HELP, "&Help"}};
    for (const auto& d : defs) {
        auto* b = buttons->addButton(tr(d.text), QDialogButtonBox::ActionRole);
        SetControlId(b, d.id);
        b->setAutoDefault(false);
        if (d.id == IDOK) b->setDefault(true);
    }
    layout->addWidget(buttons);
    connect(Button(IDOK), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(Button(IDCANCEL), &QPushButton::clicked, this, [this] { reject(); });
    connect(Button(kApplyNowId), &QPushButton::clicked, this, [this] { OnApplyNow(); });
    connect(Button(ID_HELP), &QPushButton::clicked, this, [this] { OnHelp(); });
}

QPushButton* MPropertySheet::Button(int id) const {
    for (auto* b : findChildren<QPushButton*>())
        if (GetControlId(b) == id) return b;
    return nullptr;
}

void MPropertySheet::AddPage(MPropertyPage* page) {
    if (!page) return;
    // The page's controls exist from now on so that the sheet knows its size; its data is
    // loaded when it is first shown.
    page->CreateControls();
    m_pages.push_back(page);
    m_tabs->addTab(page, page->Caption());
}

MPropertyPage* MPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int MPropertySheet::GetActiveIndex() const { return m_tabs->currentIndex(); }
MPropertyPage* MPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

bool MPropertySheet::SetActivePage(int index) { return GetPage(index) && m_tabs->ChangeTo(index); }

bool MPropertySheet::ExchangeData(bool) { return true; }

void MPropertySheet::setVisible(bool visible) {
    if (visible && !m_loaded) {
        m_loaded = true;
        // The sheet's own data first, before any page is shown.
        ExchangeData(false);
        // No page has been shown yet: none has anything to check.
        if (GetPage(m_firstPage)) m_tabs->ChangeTo(m_firstPage);
        adjustSize();
        QDialog::setVisible(true);
        CenterWindowOverParent(this, true);
        return;
    }
    QDialog::setVisible(visible);
}

bool MPropertySheet::ApplyChanges() {
    if (MPropertyPage* active = GetActivePage()) {
        if (active->IsPageInitialised() && !active->OnKillActive()) return false;
        for (MPropertyPage* page : m_pages) {
            if (page->IsPageInitialised() && !page->ExchangeData(true)) return false;
        }
    }
    return ExchangeData(true);
}

void MPropertySheet::OnOK() {
    if (ApplyChanges() && isModal()) done(IDOK);
}

void MPropertySheet::OnApplyNow() { ApplyChanges(); }

void MPropertySheet::OnHelp() {
    MPropertyPage* page = GetActivePage();
    if (page && page->ShowHelp()) return;
    // The sheet's own topic: its first page's layout, as the dialogs do.
    WinHelp(kDialogHelpBase + static_cast<std::uint32_t>(page ? page->HelpId() : 0), HELP_CONTEXT);
}

int MPropertySheet::DoModal() {
    setResult(IDCANCEL);
    return exec();
}

void MPropertySheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}
