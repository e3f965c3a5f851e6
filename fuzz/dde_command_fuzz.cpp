// The DDE command language as a client on the bus sends it: one command per input line, a line
// starting with '?' is a request, anything else an execute, over a small List view of four
// records. The server must answer every text without running past its buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "database/AFindSpec.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MStringArray.h"
#include "printing/LayoutText.h"
#include "shell/ADdeServer.h"

namespace {

// Empties the array first, so one the server passes in again holds just these names and not the
// old ones as well.
void Fill(MStringArray& names, std::initializer_list<const char*> from) {
    names.SetSize(0);
    for (const char* n : from) {
        MStringHandle s(new MString(n));
        names.Add(s.Get());
    }
}

// Closing empties the path and OnFileOpen sets none, so GetDatabasePath gives empty text for the
// rest of the input. The next input starts with a new Document and the full path.
class Document : public ADdeDocument {
public:
    void OnFileClose() override { path.clear(); }
    void OnFileOpen() override {}
    MString GetDatabasePath() override { return MString(path.c_str()); }
    bool IsReadOnly() override { return false; }
    void SetIndexListView(int, bool) override {}
    void SetCategoryListView(int, const MStringArray&) override {}
    bool UpdateRecord(MRecord&, bool) override { return true; }
    bool InsertRecord(MRecord&, bool) override { return true; }
    std::string path = "/data/people.db";
};

// Rows are named in two ways: a list index counts from 0, a position from 1. Holds takes a
// position, so callers with an index add one: index 3 becomes position 4, the last row, and index
// -1 becomes 0, which is refused.
class View : public ADdeListView {
public:
    explicit View(Document* doc) : m_doc(doc) {}
    ADdeDocument* GetDocument() override { return m_doc; }
    bool ReadAndLockRecord(MRecord& record, int listIndex) override {
        if (!Holds(listIndex + 1)) return false;
        record.SetLastName(kNames[listIndex]);
        return true;
    }
    void UnlockRecord() override {}
    // Reports success for a row that exists but removes none, so the count and the positions stay
    // the same from one command to the next.
    bool DeleteRecordAt(int listIndex) override { return Holds(listIndex + 1); }
    int GetItemCount(bool) override { return kCount; }
    int GetSelectedCount() override {
        int n = 0;
        for (bool s : selected) n += s ? 1 : 0;
        return n;
    }
    void SetAllSelected(bool s) override {
        for (bool& e : selected) e = s;
    }
    // Looks strictly after `position`; 0 means none is left. With the starting selection,
    // selected-only steps from 0 give 2, then 4, then 0. The test for p >= 1 comes before the
    // array is read, so a negative start skips up to row 1.
    int FindNextRecordPosition(int position, bool selectedOnly) override {
        for (int p = position + 1; p <= kCount; ++p) {
            if (p >= 1 && (!selectedOnly || selected[p - 1])) return p;
        }
        return 0;
    }
    // The mirror walk: a start past the end, such as 10, passes over 9 to 5 without reading
    // `selected` and gives 4.
    int FindPreviousRecordPosition(int position, bool selectedOnly) override {
        for (int p = position - 1; p >= 1; --p) {
            if (p <= kCount && (!selectedOnly || selected[p - 1])) return p;
        }
        return 0;
    }
    void UpdateStatusText() override {}
    bool RunFind(const AFindSpec&, ADBOrderList& results) override {
        ADBOrderRecord* r = new ADBOrderRecord(0, 0, 2.0);
        results.GetArray().Add(r);
        r->Release();
        return true;
    }
    void SortResultList(ADBOrderList&, bool) override {}
    void ShowResultList(const ADBOrderList&) override {}
    void GetCategoryNames(MStringArray& names) override { Fill(names, {"Friends", "Work"}); }
    void GetFieldTypeNames(MStringArray& names) override { Fill(names, {"Birthday", "Pet"}); }
    void GetPhoneTypeNames(MStringArray& names) override { Fill(names, {"Home", "Fax"}); }
    void GetPasteLayoutNames(MStringArray& names) override { Fill(names, {"Letter"}); }
    // An unknown name leaves `text` as it was.
    bool LoadPasteLayout(const char* name, MString& text) override {
        if (std::strcmp(name, "Letter") != 0) return false;
        text = "Dear [FIRST]\r\n\t[LAST]";
        return true;
    }
    // `text` carries the layout from the first call into the second, which puts the merged result
    // in its place. With a known name but a bad position it returns false and `text` holds the raw
    // layout.
    bool FormatRecordWithNamedLayout(int position, const char* name, MString& text) override {
        return LoadPasteLayout(name, text) && FormatRecordWithLayout(position, text);
    }
    // `text` is the layout on entry and the result on return. The merge writes to a separate
    // string because it is still reading the layout, and a failed merge leaves `text` unchanged.
    bool FormatRecordWithLayout(int position, MString& text) override {
        if (!Holds(position)) return false;
        MRecord record;
        record.SetLastName(kNames[position - 1]);
        MString out;
        if (!MergeLayoutText(nullptr, out, ADdeServer::kMaxLayoutText, record, text.GetText())) {
            return false;
        }
        text = out;
        return true;
    }
    bool PickRecords(const char*) override { return true; }
    int GetDatabaseRecordCount() override { return kCount; }

private:
    static constexpr int kCount = 4;
    static constexpr const char* kNames[kCount] = {"Archer", "Abbot", "Baker", "Brown"};
    bool Holds(int position) const { return position >= 1 && position <= kCount; }
    Document* m_doc;
    // Positions 2 and 4 start selected, so selected-only walks have rows both to skip and to find.
    bool selected[kCount] = {false, true, false, true};
};

class Frame : public ADdeFrame {
public:
    ADdeListView* GetListView() override { return view; }
    void SetStatusText(const char*) override {}
    bool DialNumber(const char*) override { return false; }
    bool DialSelection() override { return false; }
    void HangUp() override {}
    bool OpenDatabase(const char*) override { return view != nullptr; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return false; }
    ADdeListView* view = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initializer, so the field table is installed once per process, on the first input.
    static const bool installed = (InstallImportFieldTable(), true);
    (void)installed;
    Document doc;
    View view(&doc);
    Frame frame;
    frame.view = &view;
    // This hands out a pointer to a local, so it must be cleared before the function returns.
    SetDdeListView(&view);
    {
        // The server lives in an inner block, so it is destroyed while the frame and view it uses
        // still exist.
        ADdeServer server(frame);
        const std::string client = ":1.7";
        if (!server.Initiate(client, "ORLOTVN", "ORLOTVN")) __builtin_trap();
        std::string_view input(reinterpret_cast<const char*>(data), size);
        while (!input.empty()) {
            const size_t nl = input.find('\n');
            std::string_view line = input.substr(0, nl);
            // The last line may lack a newline. Adding one to npos would wrap to 0, remove nothing
            // and loop forever, so the whole rest is removed instead. For "?a\nb", 3 bytes go
            // first, then 1.
            input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
            if (!line.empty() && line.front() == '?') {
                const ADdeRequestResult r = server.Request(client, line.substr(1));
                if (r.hasData && r.text.GetLength() > 65536) __builtin_trap();
            } else {
                (void)server.Execute(client, line);
            }
        }
        server.Terminate(client);
    }
    SetDdeListView(nullptr);
    return 0;
}
