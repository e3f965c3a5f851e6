// The Record window on a real phone database, driven through its widgets: typing locks and
// marks the record, the command bar's states follow, every page is built and photographed
// with a sample record, hidden fields have no widget and read-only ones take no typing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MToolBar.h"
#include "phonebook/ui/ARecordPane.h"
#include "tests/phonebook/RecordViewTestSupport.h"
#include "tests/support/LayoutWatch.h"
#include "tests/support/UiTestSupport.h"

namespace {

class RecordPaneTest : public RecordViewTest {
protected:
    void SetUp() override {
        RecordViewTest::SetUp();
        pane = std::make_unique<ARecordPane>();
        pane->resize(640, 420);
        pane->show();
        doc->SetView(&pane->View());
    }
    void TearDown() override {
        pane->View().BindDocument(nullptr);
        pane.reset();
        RecordViewTest::TearDown();
    }
    ADatabase& Db() { return doc->RecordDb(); }
    MTBButtonRecord* Button(MToolBar* bar, int command) {
        int i = bar->Buttons().FindCommand(command);
        return i >= 0 ? bar->Buttons().GetButton(i) : nullptr;
    }
    bool Checked(int command) {
        MTBButtonRecord* b = Button(pane->ButtonBar(), command);
        return b && b->IsChecked();
    }
    bool Enabled(int command) {
        MTBButtonRecord* b = Button(pane->CommandBar(), command);
        return b && (b->state & kTBStateEnabled) != 0;
    }
    std::unique_ptr<ARecordPane> pane;
};

TEST_F(RecordPaneTest, EveryPageWithASampleRecord) {
    {
        MRecord r;
        ASSERT_TRUE(Db().ReadRecord(r, bergId));
        r.SetIgnoreRights(1);
        r.SetSalutation("Dr.");
        r.SetTitle("Engineer");
        r.SetAddressDescription(0, "Cabin");
        r.SetAddress(1, "Elm Rd. 2\r\nFlat 3");
        r.SetCity(1, "Shelbyville");
        r.SetAddressDescription(1, "Office");
        r.SetAddress(2, "Lake Path 9");
        r.SetCountry(2, "Canada");
        r.SetSecondNote("Second note\r\nwith two lines");
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "555-0101", ""));
        ASSERT_TRUE(Db().UpdateRecord(r));
    }
    pane->View().BindDocument(doc.get());
    uitest::Pump();
    EXPECT_EQ(pane->windowTitle(), "Record - Bo Berg");
    const std::pair<int, const char*> pages[] = {
        {kCmdPageMain, "record_1_main"},         {kCmdPagePhones, "record_2_phones"},
        {kCmdPageFields, "record_3_fields"},     {kCmdPageFirstNotes, "record_4_first_notes"},
        {kCmdPageSecondNotes, "record_5_second_notes"}, {kCmdPageSecondAddress, "record_6_second_address"},
        {kCmdPageThirdAddress, "record_7_third_address"},
    };
    for (const auto& [command, name] : pages) {
        ASSERT_TRUE(pane->RunCommand(command)) << name;
        uitest::Pump();
        EXPECT_TRUE(Checked(command)) << name;
        uitest::SaveScreenshot(pane.get(), name);
    }
    auto* city = uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_CITY3);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(pane->Page(), IDC_REC_ADDRESS3)->toPlainText(), "Lake Path 9");
    ASSERT_TRUE(pane->RunCommand(kCmdPageSecondAddress));
    EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(pane->Page(), IDC_REC_ADDRESS2)->toPlainText(), "Elm Rd. 2\nFlat 3");
}

TEST_F(RecordPaneTest, TypingLocksSavesAndCancels) {
    pane->View().BindDocument(doc.get());
    uitest::Pump();
    EXPECT_FALSE(Enabled(kCmdRecordSave));
    auto* city = uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_CITY);
    ASSERT_NE(city, nullptr);
    city->clear();
    uitest::Type(city, "Ogden");
    EXPECT_EQ(pane->View().GetEditMode(), 2);
    EXPECT_TRUE(Db().IsLocked());
    EXPECT_EQ(pane->windowTitle(), "Edit - Bo Berg");
    EXPECT_TRUE(Enabled(kCmdRecordSave));
    EXPECT_TRUE(Enabled(kCmdRecordCancel));
    EXPECT_FALSE(Enabled(kCmdRecordDelete));
    // A page switch keeps what was typed; Save writes it.
    ASSERT_TRUE(pane->RunCommand(kCmdPageFirstNotes));
    auto* note = uitest::ControlAs<QPlainTextEdit>(pane->Page(), IDC_REC_FIRST_NOTE);
    ASSERT_NE(note, nullptr);
    uitest::Type(note, "!");
    ASSERT_TRUE(pane->RunCommand(kCmdPageMain));
    EXPECT_EQ(uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_CITY)->text(), "Ogden");
    ASSERT_TRUE(pane->RunCommand(kCmdRecordSave));
    EXPECT_FALSE(Db().IsLocked());
    EXPECT_EQ(pane->View().GetEditMode(), 0);
    EXPECT_EQ(std::string(Stored(bergId)->GetCity(0)), "Ogden");
    EXPECT_EQ(std::string(Stored(bergId)->GetFirstNote()).size(), std::string("Call back!").size());

    // New record: the caption follows the name; Cancel asks and drops it.
    ASSERT_TRUE(pane->RunCommand(kCmdRecordNew));
    auto* first = uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_FIRST_NAME);
    uitest::Type(first, "Anna");
    uitest::Type(uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_LAST_NAME), "Berg");
    EXPECT_EQ(pane->windowTitle(), "New Record - Anna Berg");
    uitest::SaveScreenshot(pane.get(), "record_new");
    prompt.QueueAnswer(IDNO);
    ASSERT_TRUE(pane->RunCommand(kCmdRecordCancel));
    EXPECT_EQ(prompt.Texts().back(), "Save changes?");
    EXPECT_EQ(doc->Ids().size(), 2u);
}

