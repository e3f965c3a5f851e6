#pragma once
// Command ids of the List window and the document, and when each command is enabled: a pure
// function of the window's state and the current user's rights.
class AUserRights;

// List window commands.
inline constexpr int kCmdListSelectAll = 1218;
inline constexpr int kCmdListDeselectAll = 1219;
inline constexpr int kCmdListSelectRange = 1245;
inline constexpr int kCmdListDeleteSelections = 1251;
inline constexpr int kCmdListDelete = 1232;
inline constexpr int kCmdListFont = 1248;
inline constexpr int kCmdListFind = 1206;
inline constexpr int kCmdListSearchPhones = 1320;
inline constexpr int kCmdListSearchFields = 1322;
inline constexpr int kCmdListReplace = 1207;
inline constexpr int kCmdListAssignCategories = 1310;
inline constexpr int kCmdListLocate = 1271;
inline constexpr int kCmdListView = 1250;
inline constexpr int kCmdViewPendingCalls = 1234;
inline constexpr int kCmdViewRecentCategories = 1313;
inline constexpr int kCmdViewAllCategories = 1316;
inline constexpr int kCmdViewByLastName = 1314;
inline constexpr int kCmdViewByCompany = 1315;
inline constexpr int kCmdCopyAddresses = 1213;
inline constexpr int kCmdCopyRecords = 1280;
inline constexpr int kCmdPasteRecords = 1281;
inline constexpr int kCmdListFirst = 2400;
inline constexpr int kCmdListLast = 2499;
inline constexpr int kCmdHotkeyPaste = 1265;

// Document commands.
inline constexpr int kCmdFileNew = 1221;
inline constexpr int kCmdFileOpen = 1209;
inline constexpr int kCmdFileSaveAs = 1208;
inline constexpr int kCmdFileClose = 1235;
inline constexpr int kCmdFileDelete = 1239;
inline constexpr int kCmdFileRebuildIndexes = 1290;
inline constexpr int kCmdIntegrityTest = 1268;
inline constexpr int kCmdFileAdminister = 1319;
inline constexpr int kCmdFilePrint = 1224;
inline constexpr int kCmdFilePrintLabels = 1225;
inline constexpr int kCmdFilePrintEnvelopes = 1237;
inline constexpr int kCmdFileImport = 1226;
inline constexpr int kCmdFileExport = 1227;
inline constexpr int kCmdFileBackup = 1297;
inline constexpr int kCmdFileRestore = 1296;
inline constexpr int kCmdFileStatus = 1270;
inline constexpr int kCmdHotkeyClipboardLayouts = 1291;
inline constexpr int kCmdOptions = 1256;
inline constexpr int kCmdDocRecordNew = 1229;
inline constexpr int kCmd1308 = 1308;
inline constexpr int kCmdSaveCheck = 1305;

// The List window's state for its commands.
struct AListCommandState {
    bool database = false;        // the view has a list database
    int rows = 0;                 // every row, captions included
    int selected = 0;             // selected rows, captions not counted
    bool clipboardHasRecords = false;
};

// The menu's enabling of the List window's commands; false for ids it does not know.
bool IsListCommandEnabled(int id, const AListCommandState& state, const AUserRights& rights);
// The right-button menu's enabling; ids it does not rule answer true (left as they are).
bool IsListPopupItemEnabled(int id, const AListCommandState& state, const AUserRights& rights);

// The document's state for its commands.
struct ADocCommandState {
    bool open = false;          // a list database exists
    bool records = false;       // the List window has at least one entry
    bool recordWindow = false;  // a record database exists
};

// The enabling of the document's commands; ids without a rule here answer true (Open,
// Administer, Options, Integrity Test) and the Record window's own ids are not asked here.
bool IsDocCommandEnabled(int id, const ADocCommandState& state, const AUserRights& rights);
