#pragma once
// The main window's arithmetic and texts, free of any window: pane placement, the title, the
// alphabet bar's letters and buttons, the network control directory check and number grouping.
#include <string>
#include <string_view>

struct ARect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ARect&) const = default;
};

struct APaneLayout {
    ARect list;
    ARect divider;
    ARect record;
};

// The List pane, the divider and the Record pane in the client area `c`: stacked (list above)
// or side by side (list at the left). The list pane takes `paneSize` pixels (the stored size,
// whatever it holds), never so many that the record pane keeps less than `rest` (its caption
// line stacked, one caption button's width side by side) and never fewer than none. The stored
// size itself is not changed by the caller, so a larger window gives the list its size back.
APaneLayout LayoutPanes(const ARect& c, bool stacked, int paneSize, int thickness, int rest);

// The main window's title: the product name, and with an open database " - [description]"
// (or " - [file name]" without one); minimised, " " and the file name without brackets.
std::string FrameTitle(std::string_view product, bool databaseOpen, bool minimized, std::string_view path,
                       std::string_view description);

// The string id of the alphabet bar's letters for the international country code.
int AlphabetLettersId(int iCountry);

// The alphabet bar's button for a letter: ">" the last button (2499), "<" and every character up
// to "@" the first (2400), a letter of the bar's string the button at its place (2401 + its
// position in `letters`, compared without case); a letter the bar does not show gives 0.
int AlphabetButtonForLetter(std::string_view letters, std::string_view letter);

// A network control directory as typed: the control file's name ("PDOXUSRS.NET", any case) is
// taken out so a path to the file stands for its folder, and a trailing separator is dropped
// (the root "/" stays). Paths keep their case.
std::string CleanNetDirectory(std::string_view typed);
// 0 when the cleaned directory is usable, else the string id of the refusal: not a full path
// (the form message), not an existing directory that this user may write (IDS_DIRECTORY_INVALID;
// `detail`, when given, gets why in the system's words), or a directory in a database's folder
// of tables (IDS_NET_DIR_IN_TABLES; `detail` gets that database's file): the engine's lock
// file has no place among a database's files.
int CheckNetDirectory(std::string_view cleaned, std::string* detail = nullptr);
// The message of a refusal of CheckNetDirectory with its `detail`: an invalid directory named
// whole with the reason, the database whose folder of tables holds it.
std::string NetDirectoryRefusalText(int refusal, std::string_view directory, std::string_view detail);

// Digits grouped by threes with a comma: "1234567" -> "1,234,567".
std::string FormatThousands(std::string_view digits);

// The database name check of the General preferences: "" (nothing to check), a name without an
// extension gets ".db"; the result and whether it names a phone database file.
struct ADatabaseNameCheck {
    std::string normalized;
    bool hasDbExtension = false;
};
ADatabaseNameCheck CheckDatabaseName(std::string_view typed);
