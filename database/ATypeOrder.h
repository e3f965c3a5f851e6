#pragma once
// The text of the "PhoneOrder" and "FieldOrder" settings: telephone-type or user-field type
// names in display order, each followed by a comma. A name that holds a comma or a control
// character (a line break above all: the settings line would end there) is written as an empty
// entry and then the name in double quotes, a quote inside doubled and a control character as
// a quote and its code in two hexadecimal digits ("0A" for a line feed), so it keeps its place
// and the text stays on one line; every other name is written as it is.
#include <string>
#include <string_view>
#include <vector>

std::string JoinTypeOrder(const std::vector<std::string>& names);

// The names of an order text in their order; empty names are left out. Any text reads: a
// quoted entry that does not end where it must is read as plain entries.
std::vector<std::string> SplitTypeOrder(std::string_view text);
