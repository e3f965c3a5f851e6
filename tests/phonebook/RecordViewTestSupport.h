#pragma once
// A phone database with a few contacts, the Record window's logic bound to the real document
// with its List window's logic, and a host that records what the window would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ARecordView.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"

namespace rvtest {

// The real phone book document with its List window's logic, opened on the test database.
// The Record window reaches it through its usual link; the link notes what the List window is
// told, and the List window's rows and caret are read back from its logic.
class TestDocument : public ARecordDocumentLink {
public:
    explicit TestDocument(const std::string& path) : ARecordDocumentLink(document) {
        list.OnInitialUpdate(&document);
        EXPECT_TRUE(document.OpenDatabase(path.c_str(), nullptr, false));
    }
    ~TestDocument() override {
        document.ClearRecordView();
        list.OnDestroy();
    }
    // The Record window the document shows the List window's caret record in.
    void SetView(ARecordView* view) { document.SetRecordView(view); }

    void RecordWritten(double id, bool select) override {
        events.push_back("written " + std::to_string(static_cast<int>(id)));
        ARecordDocumentLink::RecordWritten(id, select);
    }
    void RecordInserted(double id, bool notify) override {
        events.push_back("inserted " + std::to_string(static_cast<int>(id)));
        ARecordDocumentLink::RecordInserted(id, notify);
    }
    void RecordDeleted(double id) override {
        events.push_back("deleted " + std::to_string(static_cast<int>(id)));
        ARecordDocumentLink::RecordDeleted(id);
    }

    // The record ids of the List window's rows, in row order.
    std::vector<double> Ids() {
        std::vector<double> out;
        for (int i = 0; i < list.GetListBox().GetRowCount(); ++i) out.push_back(list.GetListBox().GetItemRecordId(i));
        return out;
    }
    ADatabase& RecordDb() { return *document.GetRecordDatabase(); }

    ADatabaseDoc document;
    ADatabaseView list;
    std::vector<std::string> events;
};

class TestHost : public ARecordViewHost {
public:
    void SetCaption(const char* text) override { caption = text; }
    void FocusControl(int id) override { focused = id; }
    int FocusedControl() override { return focused; }
    bool CanChooseDateTime() override { return true; }
    bool ChooseDateTime(const char* caption, time_t& when, bool& cleared) override {
        dateCaptions.push_back(caption);
        offered = when;
        if (!dateAnswer) return false;
        when = *dateAnswer;
        cleared = clear;
        return true;
    }
    bool CanDial() override { return canDial; }
    bool DialNumber(const char* number, const char* label) override {
        dials.emplace_back(number, label);
        return dialAnswer;
    }
    std::string caption;
    int focused = 0;
    bool canDial = false;
    bool dialAnswer = false;  // whether the Dial dialog "made" the call
    std::vector<std::pair<std::string, std::string>> dials;
    std::vector<std::string> dateCaptions;
    time_t offered = 0;
    std::optional<time_t> dateAnswer;
    bool clear = false;
};

// A contact with names, a first address, a note, one telephone number and a user field.
inline void Contact(MRecord& r, const char* first, const char* last, const char* company) {
    r.SetIgnoreRights(1);
    r.SetFirstName(first);
    r.SetLastName(last);
    r.SetCompany(company);
    r.SetAddress(0, "Main St. 1");
    r.SetCity(0, "Springfield");
    r.SetZip(0, "62701");
    r.SetFirstNote("Call back");
    r.SetCallCount(2);
    r.SetLastCall(1700000000);
    r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 1, 0, 0, "555-0100", "12"));
    r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Birthday", 0, "1 May"));
    r.AddCategory("WORK");
    r.SetIgnoreRights(0);
}

}  // namespace rvtest

class RecordViewTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        path = Create();
        files = std::make_unique<ADBFileSet>(path.c_str());
        {
            ADatabase db(*files);
            ASSERT_TRUE(db.Open());
            MRecord a, b;
            rvtest::Contact(a, "Ann", "Lee", "ACME Corp");
            rvtest::Contact(b, "Bo", "Berg", "Delta Ltd");
            ASSERT_TRUE(db.AddRecord(a));
            ASSERT_TRUE(db.AddRecord(b));
            leeId = a.GetId();
            bergId = b.GetId();
        }
        doc = std::make_unique<rvtest::TestDocument>(path);
        doc->SetView(&view);
        view.SetHost(&host);
    }
    void TearDown() override {
        view.BindDocument(nullptr);
        doc.reset();
        files.reset();
        DbTest::TearDown();
    }
    ADatabase& RecordDb() { return doc->RecordDb(); }
    std::unique_ptr<MRecord> Stored(double id) {
        auto r = std::make_unique<MRecord>();
        ADatabase db(*files);
        EXPECT_TRUE(db.Open());
        EXPECT_TRUE(db.ReadRecord(*r, id));
        return r;
    }
    // Types into a control of the shown page as the window would report it.
    void Type(int id, const char* text) { view.OnControlText(id, text); }

    MScriptedPrompt prompt;
    MScriptedBeep beep;
    std::string path;
    std::unique_ptr<ADBFileSet> files;
    std::unique_ptr<rvtest::TestDocument> doc;
    rvtest::TestHost host;
    ARecordView view;
    double leeId = 0;
    double bergId = 0;
};
