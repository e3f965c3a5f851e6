#pragma once
// What the telephony windows add to the program: the main window's dial routine (menu, dial
// hot key, the scripting commands) with its one reusable Dial dialog, the hang-up of that
// dialog, the Dial Pad, Modem Settings and Dial Codes commands, and the Record window's dialling.
#include <QMetaObject>
#include <QPointer>

#include "foundation/MIniFile.h"

class AMainFrame;
class ADialDialog;
class ADialPadDialog;
class QWidget;

class ATelephonyCommands {
public:
    explicit ATelephonyCommands(const MIniFile& ini);
    // Closes the windows; calls still being hung up are waited for (FinishHangUps), unless
    // LeaveHangUpsToTheEnd was called.
    ~ATelephonyCommands();
    ATelephonyCommands(const ATelephonyCommands&) = delete;
    ATelephonyCommands& operator=(const ATelephonyCommands&) = delete;

    // Connects the routines and commands to the main window and the Record window, and opens the
    // Dial Pad when it was open at the last end.
    void Install(AMainFrame* frame);

    // The main window's dial: a Dial dialog already running takes the new number (the call it
    // has is hung up), otherwise one opens for it. Returns once the dial has started; the
    // dialog stays open until the person closes it.
    bool DialNumber(const QString& number);
    void HangUp();
    // The Dial Pad command: an open pad gets the keyboard, else a new one opens; `activate`
    // gives the new one the keyboard too (the command does; the start does not).
    void OpenDialPad(bool activate = true);
    // The pad has closed: the person's close leaves it closed at the next start, the program's
    // end does not.
    void CloseDialPad();
    ADialDialog* RunningDialDialog() const;
    ADialPadDialog* DialPad() const;

    // The program's own end: the destructor leaves the calls being hung up to run on beside
    // whatever else of the end comes after it, and the program calls FinishHangUps last.
    void LeaveHangUpsToTheEnd() { m_waitForHangUps = false; }
    // Waits for the calls still being hung up, within the end's time from the main window's
    // close; past it the lines are let go by DTR alone.
    static void FinishHangUps();

private:
    bool OnCommand(int id);

    MIniFile m_ini;
    QPointer<AMainFrame> m_frame;
    QPointer<ADialDialog> m_dialog;
    QPointer<ADialPadDialog> m_dialPad;
    QMetaObject::Connection m_frameClosing;
    bool m_programEnding = false;  // the main window has closed: the program ends
    bool m_waitForHangUps = true;
};
