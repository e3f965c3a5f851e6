// The shell's plain rules: command line, settings upgrade, index names, command state, hints,
// pane layout, title, alphabet buttons, network directory and number grouping.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ACommandHints.h"
#include "shell/ACommandLine.h"
#include "shell/ACommandState.h"
#include "shell/AFrameRules.h"
#include "shell/ASettingsUpgrade.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks how the words of the command line become a kind, a path and a topic, including words that
// only look like switches.
TEST(CommandLine, WordsAreReadAsGiven) {
    using K = ACommandLine::Kind;
    struct Case {
        std::vector<std::string> words;
        K kind;
        std::string path;
        std::string topic;
    };
    // "-e" is a switch only as the single word, in either case; with another word, or with a blank
    // after it, it is part of a path. Words of a path are joined with a blank, as in "-e x.db".
    // "-T" counts only as a word of its own, so "/data/-Tx.db" stays whole; without a word after
    // it, it is dropped and the topic stays empty. A topic alone still gives the kind Path, with
    // an empty path.
    const Case cases[] = {
        {{}, K::Empty, "", ""},
        {{"-e"}, K::NoDatabase, "", ""},
        {{"-E"}, K::NoDatabase, "", ""},
        {{"-e", "x.db"}, K::Path, "-e x.db", ""},
        {{"-e "}, K::Path, "-e ", ""},
        {{"/home/Ann/My Phones.db"}, K::Path, "/home/Ann/My Phones.db", ""},
        {{"/data/Phones.db", "-T", "sales"}, K::Path, "/data/Phones.db", "SALES"},
        {{"-T", "sales"}, K::Path, "", "SALES"},
        {{"/data/-Tx.db"}, K::Path, "/data/-Tx.db", ""},
        {{"a.db", "-T"}, K::Path, "a.db", ""},
    };
    for (const Case& c : cases) {
        ACommandLine line = ParseCommandLine(c.words);
        EXPECT_EQ(line.kind, c.kind) << ::testing::PrintToString(c.words);
        EXPECT_EQ(line.path, c.path) << ::testing::PrintToString(c.words);
        EXPECT_EQ(line.ddeTopic, c.topic) << ::testing::PrintToString(c.words);
        // Counts the words as given, switches included: "a.db" and "-T" make 2, although only the
        // path is kept.
        EXPECT_EQ(line.wordCount, static_cast<int>(c.words.size()));
    }
}

TEST(SettingsUpgrade, ModemKeysMoveOnlyWhenAPortIsSet) {
    testsupport::TempDir dir;
    MIniFile ini((dir / "ORLOTVN.INI").string());
    ini.WriteString("ORLO Telvan", "Port", "0");
    ini.WriteString("ORLO Telvan", "Baud", "9600");
    // Port "0" counts as no port, so this call must leave Baud where it is.
    UpgradeModemSettings(ini);
    MStringHandle baud(ini.GetString("ORLO Telvan", "Baud", "absent"));
    EXPECT_STREQ(baud->GetText(), "9600");

    // With a real port the same call moves the keys; Baud is still "9600" from the first part.
    ini.WriteString("ORLO Telvan", "Port", "2");
    ini.WriteString("ORLO Telvan", "CountryCode", "1");
    UpgradeModemSettings(ini);
    MStringHandle port(ini.GetString("Modem Settings", "Port", "absent"));
    MStringHandle movedBaud(ini.GetString("Modem Settings", "Baud", "absent"));
    // BuildDCB was never written. The default "absent" shows whether the upgrade made the key with
    // an empty value or left it out.
    MStringHandle emptyKey(ini.GetString("Modem Settings", "BuildDCB", "absent"));
    MStringHandle oldPort(ini.GetString("ORLO Telvan", "Port", "absent"));
    MStringHandle country(ini.GetString("ORLO Telvan", "CountryCode", "absent"));
    EXPECT_STREQ(port->GetText(), "2");
    EXPECT_STREQ(movedBaud->GetText(), "9600");
    EXPECT_STREQ(emptyKey->GetText(), "");  // empty keys move too
    EXPECT_STREQ(oldPort->GetText(), "absent");
    EXPECT_STREQ(country->GetText(), "1");  // not a modem key of older versions
    MStringArrayHandle modemKeys(ini.GetKeys("Modem Settings", false));
    // Only Port and Baud had values, but the whole set of modem keys is written, the rest empty.
    EXPECT_EQ(modemKeys->GetSize(), 18);
}