TEST_F(RecordPaneTest, HiddenFieldsHaveNoWidgetAndReadOnlyOnesTakeNoTyping) {
    rights.SetFieldRight(kRightCompany, kFieldNoAccess);
    rights.SetFieldRight(kRightLastName, kFieldReadOnly);
    rights.SetFieldRight(kRightSalutation, kFieldReadOnly);
    pane->View().BindDocument(doc.get());
    uitest::Pump();
    EXPECT_EQ(FindControl(pane->Page(), IDC_REC_COMPANY), nullptr);
    auto* last = uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_LAST_NAME);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isReadOnly());
    uitest::Type(last, "x");
    EXPECT_EQ(last->text(), "Berg");
    EXPECT_EQ(pane->View().GetEditMode(), 0);
    EXPECT_FALSE(uitest::Control(pane->Page(), IDC_REC_SALUTATION)->isEnabled());
    uitest::SaveScreenshot(pane.get(), "record_rights");
}

}  // namespace

namespace {

TEST_F(RecordPaneTest, ADialButtonClickedRunsTheDialAndCountsTheCall) {
    std::vector<QString> dialled;
    ARecordPane::theDialer = [&](QWidget* parent, const QString& number, const QString& label) {
        EXPECT_EQ(parent, pane.get());
        EXPECT_EQ(label, QStringLiteral("Bo Berg"));
        dialled.push_back(number);
        return true;
    };
    pane->View().BindDocument(doc.get());
    ASSERT_TRUE(pane->RunCommand(kCmdPagePhones));
    uitest::Pump();
    QWidget* row = uitest::Control(pane->Page(), IDC_REC_PHONE_ROW0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    uitest::Click(row);
    ASSERT_EQ(dialled.size(), 1u);
    EXPECT_EQ(dialled[0], QStringLiteral("555-0100"));
    EXPECT_EQ(uitest::ControlAs<QLineEdit>(pane->Page(), IDC_REC_CALL_COUNT)->text(), QStringLiteral("3"));
    EXPECT_EQ(pane->View().GetEditMode(), 2);
    // F3 dials the primary number from the keyboard.
    uitest::Key(pane->Page(), Qt::Key_F3);
    EXPECT_EQ(dialled.size(), 2u);
    ARecordPane::theDialer = nullptr;
}

}  // namespace

namespace {

// The Record window's page laid out again at every width a drag or a stored setting can give its
// pane, from a strip of a pixel to a wide window and back, on each page with multi-line fields,
// whose texts wrap and need their scroll bars at the narrow widths: every layout ends, and
// leaves the page the size it was given.
TEST_F(RecordPaneTest, EveryPageIsLaidOutAtAnyWidthAndTheLayoutEnds) {
    {
        MRecord r;
        ASSERT_TRUE(Db().ReadRecord(r, bergId));
        r.SetIgnoreRights(1);
        r.SetAddress(0, "120 Harbor Road\r\nSuite 4");
        r.AddCategory("CUSTOMERS");
        r.AddCategory("HARDWARE");
        r.SetFirstNote("Call back about the spring order; the invoice of March is still open.");
        r.SetAddress(1, "Elm Rd. 2\r\nFlat 3\r\nBack door");
        ASSERT_TRUE(Db().UpdateRecord(r));
    }
    pane->View().BindDocument(doc.get());
    uitest::Pump();
    std::vector<int> widths;
    for (int w = 1; w < 60; ++w) widths.push_back(w);
    for (int w = 60; w <= 1200; w += 30) widths.push_back(w);
    for (int i = static_cast<int>(widths.size()) - 2; i >= 0; --i) widths.push_back(widths[i]);
    LayoutWatch watch;
    for (int page : {kCmdPageMain, kCmdPageFirstNotes, kCmdPageSecondAddress}) {
        ASSERT_TRUE(pane->RunCommand(page));
        for (int width : widths) {
            const bool ends = watch.Settles("page " + std::to_string(page) + ", width " + std::to_string(width), [&] {
                pane->resize(width, 420);
                // What the page's timer does a second after the last change of size.
                pane->RebuildTimer().stop();
                pane->View().RebuildPage();
            });
            ASSERT_TRUE(ends) << "page " << page << " at width " << width;
            // Laid out, the page keeps its size: no new layout follows a second later.
            EXPECT_FALSE(pane->RebuildTimer().isActive()) << "page " << page << " at width " << width;
        }
    }
}

}  // namespace
