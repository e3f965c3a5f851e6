#pragma once
// The rules of the Select Range dialog: when OK may be pressed and which numbers the typed
// texts give.
#include <string_view>

// OK needs both texts and a To at least the From (decimal values).
bool IsSelectRangeAcceptable(std::string_view from, std::string_view to);
// The value of a typed number: 0 when empty, 1 when not above 0.
int SelectRangeValue(std::string_view text);