// Leading blanks and case are ignored, and text after a known name does no harm, as in
// "NextCall(x)". Unknown, empty or blank names give 0, which is also the number of LASTNAME, so a
// caller cannot tell the two apart.
TEST(SettingsUpgrade, IndexNames) {
    const std::pair<const char*, int> cases[] = {
        {"  company", 3}, {"LASTNAME", 0}, {"zip", 1}, {"NextCall(x)", 6}, {"LASTCALL", 5},
        {"MODIFIED", 7}, {"COUNTRY", 2}, {"TITLE", 4}, {"name", 0}, {"", 0}, {"   ", 0},
    };
    for (auto [text, index] : cases) EXPECT_EQ(IndexNumberFromName(text), index) << text;
}

TEST(SettingsUpgrade, RecordClipboardTypeIsTheProgramsOwnMimeType) {
    EXPECT_EQ(GetRecordClipboardFormat(), "application/x-orlotelvan500record");
    EXPECT_EQ(&GetRecordClipboardFormat(), &GetRecordClipboardFormat());  // made once
}

TEST(CommandState, RulesWithoutADatabase) {
    AFrameState s;
    // One state is changed step by step, so each check depends on the changes above it; features
    // switched off stay off to the end.
    s.features.set();
    s.readOnly = true;
    // A read-only user may still make a new database but not delete one.
    EXPECT_TRUE(FrameCommandUpdate(ID_FILE_NEW, s).enabled);
    EXPECT_FALSE(FrameCommandUpdate(ID_FILE_DELETE, s).enabled);
    EXPECT_FALSE(FrameCommandUpdate(ID_EDIT_OPTIONS, s).enabled);
    s.readOnly = false;
    EXPECT_TRUE(FrameCommandUpdate(ID_FILE_DELETE, s).enabled);
    s.features.reset(4);
    // The user may write again, but without feature 4 deleting stays off: both conditions have to
    // hold.
    EXPECT_FALSE(FrameCommandUpdate(ID_FILE_DELETE, s).enabled);

    // Commands the open database's document enables are off here.
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_ENVELOPES, ID_FILE_EXPORT, ID_FILE_IMPORT, ID_FILE_RESTORE})
        EXPECT_FALSE(FrameCommandUpdate(id, s).enabled) << id;
    // Find needs a List window, the Record commands a Record window.
    EXPECT_FALSE(FrameCommandUpdate(ID_LIST_FIND, s).enabled);
    ACommandUpdate rec = FrameCommandUpdate(ID_RECORD_SAVE, s);
    // The answer also names who handles the command. It is given even without a Record window,
    // when the command is off.
    EXPECT_EQ(rec.delegate, ACommandUpdate::Delegate::RecordView);
    EXPECT_FALSE(rec.enabled);
    s.hasRecordView = true;
    EXPECT_TRUE(FrameCommandUpdate(ID_RECORD_SAVE, s).enabled);
    // Help and About always; an unknown command is left to whoever handles it.
    EXPECT_TRUE(FrameCommandUpdate(ID_APP_ABOUT, s).enabled);
    // Not handled is a different answer from handled but disabled: the command is passed on and
    // not greyed here.
    EXPECT_FALSE(FrameCommandUpdate(4711, s).handled);
    // Dial codes need any one of three features.
    s.features.reset(75);
    s.features.reset(76);
    // Features 75 and 76 are off, and 77 alone still keeps the command on; it goes off only with
    // the third.
    EXPECT_TRUE(FrameCommandUpdate(ID_DIAL_CODES, s).enabled);
    s.features.reset(77);
    EXPECT_FALSE(FrameCommandUpdate(ID_DIAL_CODES, s).enabled);
}

