#pragma once
// A phone database with a few contacts, the Record window's logic bound to a document whose
// List window is a plain list of the stored ids in name order, and a host that records what
// the window would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonebook/ARecordView.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"

namespace rvtest {

class TestDocument : public ARecordDocument {
public:
    explicit TestDocument(ADBFileSet& files) : listDb(files), recordDb(files) {
        EXPECT_TRUE(listDb.Open());
        EXPECT_TRUE(recordDb.Open());
        Reload();
    }

    void Reload() {
        ids.clear();
        uint32_t n = listDb.GetRecordCount();
        for (uint32_t i = 1; i <= n; ++i) {
            if (listDb.GoToPosition(i)) ids.push_back(listDb.GetCurrentId());
        }
        if (current >= static_cast<int>(ids.size())) current = static_cast<int>(ids.size()) - 1;
    }

    ADatabase* GetRecordDatabase() override { return &recordDb; }
    void RecordWritten(double id, bool) override {
        events.push_back("written " + std::to_string(static_cast<int>(id)));
        Reload();
    }
    void RecordInserted(double id, bool) override {
        events.push_back("inserted " + std::to_string(static_cast<int>(id)));
        Reload();
    }
    void RecordDeleted(double id) override {
        events.push_back("deleted " + std::to_string(static_cast<int>(id)));
        Reload();
    }
    bool ShowRecordInList(double id, bool) override {
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it == ids.end()) return false;
        current = static_cast<int>(it - ids.begin());
        return true;
    }
    void SelectFirstEntry() override {
        current = ids.empty() ? -1 : 0;
        if (view && current >= 0) view->ShowRecord(ids[0], false);
    }
    int GetListViewType() override { return 2; }
    bool HasListView() override { return true; }
    int GetListCount() override { return static_cast<int>(ids.size()); }
    int GetCurrentEntry() override { return current; }
    bool FirstEntry() override { return Move(0); }
    bool LastEntry() override { return Move(static_cast<int>(ids.size()) - 1); }
    bool NextEntry() override { return Move(current + 1); }
    bool PreviousEntry() override { return Move(current - 1); }
    double GetCurrentRecordId() override { return current >= 0 ? ids[current] : 0.0; }
    bool NextLetter(MRecord&) override { return false; }
    bool PreviousLetter(MRecord&) override { return false; }

    bool Move(int to) {
        if (to < 0 || to >= static_cast<int>(ids.size())) return false;
        current = to;
        return true;
    }

    ADatabase listDb;
    ADatabase recordDb;
    ARecordView* view = nullptr;
    std::vector<double> ids;
    int current = -1;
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
    std::string caption;
    int focused = 0;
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
        doc = std::make_unique<rvtest::TestDocument>(*files);
        doc->view = &view;
        view.SetHost(&host);
    }
    void TearDown() override {
        view.BindDocument(nullptr);
        doc.reset();
        files.reset();
        DbTest::TearDown();
    }
    ADatabase& RecordDb() { return doc->recordDb; }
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
