#pragma once
// Copy Address(es): records merged with a clipboard layout go to the clipboard as plain text
// (UTF-8, lines ended the Linux way), from the List window's selection, the Record window's
// record and the record pickers.
#include <chrono>
#include <string_view>

#include "foundation/MString.h"

class ADatabase;
class ADatabaseListBox;
class ADatabaseView;
class MRecord;

// Puts `text` (CR-LF line ends) on the clipboard as plain text; false when it could not.
bool SetClipboardText(std::string_view text);
bool SetClipboardText(const MString& text);

// How long a copy of addresses runs before it shows the progress window (tests shorten it).
inline std::chrono::milliseconds theAddressProgressAfter{300};

// The selected rows' records merged with the layout of `section` (or `defaultText`) onto the
// clipboard. When not every record fits, the user is told how many were copied. False when
// nothing was put on the clipboard: also when the user stopped a long copy with Escape in its
// progress window, which leaves the clipboard as it was.
bool CopyAddressesToClipboard(ADatabaseListBox& list, const char* section, const char* defaultText);

// The List window's Copy Address(es): the user chooses a stored layout (when there are
// several) and the selection is copied.
void CopyListAddresses(ADatabaseView& view);
// The Record window's Copy Address(es) for its record.
void CopyRecordAddress(ADatabase& database, MRecord& record);

// Installs the two commands into the List and Record windows.
void InstallAddressCopy();