TEST(CommandState, EditCommandsFollowTheFocusedEdit) {
    AFrameState s;
    s.features.set();
    s.hasFocusedEdit = true;
    EXPECT_FALSE(FrameCommandUpdate(ID_EDIT_CUT, s).enabled);  // caret without a selection
    EXPECT_FALSE(FrameCommandUpdate(ID_EDIT_SELECT_ALL, s).enabled);  // empty edit
    // Cut and Clear need the selection, Select All needs text. Paste needs neither and stays off
    // until the clipboard has text.
    s.editHasSelection = s.editHasText = true;
    EXPECT_TRUE(FrameCommandUpdate(ID_EDIT_CUT, s).enabled);
    EXPECT_TRUE(FrameCommandUpdate(ID_EDIT_CLEAR, s).enabled);
    EXPECT_TRUE(FrameCommandUpdate(ID_EDIT_SELECT_ALL, s).enabled);
    EXPECT_FALSE(FrameCommandUpdate(ID_EDIT_PASTE, s).enabled);
    s.clipboardHasText = true;
    EXPECT_TRUE(FrameCommandUpdate(ID_EDIT_PASTE, s).enabled);
    s.features.reset(18);
    // The selection is still there, so it is the missing feature 18 that turns Cut off.
    EXPECT_FALSE(FrameCommandUpdate(ID_EDIT_CUT, s).enabled);
    s.hasFocusedEdit = false;
    EXPECT_FALSE(FrameCommandUpdate(ID_EDIT_COPY, s).enabled);
}

TEST(CommandState, PaneCommandsAndChecks) {
    AFrameState s;
    s.features.set();
    EXPECT_FALSE(FrameCommandUpdate(ID_WINDOW_SPLIT, s).enabled);
    // Splitting needs both panes. With both shown and no other setting the window counts as split,
    // and the vertical arrangement is the one checked.
    s.hasListPane = s.hasRecordPane = true;
    EXPECT_EQ(FrameCommandUpdate(ID_WINDOW_SPLIT, s).check, ACheck::Checked);
    EXPECT_EQ(FrameCommandUpdate(ID_WINDOW_TILE_VERTICAL, s).check, ACheck::Checked);
    EXPECT_EQ(FrameCommandUpdate(ID_WINDOW_TILE_HORIZONTAL, s).check, ACheck::Unchecked);
    // Both panes still exist, but a maximized one hides the split: its check goes, and tiling is
    // off until the pane is restored.
    s.paneMaximized = true;
    EXPECT_EQ(FrameCommandUpdate(ID_WINDOW_SPLIT, s).check, ACheck::Unchecked);
    EXPECT_FALSE(FrameCommandUpdate(ID_WINDOW_TILE_VERTICAL, s).enabled);
    // The bar is wanted, but without feature 33 it must not be shown as checked.
    s.showAlphabet = true;
    s.features.reset(33);
    EXPECT_EQ(FrameCommandUpdate(ID_VIEW_ALPHABET_BAR, s).check, ACheck::Unchecked);
}

TEST(CommandHints, TableAndRanges) {
    // 2401 and 2498 are tried as the two ends of a range that shares one hint; the commands at
    // either side of it have hints of their own.
    EXPECT_STREQ(FindResourceString(CommandHintId(2401)), "Locate alphabetic record.");
    EXPECT_STREQ(FindResourceString(CommandHintId(2498)), "Locate alphabetic record.");
    // 0 means that there is no such string. The letters have a hint but no short name.
    EXPECT_EQ(CommandShortNameId(2450), 0);
    EXPECT_STREQ(FindResourceString(CommandHintId(ID_ALPHA_FIRST)), "Display the first record.");
    EXPECT_STREQ(FindResourceString(CommandHintId(ID_ALPHA_LAST)), "Display the last record.");
    EXPECT_STREQ(FindResourceString(CommandShortNameId(ID_FILE_NEW)), "New");
    EXPECT_STREQ(FindResourceString(CommandHintId(57620)), "Open a recently used database.");
    EXPECT_EQ(CommandHintId(1300), 0);
    // The two lookups are independent: this command has a hint although it has no short name.
    EXPECT_EQ(CommandShortNameId(ID_FILE_ADMINISTER), 0);
    EXPECT_NE(CommandHintId(ID_FILE_ADMINISTER), 0);
}

