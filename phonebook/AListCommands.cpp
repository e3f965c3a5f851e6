#include "phonebook/AListCommands.h"

#include "database/AUserRights.h"

bool IsListCommandEnabled(int id, const AListCommandState& s, const AUserRights& r) {
    auto f = [&](int n) { return r.IsFeatureEnabled(n); };
    bool writable = !r.IsReadOnly();
    switch (id) {
    case kCmdListSelectRange: return s.database && s.rows > 0 && f(43);
    case kCmdListSelectAll: return s.database && s.rows > 0 && f(44);
    case kCmdListDeselectAll: return s.database && s.selected > 0 && f(45);
    case kCmdListDeleteSelections: return writable && s.database && s.selected > 0 && f(46);
    case kCmdListView: return s.database && f(38);
    case kCmdViewPendingCalls: return s.database && f(39);
    case kCmdListLocate: return s.database && f(50);
    case kCmdCopyRecords: return s.database && s.selected > 0 && f(41);
    case kCmdCopyAddresses: return s.database && s.selected > 0 && f(20);
    case kCmdPasteRecords: return writable && s.database && s.clipboardHasRecords && f(42);
    default: return false;
    }
}

bool IsListPopupItemEnabled(int id, const AListCommandState& s, const AUserRights& r) {
    auto f = [&](int n) { return r.IsFeatureEnabled(n); };
    bool readOnly = r.IsReadOnly();
    switch (id) {
    case kCmdListSelectRange: return s.rows > 0 && f(43);
    case kCmdListSelectAll: return s.rows > 0 && s.rows != s.selected && f(44);
    case kCmdListDeselectAll: return s.selected > 0 && f(45);
    case kCmdCopyRecords: return s.selected > 0 && f(41);
    case kCmdListDeleteSelections: return !readOnly && s.selected > 0 && f(46);
    case kCmdPasteRecords: return !readOnly && s.database && f(42) && s.clipboardHasRecords;
    case kCmdListReplace:
    case kCmdListAssignCategories: return !readOnly;
    default: return true;
    }
}

bool IsDocCommandEnabled(int id, const ADocCommandState& s, const AUserRights& r) {
    auto f = [&](int n) { return r.IsFeatureEnabled(n); };
    bool writable = !r.IsReadOnly();
    switch (id) {
    case kCmdFileNew: return writable && f(1);
    case kCmdFileClose: return s.open && f(2);
    case kCmdFileSaveAs: return writable && s.open && f(3);
    case kCmdFileDelete: return writable && f(4);
    case kCmdFileRebuildIndexes: return writable && f(5);
    case kCmd1308: return s.records && f(6);
    case kCmdSaveCheck: return s.records && f(7);
    case kCmdFilePrint: return s.records && f(8);
    case kCmdFilePrintLabels: return f(9);
    case kCmdFilePrintEnvelopes: return f(10);
    case kCmdFileImport: return writable && s.open && f(11);
    case kCmdFileExport: return s.open && f(12);
    case kCmdFileBackup: return s.open && f(13);
    case kCmdFileRestore: return writable && s.open && f(14);
    case kCmdFileStatus: return s.open && f(15);
    case kCmdHotkeyClipboardLayouts: return s.open && f(24);
    case kCmdListView: return s.open && f(38);
    case kCmdViewPendingCalls: return s.open && f(39);
    case kCmdDocRecordNew: return writable && s.recordWindow && f(51);
    default: return true;
    }
}
