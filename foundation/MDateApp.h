#pragma once
// The date application that a double click on the clock or the date indicator starts: the
// program named by "DateApp" in section "ORLO" of the maker-wide "orlo.ini", split into the
// program and its arguments (double quotes keep blanks inside one argument). It is started
// with that argument list, never through a shell.
#include <string>
#include <string_view>
#include <vector>

// The desktop's date and time settings.
inline constexpr const char* kDefaultDateApp = "gnome-control-center datetime";

// Words of a command text: separated by blanks, double quotes group; empty for a blank text.
std::vector<std::string> SplitCommandText(std::string_view text);

// The program and arguments of the date application; empty when the setting is empty.
std::vector<std::string> DateAppCommand();
