#pragma once
// Tabbed dialogs. Each page loads its controls from its data once, when it is first shown,
// and every page that was shown saves back on OK or Apply Now through ExchangeData(true),
// followed by the sheet's own ExchangeData(true); a false from any of them keeps the sheet open
// (the pages before it stay saved). Pages never shown are neither loaded nor saved. Help is
// asked from the active page first.
#include <QDialog>
#include <QString>
#include <QTabWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ui/MDialog.h"
#include "platform/Services.h"

class QPushButton;

// The tabs of a sheet. A change of page is asked for first (mayChange, with the page shown and
// the page wanted), before anything of the page wanted shows: a refusal, and the message that
// tells why, leave the tabs and the page as they were. Clicks, keys (arrows on the tabs,
// Ctrl+Tab), the wheel, a tab's mnemonic and the program's own changes all
// ask the same way.
class MSheetTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit MSheetTabs(QWidget* parent = nullptr);
    std::function<bool(int shown, int wanted)> mayChange;
    // Shows the page at `index` when the page shown lets itself be left; whether it is shown.
    bool ChangeTo(int index);
    // Runs a handler of the tab bar's that may change the page: its change is taken back at
    // once, before anything paints, and asked for as ChangeTo does.
    void Guard(const std::function<void()>& handler);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnCurrentChanged(int index);
    int m_shown = -1;
    bool m_letThrough = false;
};

class MPropertyPage : public MDialog {
    Q_OBJECT
public:
    // The page on the resource layout `templateId` with the string-table caption `captionId`
    // (0: the layout's own caption).
    MPropertyPage(int templateId, int captionId);
    // A page on a layout built in code (CreateTemplate / AddTemplateItem) and a caption.
    explicit MPropertyPage(const QString& caption);

    // Loads (false) or checks and stores (true) the page's data; false from a save refuses it.
    virtual bool ExchangeData(bool save);
    // The page's own checks when it is left (tab change, OK, Apply Now); false keeps it.
    virtual bool OnKillActive();
    // Shows the page's help topic: false when it has none.
    virtual bool ShowHelp();
    void SetHelpContext(std::uint32_t helpContext, std::uint32_t helpCommand);
    bool IsPageInitialised() const { return m_pageInitialised; }
    const QString& Caption() const { return m_caption; }

    bool OnInitDialog() override;

private:
    QString m_caption;
    bool m_pageInitialised = false;
    std::uint32_t m_pageHelpContext = 0;
    std::uint32_t m_pageHelpCommand = 1;
};

class MPropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kApplyNowId = 12321;

    MPropertySheet(int captionId, QWidget* parent, int firstPage = 0);
    MPropertySheet(const QString& caption, QWidget* parent, int firstPage = 0);

    // The sheet takes the page (it is deleted with the sheet).
    void AddPage(MPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    MPropertyPage* GetPage(int index) const;
    MPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Shows another page; false when the active one refuses to be left.
    bool SetActivePage(int index);

    // The sheet-wide load (false, before any page is shown) and save (true, after the pages).
    virtual bool ExchangeData(bool save);
    bool ApplyChanges();
    virtual void OnOK();
    virtual void OnApplyNow();
    virtual void OnHelp();

    int DoModal();
    MSheetTabs* Tabs() const { return m_tabs; }
    QPushButton* Button(int id) const;

protected:
    void setVisible(bool visible) override;
    void accept() override { OnOK(); }
    void reject() override { done(IDCANCEL); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build(const QString& caption);
    std::vector<MPropertyPage*> m_pages;
    MSheetTabs* m_tabs = nullptr;
    int m_firstPage = 0;
    bool m_loaded = false;
};
