#pragma once
// "Phone Messages": after a logon to the messaging library, the person picks recipients from
// its address book into To and Cc and writes the message; Send hands it to the desktop's mail
// program (xdg-email), and is hidden where there is none.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/ui/MDialog.h"

class ASimpleMapi;

class APhoneMessagesDialog : public MDialog {
    Q_OBJECT
public:
    APhoneMessagesDialog(QWidget* parent, ASimpleMapi& mapi);
    ~APhoneMessagesDialog() override;

    // Logs on first; IDCANCEL (silently) when the library refuses.
    int DoModal();

    // The mail program Send starts ("xdg-email" found on the path by default; empty: none).
    static void SetMailProgram(const QString& program);
    static QString MailProgram();
    // The arguments Send gives the mail program for these fields: each recipient an argument of
    // its own, never through a shell; names that would read as options are left out.
    static QStringList MailArguments(const QString& to, const QString& cc, const QString& message);

protected:
    bool OnInitDialog() override;

private:
    void OnAddressBook();
    void OnSend();
    void EndSession();

    ASimpleMapi& m_mapi;
    uintptr_t m_session = 0;
};
