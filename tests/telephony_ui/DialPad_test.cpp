#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QApplication>
#include <QTest>

#include "foundation/ui/MToolBar.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ADialPadDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

using namespace teltest;

namespace {

class DialPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        theIniFile.DeleteSection("Dialpad");
        sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    }
    // A click on the keypad's key of that face.
    static void PressKey(QWidget* pad, char face) {
        auto* keys = pad->findChild<MToolBar*>(QStringLiteral("keypad"));
        ASSERT_NE(keys, nullptr);
        for (int i = 0; i < keys->Buttons().GetCount(); ++i) {
            const MTBButtonRecord* b = keys->Buttons().GetButton(i);
            if (b->IsButton() && b->text.GetText() == std::string(1, face)) {
                QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier,
                                  QPoint((b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2));
                return;
            }
        }
        ADD_FAILURE() << "no key " << face;
    }
    ModemLine line;
    HayesModemSim& sim = line.sim;
};

TEST_F(DialPadTest, KeysTypeAtTheCaretAndDialHandsTheNumberToTheDialDialog) {
    ADialPadDialog pad(nullptr, theIniFile);
    pad.show();
    auto* edit = uitest::ControlAs<QLineEdit>(&pad, IDC_DIALPAD_NUMBER);
    uitest::Type(edit, QStringLiteral("555"));
    PressKey(&pad, '1');
    EXPECT_EQ(edit->text(), QStringLiteral("5551"));
    edit->setCursorPosition(0);
    PressKey(&pad, '#');
    EXPECT_EQ(edit->text(), QStringLiteral("#5551"));
    uitest::SaveScreenshot(&pad, "dial-pad");

    const int dialled = uitest::RunModal([&] {
        uitest::Click(&pad, IDOK);
        return 0;
    }, [&](QWidget* dial) {
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT#5551"); }));
        uitest::Click(dial, IDC_DIAL_CLOSE);
    });
    (void)dialled;
    EXPECT_EQ(Get("Number", "Dialpad"), "#5551");
}

TEST_F(DialPadTest, AnEmptyNumberOpensNothingAndThePadComesBackAsLeft) {
    {
        ADialPadDialog pad(nullptr, theIniFile);
        pad.show();
        pad.move(120, 90);
        uitest::Click(&pad, IDOK);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(Get("Number", "Dialpad"), "");
        theIniFile.WriteString("Dialpad", "Number", "5551212");
    }
    ADialPadDialog again(nullptr, theIniFile);
    again.show();
    EXPECT_EQ(uitest::ControlAs<QLineEdit>(&again, IDC_DIALPAD_NUMBER)->text(), QStringLiteral("5551212"));
    EXPECT_EQ(Get("Left", "Dialpad"), std::to_string(again.x()));
}

// The number dialled last is selected when the pad opens and whenever the pad takes the
// keyboard back, so that typing or a key of the keypad replaces it; a click in it keeps its
// caret, where typing inserts.
TEST_F(DialPadTest, TheNumberIsSelectedWhenThePadTakesTheKeyboard) {
    theIniFile.WriteString("Dialpad", "Number", "5551234");
    ADialPadDialog pad(nullptr, theIniFile);
    pad.show();
    pad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));
    auto* edit = uitest::ControlAs<QLineEdit>(&pad, IDC_DIALPAD_NUMBER);
    ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }));
    EXPECT_EQ(edit->selectedText().toStdString(), "5551234");
    PressKey(&pad, '7');
    EXPECT_EQ(edit->text().toStdString(), "7");

    QTest::keyClicks(edit, QStringLiteral("0000"));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    pad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));
    ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }));
    EXPECT_EQ(edit->selectedText().toStdString(), "70000");
    QTest::keyClicks(edit, QStringLiteral("555"));
    EXPECT_EQ(edit->text().toStdString(), "555");

    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(2, edit->height() / 2));
    EXPECT_FALSE(edit->hasSelectedText());
    QTest::keyClicks(edit, QStringLiteral("1"));
    EXPECT_EQ(edit->text().toStdString(), "1555");
}

// The pad closed by the person (Escape) stays closed at the next start; the program's own end
// leaves it open (tests/app/onx).
TEST_F(DialPadTest, ThePersonsCloseKeepsThePadClosed) {
    ATelephonyCommands telephony(theIniFile);
    telephony.Install(nullptr);
    telephony.OpenDialPad();
    ASSERT_NE(telephony.DialPad(), nullptr);
    EXPECT_EQ(Get("Visible", "Dialpad"), "Yes");
    uitest::Key(telephony.DialPad(), Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return telephony.DialPad() == nullptr; }));
    EXPECT_EQ(Get("Visible", "Dialpad"), "No");
}

TEST_F(DialPadTest, TheProgramsDialReusesTheOpenDialDialog) {
    ATelephonyCommands telephony(theIniFile);
    telephony.Install(nullptr);
    // The dial returns with the dialog open and the dial under way; the program goes on
    // meanwhile.
    EXPECT_TRUE(telephony.DialNumber(QStringLiteral("5551212")));
    ADialDialog* d = telephony.RunningDialDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(PumpUntil([&] { return d->IsDialling(); }));
    // A second dial (the hot key, a script) while the dialog is open goes to the same dialog.
    EXPECT_TRUE(telephony.DialNumber(QStringLiteral("777")));
    EXPECT_EQ(telephony.RunningDialDialog(), d);
    EXPECT_EQ(uitest::ControlAs<QLineEdit>(d, IDC_DIAL_NUMBER)->text(), QStringLiteral("777"));
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT777"); }));
    EXPECT_TRUE(Heard(sim, "ATH0"));  // the first call was hung up
    telephony.HangUp();
    EXPECT_FALSE(d->IsDialling());
    uitest::Click(d, IDC_DIAL_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
}

}  // namespace
