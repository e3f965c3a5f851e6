#pragma once
// The List window's logic on a phone database, as the program opens it: a document with its
// List view, every record listed in name order; closed when it goes.
#include <string>

#include "foundation/MIniFile.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"

struct BenchListWindow {
    ADatabaseDoc doc;
    ADatabaseView view;
    explicit BenchListWindow(const std::string& path) {
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        ClearListCache();
        view.OnInitialUpdate(&doc);
        doc.OpenDatabase(path.c_str(), nullptr, false);
    }
    ~BenchListWindow() {
        view.OnDestroy();
        doc.CloseDatabase();
    }
    BenchListWindow(const BenchListWindow&) = delete;
    BenchListWindow& operator=(const BenchListWindow&) = delete;
};
