#pragma once
// File > Preferences: the Network, General and Hot Keys pages. Each page loads its controls
// when first shown; OK checks the active page, then every page that was shown saves.
#include <QDialog>
#include <QString>
#include <functional>

#include "foundation/ui/MDialog.h"

class QTabWidget;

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

// The three global hot keys; `owner` receives the dial (1240) and activate (1292) commands.
class AHotKeysPage : public APrefPage {
    Q_OBJECT
public:
    AHotKeysPage(QWidget* parent, QObject* owner, std::function<void(int)> command);
    bool OnInitDialog() override;
    bool ExchangeData() override;

private:
    QObject* m_owner;
    std::function<void(int)> m_command;
};

class APrefPropSheet : public MDialog {
    Q_OBJECT
public:
    // `command` delivers a hot key's command to the main window (may be empty).
    APrefPropSheet(QWidget* parent, std::function<void(int)> command = {});
    bool OnInitDialog() override;
    void OnOK() override;
    QTabWidget* Tabs() const { return m_tabs; }
    APrefPage* Page(int index) const;

private:
    QTabWidget* m_tabs = nullptr;
    std::function<void(int)> m_command;
    int m_current = 0;
};