// The List pane takes the stored size wherever it reaches, from none at all to where the
// Record pane keeps only its strip (a caption button's width, stacked a caption line) beside
// the divider; the three follow each other without a gap and fill the area, also where the area
// is smaller than the strip.
TEST(FrameRules, AStoredPaneSizeReachesFromNoneToTheRecordPanesStrip) {
    // In an area 800 wide the divider takes 4 and the strip 18, so the list gets at most 800 - 4 -
    // 18 = 778; a stored 200 leaves 800 - 200 - 4 = 596 for the record pane. Stacked, the height
    // 600 gives at most 578. In an area 10 wide nothing is left for the list, and the record pane
    // gets 10 - 4 = 6.
    struct Case {
        const char* name;
        ARect area;
        bool stacked;
        // The cases reach both ends of int. Adding even the divider's width to the largest would
        // overflow, so the size has to be limited before it is used. The smallest is written as
        // -2147483647 - 1 because 2147483648 does not fit an int.
        int stored;
        int listSize;    // width (stacked: height) the list gets
        int recordSize;  // and the record pane
    } const cases[] = {
        {"within the area", {0, 0, 800, 600}, false, 200, 200, 596},
        {"the divider at the far edge", {0, 0, 800, 600}, false, 796, 778, 18},
        {"beyond the area", {0, 0, 800, 600}, false, 5000, 778, 18},
        {"beyond any screen", {0, 0, 800, 600}, false, 2147483647, 778, 18},
        {"none", {0, 0, 800, 600}, false, 0, 0, 796},
        {"negative, from a file edited by hand", {0, 0, 800, 600}, false, -2147483647 - 1, 0, 796},
        {"an area narrower than the strip", {0, 0, 10, 600}, false, 300, 0, 6},
        {"no area at all", {0, 0, 0, 0}, false, 300, 0, 0},
        {"an area that does not start at 0", {10, 20, 810, 620}, false, 5000, 778, 18},
        {"stacked within the area", {0, 0, 800, 600}, true, 150, 150, 446},
        {"stacked beyond the area", {0, 0, 800, 600}, true, 5000, 578, 18},
        {"stacked, not starting at 0", {10, 20, 810, 620}, true, 5000, 578, 18},
        {"stacked, none", {0, 0, 800, 600}, true, -1, 0, 596},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // 4 is the thickness of the divider and 18 the strip that the record pane keeps.
        const APaneLayout l = LayoutPanes(t.area, t.stacked, t.stored, 4, 18);
        // These three read a rectangle along the direction of the split, so the same checks serve
        // panes side by side and stacked.
        auto along = [&](const ARect& r) { return t.stacked ? r.Height() : r.Width(); };
        auto from = [&](const ARect& r) { return t.stacked ? r.top : r.left; };
        auto to = [&](const ARect& r) { return t.stacked ? r.bottom : r.right; };
        EXPECT_EQ(along(l.list), t.listSize);
        // The divider keeps its thickness even where the area has no room for it.
        EXPECT_EQ(along(l.divider), 4);
        EXPECT_EQ(along(l.record), t.recordSize);
        EXPECT_EQ(from(l.list), from(t.area));
        EXPECT_EQ(from(l.divider), to(l.list));
        EXPECT_EQ(from(l.record), to(l.divider));
        // Normally the record pane ends where the area does. In the empty area the divider already
        // ends at 4, beyond the area's edge at 0, so the record pane starts and ends at 4 with no
        // size.
        EXPECT_EQ(to(l.record), std::max(to(t.area), to(l.divider)));
        // Across the bar, each fills the area.
        EXPECT_EQ(t.stacked ? l.record.left : l.record.top, t.stacked ? t.area.left : t.area.top);
        EXPECT_EQ(t.stacked ? l.record.right : l.record.bottom, t.stacked ? t.area.right : t.area.bottom);
    }
}

