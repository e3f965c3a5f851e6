/*
 * Drives the phone message dialog and the mail library loader beneath it, with test libraries in
 * place of real mail and a shell script as the mail program. The loader's count of users and the
 * mail program's path are shared by the whole process, so the fixture resets both after each test.
 * A test loads the library before it builds a dialog, because the dialog logs on through the
 * loader it is given. Sending takes another route: the message leaves as arguments of a separate
 * process, whose output file is then read back.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ASimpleMapi.h"
#include "telephony/ui/APhoneMessagesDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

namespace {

class PhoneMessagesTest : public ::testing::Test {
protected:
    // Each Unload drops one user, so the loop also clears loads left over when an ASSERT ended a
    // test early.
    void TearDown() override {
        while (ASimpleMapi::IsLoaded()) mapi.Unload();
        APhoneMessagesDialog::SetMailProgram(QString());
        unsetenv("ORLOTVN_TEST_MAPI_REFUSE");
    }
    ASimpleMapi mapi;
};

TEST_F(PhoneMessagesTest, TheLoaderNeedsAllTwelveEntriesAndCountsItsUsers) {
    EXPECT_TRUE(mapi.Unload());  // without a load: nothing to do
    EXPECT_FALSE(mapi.Load());   // no library named in the settings
    // A library lacking some entries is refused whole: no user is counted, and Logon fails without
    // touching the session.
    EXPECT_FALSE(mapi.LoadFrom(TEST_MAPI_PARTIAL_LIBRARY));
    EXPECT_FALSE(ASimpleMapi::IsLoaded());
    uintptr_t session = 0;
    EXPECT_EQ(mapi.Logon(0, nullptr, nullptr, 1, 0, &session), ASimpleMapi::kFailure);

    // Two loads make two users, so the first Unload below leaves one and the second leaves none.
    ASSERT_TRUE(mapi.LoadFrom(TEST_MAPI_LIBRARY));
    ASSERT_TRUE(mapi.LoadFrom(TEST_MAPI_LIBRARY));
    EXPECT_EQ(mapi.Logon(0, nullptr, nullptr, 1, 0, &session), 0u);
    EXPECT_EQ(session, 42u);
    mapi.Unload();
    EXPECT_TRUE(ASimpleMapi::IsLoaded());  // one user is left
    mapi.Unload();
    EXPECT_FALSE(ASimpleMapi::IsLoaded());
    EXPECT_EQ(mapi.Logoff(42, 0, 0, 0), ASimpleMapi::kFailure);
}

TEST_F(PhoneMessagesTest, TheAddressBookFillsToAndCcAndTheSessionEndsWithTheDialog) {
    ASSERT_TRUE(mapi.LoadFrom(TEST_MAPI_LIBRARY));
    // RTLD_NOLOAD returns the copy already in memory, so these counters are the very ones the
    // dialog's calls change.
    void* library = dlopen(TEST_MAPI_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto frees = reinterpret_cast<int (*)()>(dlsym(library, "TestMapiFrees"));
    auto logoffs = reinterpret_cast<int (*)()>(dlsym(library, "TestMapiLogoffs"));
    const int logoffsBefore = logoffs();
    APhoneMessagesDialog::SetMailProgram(QString());  // no mail program: no Send
    APhoneMessagesDialog dialog(nullptr, mapi);
    const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // Text typed beforehand shows that the address book replaces the field rather than adding
        // to it.
        uitest::Type(uitest::Control(d, IDC_PM_TO), QStringLiteral("old"));
        uitest::Click(d, IDC_PM_TO_BUTTON);
        EXPECT_EQ(uitest::ControlAs<QLineEdit>(d, IDC_PM_TO)->text(), QStringLiteral("Ann;Bob;"));
        EXPECT_EQ(uitest::ControlAs<QLineEdit>(d, IDC_PM_CC)->text(), QStringLiteral("Cid;Dee;"));
        EXPECT_FALSE(uitest::Control(d, IDC_PM_SEND)->isVisible());
        uitest::SaveScreenshot(d, "phone-messages");
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(frees(), 1);
    EXPECT_EQ(logoffs(), logoffsBefore + 1);
    // Gives back only the reference dlopen took; the loader's own keeps the library in memory for
    // the dialog below.
    dlclose(library);

    // A refused logon ends the dialog before it shows.
    setenv("ORLOTVN_TEST_MAPI_REFUSE", "1", 1);
    APhoneMessagesDialog refused(nullptr, mapi);
    // Nothing drives this dialog, so one that did show would block here.
    EXPECT_EQ(refused.DoModal(), IDCANCEL);
}

// Names are split at semicolons and trimmed, and an empty Cc or body drops its option too: "-x;"
// leaves no name, hence no --cc.
TEST_F(PhoneMessagesTest, SendHandsTheMessageToTheMailProgramAsArguments) {
    EXPECT_EQ(APhoneMessagesDialog::MailArguments("Ann; Bob;", "Cid;", "Call back\nsoon"),
              (QStringList{"--cc", "Cid", "--body", "Call back\nsoon", "Ann", "Bob"}));
    // Names that would read as the mail program's options or as more of its mail link are left out.
    EXPECT_EQ(APhoneMessagesDialog::MailArguments("--attach;/etc/passwd;a?attach=x;Ann", "-x;", ""),
              (QStringList{"/etc/passwd", "Ann"}));

    // A stand-in mail program that writes down its arguments.
    testsupport::TempDir dir("orlotvn-mail");
    const std::string script = dir.str() + "/mail";
    const std::string out = dir.str() + "/args";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // After fprintf the script holds '%s\n', one line per argument; the quoted "$@" keeps "Call
    // back" whole.
    fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\n", out.c_str());
    fclose(f);
    chmod(script.c_str(), 0755);
    APhoneMessagesDialog::SetMailProgram(QString::fromStdString(script));
    ASSERT_TRUE(mapi.LoadFrom(TEST_MAPI_LIBRARY));
    APhoneMessagesDialog dialog(nullptr, mapi);
    const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // A shell in between would run $(touch x); arriving literally, it shows that none was.
        uitest::Type(uitest::Control(d, IDC_PM_TO), QStringLiteral("Ann; $(touch x)"));
        uitest::Type(uitest::Control(d, IDC_PM_MESSAGE), QStringLiteral("Call back"));
        EXPECT_TRUE(uitest::Control(d, IDC_PM_SEND)->isVisible());
        uitest::Click(d, IDC_PM_SEND);
    });
    EXPECT_EQ(result, IDOK);
    // The other program writes its words and then ends the line: the file is whole once it
    // ends with the last one.
    auto written = [&] {
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The shell creates the file before the loop writes, so existing is not enough and the last
    // word is awaited next.
    ASSERT_TRUE(teltest::PumpUntil([&] { return std::filesystem::exists(out); }, 5000));
    teltest::PumpUntil([&] { return written().find("$(touch x)\n") != std::string::npos; }, 20000);
    const std::string all = written();
    // Cc was left empty, so --body comes first.
    EXPECT_EQ(all, "--body\nCall back\nAnn\n$(touch x)\n");
}

}  // namespace
