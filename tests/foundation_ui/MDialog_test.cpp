/*
 * Checks MDialog with dialogs whose controls come from a template: how they are built and placed,
 * how values are loaded and saved, and how the dialog ends, asks for help and handles focus.
 * SampleDialog builds its template in its constructor and counts loads and saves, so a test can
 * tell how far an OK got before it was refused. Modal tests go through uitest::RunModal, whose
 * second callable acts on the open dialog; the others create or show the dialog and use its
 * controls directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "foundation/ui/MDialog.h"
#include "foundation/ui/MEdit.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/HelpService.h"
#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"

namespace {

// A small dialog made in code: an edit, a check box, two radio groups, OK, Cancel and Help.
class SampleDialog : public MDialog {
public:
    // CreateTemplate has to come first, since AddTemplateItem adds to an existing template and
    // returns 0 without one. Positions and sizes are in dialog units, not pixels.
    explicit SampleDialog(QWidget* parent = nullptr) : MDialog(parent) {
        CreateTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 180, 90, "", "Sample", 8,
                       "MS Sans Serif", "");
        AddTemplateItem("", 100, "edit", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 100, 12);
        AddTemplateItem("&Check", 101, "button", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 10, 26, 60, 10);
        // WS_GROUP starts a radio group that runs up to the next item with that style, so A and B
        // form one group and C stands in another.
        AddTemplateItem("A", 102, "button", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 10, 40, 30, 10);
        AddTemplateItem("B", 103, "button", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 40, 40, 30, 10);
        AddTemplateItem("C", 104, "button", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 80, 40, 30, 10);
        AddTemplateItem("OK", IDOK, "button", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 70, 40, 14);
        AddTemplateItem("Cancel", IDCANCEL, "button", WS_CHILD | WS_VISIBLE, 60, 70, 40, 14);
        AddTemplateItem("&Help", ID_HELP, "button", WS_CHILD | WS_VISIBLE, 110, 70, 40, 14);
    }
    // With save false the edit is filled from value; with save true the text goes back into value.
    // Returning false on a save refuses the OK. The text "bad" is refused before value is
    // assigned, so the old value survives, but the attempt has already been counted in saves.
    bool TransferData(bool save) override {
        auto* edit = Item<QLineEdit>(100);
        if (!save) {
            loads++;
            edit->setText(QString::fromStdString(value));
            return true;
        }
        saves++;
        if (edit->text() == "bad") return false;
        value = edit->text().toStdString();
        return true;
    }
    // Loading passes whatever exchangeOk says; only a save can fail. On OK this runs before
    // TransferData(true), so a refusal here leaves saves at 0.
    bool DoDataExchange(bool save) override { return !save || exchangeOk; }
    std::string value = "start";
    bool exchangeOk = true;
    int loads = 0, saves = 0;
};

}  // namespace

TEST(MDialog, BuildsLayoutControlsByIdAtDialogUnitPositions) {
    SampleDialog d;
    ASSERT_TRUE(d.Create());
    ASSERT_NE(d.Item<MEdit>(100), nullptr);
    ASSERT_NE(d.Item<QCheckBox>(101), nullptr);
    ASSERT_NE(d.Item<QPushButton>(IDOK), nullptr);
    EXPECT_TRUE(d.Item<QPushButton>(IDOK)->isDefault());
    EXPECT_EQ(d.windowTitle(), "Sample");
    // Dialog units scale with the font, so the expected pixels are worked out from the dialog
    // itself and not written as constants.
    MDialogUnits u = MDialogUnits::ForWidget(&d);
    EXPECT_EQ(d.GetItem(100)->geometry(), u.Rect(10, 10, 100, 12));
    // QWidget::size() leaves out the window frame, so the template's 180 by 90 units describe the
    // area inside it.
    EXPECT_EQ(d.size(), QSize(u.X(180), u.Y(90)));
    // Radio buttons are exclusive within their group only.
    auto* a = d.Item<QRadioButton>(102);
    auto* b = d.Item<QRadioButton>(103);
    auto* c = d.Item<QRadioButton>(104);
    a->setChecked(true);
    c->setChecked(true);
    b->click();
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(c->isChecked());
}

TEST(MDialog, LoadsOnOpenAndSavesOnOkUnlessARefusalKeepsItOpen) {
    // Each row gives the typed text and the exchangeOk setting, then the expected result, number
    // of saves and final value. The refused rows end with IDCANCEL because the test itself cancels
    // the dialog that stayed open.
    struct Case {
        const char* typed;
        bool exchangeOk;
        int result;
        int saves;
        const char* value;
    } cases[] = {
        {"new", true, IDOK, 1, "new"},
        {"bad", true, IDCANCEL, 1, "start"},   // TransferData(true) refused: still open
        {"new", false, IDCANCEL, 0, "start"},  // the controls' own check failed first
    };
    for (const auto& c : cases) {
        SampleDialog d;
        d.exchangeOk = c.exchangeOk;
        bool stayedOpen = false;
        int result = uitest::RunModal([&] { return d.DoModal(); }, [&](QWidget* dlg) {
            auto* edit = uitest::ControlAs<QLineEdit>(dlg, 100);
            EXPECT_EQ(edit->text(), "start");
            edit->clear();
            uitest::Type(edit, c.typed);
            uitest::Click(dlg, IDOK);
            stayedOpen = dlg->isVisible();
            // A refused OK leaves the modal loop running, so the dialog must be ended another way
            // for DoModal to return.
            if (stayedOpen) uitest::Click(dlg, IDCANCEL);
        });
        EXPECT_EQ(result, c.result) << c.typed;
        // The values are loaded once on opening; a refused OK must not load them again over what
        // the user typed.
        EXPECT_EQ(d.loads, 1);
        EXPECT_EQ(d.saves, c.saves) << c.typed;
        EXPECT_EQ(d.value, c.value);
        EXPECT_EQ(stayedOpen, c.result != IDOK);
    }
}

TEST(MDialog, EscapeAndEnterEndTheDialog) {
    SampleDialog d;
    EXPECT_EQ(uitest::RunModal([&] { return d.DoModal(); }, [](QWidget* dlg) { uitest::Key(dlg, Qt::Key_Escape); }),
              IDCANCEL);
    SampleDialog e;
    // Return is typed into the edit, not on the button, and still has to act as OK, the template's
    // default button.
    EXPECT_EQ(uitest::RunModal([&] { return e.DoModal(); },
                               [](QWidget* dlg) { uitest::Key(uitest::Control(dlg, 100), Qt::Key_Return); }),
              IDOK);
}

TEST(MDialog, HelpButtonFollowsSetHelpAndAsksForTheRightTopic) {
    // Collects the help requests in the order they are made, so both clicks can be checked at the
    // end.
    MScriptedHelp help;
    MDialog d(IDD_MESSAGE_DIALOG, nullptr);
    ASSERT_TRUE(d.Create());
    auto* button = d.Item<QPushButton>(ID_HELP);
    ASSERT_NE(button, nullptr);
    d.SetHelp(0, 0, 0);
    EXPECT_FALSE(button->isEnabled());
    // The third argument switches the button on or off. A first argument of 0 names no topic of
    // its own, so the request falls back on the dialog's resource id plus kDialogHelpBase; 2120 in
    // the later call is used as it is.
    d.SetHelp(0, 0, 1);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    d.SetHelp(2120, 0, 1);
    button->click();
    ASSERT_EQ(help.Requests().size(), 2u);
    EXPECT_EQ(help.Requests()[0].context, static_cast<uint32_t>(IDD_MESSAGE_DIALOG) + kDialogHelpBase);
    EXPECT_EQ(help.Requests()[0].command, HELP_CONTEXT);
    EXPECT_EQ(help.Requests()[1].context, 2120u);
}

TEST(MDialog, ChildDialogGivesTheFocusBackToItsLastControl) {
    QWidget window;
    window.resize(400, 300);
    SampleDialog page(&window);
    // As a plain widget the page is embedded in window instead of being a window of its own, so
    // focus can pass between its controls and the other edit.
    page.setWindowFlags(Qt::Widget);
    QLineEdit other(&window);
    other.move(0, 250);
    window.show();
    page.show();
    // Create() was not called here: showing the page is enough to build its controls.
    ASSERT_TRUE(page.IsInitialised());
    window.activateWindow();
    uitest::Pump();
    page.GetItem(101)->setFocus();
    uitest::Pump();
    EXPECT_EQ(page.FocusControlId(), 101);
    other.setFocus();
    uitest::Pump();
    // The focus goes to the page itself, not to a control; the page must hand it on to 101, the
    // control that had it last.
    page.setFocus();
    uitest::Pump();
    EXPECT_EQ(QApplication::focusWidget(), page.GetItem(101));
}

// A dialog that runs another one (a progress window) and ends as soon as that one has ended:
// its owner is the active window again, so the next key typed reaches it.
TEST(MDialog, TheOwnerIsActiveAgainWhenItsDialogEnds) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    SampleDialog outer(&owner);
    const int result = uitest::RunModal([&] { return outer.DoModal(); }, [&](QWidget* dialog) {
        SampleDialog inner(dialog);
        // This modal loop runs inside the callable of the outer one. Escape ends the inner dialog
        // first, and the next Escape must then reach the outer one.
        uitest::RunModal([&] { return inner.DoModal(); }, [](QWidget* progress) { uitest::Key(progress, Qt::Key_Escape); });
        uitest::Key(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Activation arrives as an event from the window system, possibly after DoModal has returned,
    // so the test waits before it checks.
    uitest::WaitUntil([&] { return QApplication::activeWindow() == &owner; });
    EXPECT_EQ(QApplication::activeWindow(), &owner);
}

TEST(MDialog, TemplateBuildingNeedsATemplateFirst) {
    MDialog empty;
    // An MDialog made without a resource id or CreateTemplate has nothing to add to or run, so
    // each call reports failure by 0 or false.
    EXPECT_EQ(empty.AddTemplateItem("x", 1, "button", 0, 0, 0, 10, 10), 0);
    EXPECT_EQ(empty.RunTemplate(true, nullptr), 0);
    EXPECT_FALSE(empty.Create());
}
