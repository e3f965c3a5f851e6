#include "foundation/ui/MPropertySheet.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/ui/HelpService.h"
#include "resources/ResourceData.h"

namespace {
QString StringFromTable(int id) {
    const char* s = FindResourceString(id);
    return s ? QString::fromUtf8(s) : QString();
}
}  // namespace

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
    m_tabs = new QTabWidget(this);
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
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_switching || index == m_shownIndex) return;
        // Leaving a page runs its checks; a refusal keeps it in front.
        MPropertyPage* leaving = GetPage(m_shownIndex);
        if (leaving && leaving->IsPageInitialised() && !leaving->OnKillActive()) {
            m_switching = true;
            m_tabs->setCurrentIndex(m_shownIndex);
            m_switching = false;
            return;
        }
        m_shownIndex = index;
    });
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
    m_switching = true;
    m_tabs->addTab(page, page->Caption());
    m_switching = false;
}

MPropertyPage* MPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int MPropertySheet::GetActiveIndex() const { return m_tabs->currentIndex(); }
MPropertyPage* MPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

bool MPropertySheet::SetActivePage(int index) {
    if (!GetPage(index)) return false;
    m_tabs->setCurrentIndex(index);
    return m_tabs->currentIndex() == index;
}

bool MPropertySheet::ExchangeData(bool) { return true; }

void MPropertySheet::setVisible(bool visible) {
    if (visible && !m_loaded) {
        m_loaded = true;
        // The sheet's own data first, before any page is shown.
        ExchangeData(false);
        m_switching = true;
        if (GetPage(m_firstPage)) m_tabs->setCurrentIndex(m_firstPage);
        m_switching = false;
        m_shownIndex = m_tabs->currentIndex();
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
