#pragma once
// The hand-off of the modem from a running fax program. A fax program keeps the modem's port
// open to receive faxes; before a dialog touches the port it asks that program, over the DDE
// conversation of the service "FAXMNG", topic "CONTROL" (on the session bus, named the way the
// program's own DDE server is), whether it is busy, and when it is waiting for calls tells it
// to go idle. When the dialog ends, a program made idle is told to become active again.
#include <QDBusConnection>
#include <QString>

class MIniFile;

class AWinFaxLink {
public:
    AWinFaxLink();
    ~AWinFaxLink();
    AWinFaxLink(const AWinFaxLink&) = delete;
    AWinFaxLink& operator=(const AWinFaxLink&) = delete;

    // True when the port may be used: the hand-off is switched off ("WinFax" no), no fax
    // program is on the bus, it was idle, or it went idle when asked. False when it is busy
    // (the person is told), answers something else, or does not answer within 3 seconds.
    bool Start(const MIniFile& ini);

    // The longest the whole conversation at Start may take.
    static constexpr int kAnswerLimitMs = 3000;

private:
    void End();

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    bool m_conversing = false;
    bool m_madeIdle = false;
};