// The description comes before the file name, and the file name stands in when there is none,
// without its folder. With the second flag set the title has no brackets and uses the file name
// even though there is a description.
TEST(FrameRules, Title) {
    EXPECT_EQ(FrameTitle("ORLO Telvan", false, false, "", ""), "ORLO Telvan");
    EXPECT_EQ(FrameTitle("ORLO Telvan", true, false, "/d/Phones.db", "Office"), "ORLO Telvan - [Office]");
    EXPECT_EQ(FrameTitle("ORLO Telvan", true, false, "/d/Phones.db", ""), "ORLO Telvan - [Phones.db]");
    EXPECT_EQ(FrameTitle("ORLO Telvan", true, true, "/d/Phones.db", "Office"), "ORLO Telvan Phones.db");
}

// A letter's button is 2401 plus its place in the bar, counted from 0: in the plain bar Z is at 25
// and gives 2426.
TEST(FrameRules, AlphabetButtonsByPositionInTheBar) {
    const std::string german = FindResourceString(AlphabetLettersId(49));
    const std::string nordic = FindResourceString(AlphabetLettersId(47));
    const std::string plain = FindResourceString(AlphabetLettersId(1));
    EXPECT_EQ(AlphabetButtonForLetter(plain, "A"), 2401);
    EXPECT_EQ(AlphabetButtonForLetter(plain, "Z"), 2426);
    EXPECT_EQ(AlphabetButtonForLetter(plain, "z"), 2426);
    // Letters after an extra letter move along with their place in the bar.
    EXPECT_EQ(AlphabetButtonForLetter(german, "Ä"), 2402);
    // Ä takes the second place, so B moves from 2402 to 2403. By Z three extra letters have gone
    // before, and 2426 becomes 2429.
    EXPECT_EQ(AlphabetButtonForLetter(german, "B"), 2403);
    EXPECT_EQ(AlphabetButtonForLetter(german, "Z"), 2429);
    // Small letters find the button of their capital beyond ASCII too: Ü is at place 23, which
    // gives 2424.
    EXPECT_EQ(AlphabetButtonForLetter(german, "ü"), 2424);
    EXPECT_EQ(AlphabetButtonForLetter(nordic, "Å"), 2429);
    EXPECT_EQ(AlphabetButtonForLetter(plain, "Ä"), 0);  // not in this bar
    // Signs and digits have no place among the letters and go to the button before them, 2400;
    // only ">" goes to the one after them, 2499.
    EXPECT_EQ(AlphabetButtonForLetter(plain, "@"), 2400);
    EXPECT_EQ(AlphabetButtonForLetter(plain, "7"), 2400);
    EXPECT_EQ(AlphabetButtonForLetter(plain, "<"), 2400);
    EXPECT_EQ(AlphabetButtonForLetter(plain, ">"), 2499);
}

TEST(FrameRules, NetworkDirectory) {
    // The name of the engine's lock file is taken off, so choosing the file is as good as choosing
    // its directory.
    EXPECT_EQ(CleanNetDirectory("/srv/Net/pdoxusrs.net"), "/srv/Net");
    EXPECT_EQ(CleanNetDirectory("/srv/Net/"), "/srv/Net");
    // The root keeps its separator: without it the path would be empty and be refused for its
    // form.
    EXPECT_EQ(CleanNetDirectory("/"), "/");
    // A backslash at the end is taken off as well, while the ones inside the path stay as they
    // are.
    EXPECT_EQ(CleanNetDirectory("\\srv\\net\\"), "\\srv\\net");
    testsupport::TempDir dir;
    EXPECT_EQ(CheckNetDirectory(dir.str()), 0);
    // Refused for not being a full path, which is a different answer from a full path that does
    // not exist.
    EXPECT_EQ(CheckNetDirectory("net"), IDS_NET_DIR_FORM);
    EXPECT_EQ(CheckNetDirectory(""), IDS_NET_DIR_FORM);
}

