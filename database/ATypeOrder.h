#pragma once
// The text of the "PhoneOrder" and "FieldOrder" settings: telephone-type or user-field type
// names in display order, each followed by a comma. A name that holds a comma itself is
// written as an empty entry and then the name in double quotes (a quote inside doubled), so
// it keeps its place; every other name is written as it is.
#include <string>
#include <string_view>
#include <vector>

std::string JoinTypeOrder(const std::vector<std::string>& names);

// The names of an order text in their order; empty names are left out. Any text reads: a
// quoted entry that does not end where it must is read as plain entries.
std::vector<std::string> SplitTypeOrder(std::string_view text);
