#pragma once
// File > Preferences: the Network, General and Hot Keys pages. Each page loads its controls
// when first shown; OK checks the active page, then every page that was shown saves.
#include <QDialog>
#include <QString>
#include <functional>

#include "foundation/ui/MDialog.h"
#include "foundation/ui/MHotKeyControls.h"

class MSheetTabs;

class APrefPage : public MDialog {
    Q_OBJECT
public:
    APrefPage(int templateId, QWidget* parent);
    // Leaving the page (or OK on it): false keeps the user there.
    virtual bool OnKillActive() { return true; }
    // Saves the controls; true when saved.
    virtual bool ExchangeData() = 0;
};

class ANetworkPage : public APrefPage {
    Q_OBJECT
public:
    explicit ANetworkPage(QWidget* parent);
    bool OnInitDialog() override;
    bool OnKillActive() override;
    bool ExchangeData() override;

private:
    QString m_startDirectory;
};

class AGeneralPage : public APrefPage {
    Q_OBJECT
public:
    explicit AGeneralPage(QWidget* parent);
    bool OnInitDialog() override;
    bool OnKillActive() override;
    bool ExchangeData() override;
};

// The three global hot keys; `owner` (the main window) receives the dial (1240) and activate
// (1292) commands and registers them; the paste key is only stored here (the List window
// registers it after OK).
class AHotKeysPage : public APrefPage {
    Q_OBJECT
public:
    AHotKeysPage(QWidget* parent, QWidget* owner);
    bool OnInitDialog() override;
    // A key box whose text names no key (see HotkeyTextNamesKey) is refused with a word and
    // gets the keyboard.
    bool OnKillActive() override;
    bool ExchangeData() override;
    // What the page's note says: why hot keys cannot work here, else which keys another
    // program holds, else that they work.
    static QString NoteText();

    struct HotKeyRow;

private:
    MHotKeyEdit Controls(const HotKeyRow& row) const;
    QWidget* m_owner;
};

class APrefPropSheet : public MDialog {
    Q_OBJECT
public:
    // `parent` (the main window) owns the dial and activate hot keys.
    explicit APrefPropSheet(QWidget* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    MSheetTabs* Tabs() const { return m_tabs; }
    APrefPage* Page(int index) const;

private:
    MSheetTabs* m_tabs = nullptr;
};
