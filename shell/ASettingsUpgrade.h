#pragma once
// Small start-up routines of the shell: the one-time move of older versions' modem keys and
// the index names of the scripting commands.
#include <string>
#include <string_view>

class MIniFile;

// When the product section of `ini` holds "Port" with a value of 1 or more, the eighteen modem
// keys of older versions are copied into "Modem Settings" (empty ones included) and removed
// from the product section; otherwise nothing happens. Runs once per start.
void UpgradeModemSettings(MIniFile& ini);

// The sort index (0-7) named by a scripting command's index word ("LASTNAME", "COMPANY", ...):
// leading blanks and case do not matter, the first name the text begins with wins, none gives 0.
int IndexNumberFromName(std::string_view text);

// The clipboard type of the List window's Copy Record(s) and Paste Record(s): the MIME type
// "application/x-" followed by the format's name (string 1039) in lower case.
const std::string& GetRecordClipboardFormat();