// A directory that cannot serve is named whole in the message, however deep, with why: the
// caption that carries it too is cut where the title bar ends.
TEST(FrameRules, AnInvalidNetworkDirectoryIsNamedWithWhy) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "file", "x");
    // A database deep in folders, its folder of tables there.
    const std::filesystem::path deep = dir / std::string(250, 'a') / std::string(250, 'b');
    std::filesystem::create_directories(deep / "Phones");
    // The database's file beside a folder of the same name that holds the contact table makes that
    // folder one of tables. A missing directory inside it must still be reported as missing, not
    // as lying among tables.
    testsupport::WriteFile(deep / "Phones.db", "a database's file");
    testsupport::WriteFile(deep / "Phones" / "ORLOTVMN.DB", "its contact table");
    const struct {
        const char* what;
        std::filesystem::path directory;
        // The system's own words for the error, without the full stop that the message adds.
        const char* why;
    } cases[] = {
        {"missing", dir / "missing", "No such file or directory"},
        {"a missing folder inside a deep database's folder", deep / "Phones" / "missing", "No such file or directory"},
        {"missing with the folder above", dir / "gone" / "net", "No such file or directory"},
        {"a file", dir / "file", "Not a directory"},
        {"in a file", dir / "file" / "net", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // The second argument receives the reason here. For a directory among tables it receives
        // the path of the database, so its meaning depends on the result.
        ASSERT_EQ(CheckNetDirectory(c.directory.string(), &why), IDS_DIRECTORY_INVALID);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(NetDirectoryRefusalText(IDS_DIRECTORY_INVALID, c.directory.string(), why),
                  "The directory is invalid:\n" + c.directory.string() + "\n" + c.why + ".");
    }
    // Without a reason the message is the short sentence alone and does not name the directory.
    EXPECT_EQ(NetDirectoryRefusalText(IDS_DIRECTORY_INVALID, "/srv/net", ""), "The directory is invalid.");
}

// The engine's lock file kept in a database's folder of tables would be taken for one of that
// database's files: such a directory, or one in it, is refused naming the database; the folder
// beside it is not.
TEST(FrameRules, NetworkDirectoryInAFolderOfTablesIsRefused) {
    testsupport::TempDir dir;
    const std::string other = (dir / "Other.db").string();
    testsupport::WriteFile(other, "a database's file");
    // The folder "Other" belongs to Other.db beside it; "net" lies one level further down, so the
    // check has to look at the folders above as well.
    std::filesystem::create_directories(dir / "Other" / "net");
    testsupport::WriteFile(dir / "Other" / "ORLOTVMN.DB", "its contact table");
    // There is no link.db beside the link, so the database can be found only by following the link
    // to "Other".
    std::filesystem::create_directory_symlink(dir / "Other", dir / "link");
    for (const std::filesystem::path& folder : {dir / "Other", dir / "Other" / "net", dir / "link"}) {
        std::string database;
        EXPECT_EQ(CheckNetDirectory(folder.string(), &database), IDS_NET_DIR_IN_TABLES) << folder;
        EXPECT_EQ(database, other) << folder;
    }
    std::string none;
    // This directory holds Other.db itself but is not its folder of tables, so it is accepted and
    // the string stays empty.
    EXPECT_EQ(CheckNetDirectory(dir.str(), &none), 0);
    EXPECT_EQ(none, "");
    EXPECT_EQ(NetDirectoryRefusalText(IDS_NET_DIR_IN_TABLES, (dir / "Other" / "net").string(), other),
              "The directory is in the folder of tables of the database " + other +
                  ": the control files of the database engine belong in a directory of their own, apart from any "
                  "database's files.  Please choose another directory.");
}

// Digits are grouped in threes from the right, with no comma before the first group: "123" stays
// as it is, "1234" becomes "1,234".
TEST(FrameRules, ThousandsAndDatabaseNames) {
    EXPECT_EQ(FormatThousands("1234567"), "1,234,567");
    EXPECT_EQ(FormatThousands("123"), "123");
    EXPECT_EQ(FormatThousands("1234"), "1,234");
    EXPECT_EQ(FormatThousands(""), "");
    // A name without an extension gets ".db".
    EXPECT_EQ(CheckDatabaseName("/d/Phones").normalized, "/d/Phones.db");
    // The extension is compared without regard to case; another one, such as ".txt", is reported
    // as not being a database's.
    EXPECT_TRUE(CheckDatabaseName("/d/Phones.DB").hasDbExtension);
    EXPECT_FALSE(CheckDatabaseName("/d/Phones.txt").hasDbExtension);
}

}  // namespace
