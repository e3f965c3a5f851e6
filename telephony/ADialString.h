#pragma once
// Turning a stored telephone number into what the modem dials: dial codes replaced, the own
// country and area code removed, the dialling prefix, the long-distance or international prefix
// and the suffix added. A number written with a leading "=" is dialled as written (after its
// dial codes).
#include <string>

#include "foundation/MString.h"

class MIniFile;

// The "Modem Settings" values the composition reads.
struct ADialSettings {
    MString prefix;
    MString longDistance;
    MString international = "0";
    MString suffix;
    MString countryCode;
    MString areaCode;
    bool dialAlpha = true;

    // Reads them from the program INI file's "Modem Settings" section.
    static ADialSettings Read(const MIniFile& ini);
};

// Removes "()" and "[]", folds "--" and doubled blanks, one leading "-", blanks at both ends.
void NormalizeNumber(MString& number);
// Removes the first "+<code>" (or "[<code>]") of the own country code.
void StripCountryCode(MString& number, const MString& countryCode);
// Removes the first "(<code>)" of the own area code, or a bare occurrence of it that starts far
// enough from the end (so a short local number keeps digits that merely look like it).
void StripAreaCode(MString& number, const MString& areaCode);
// Letters to the keypad's digits (Q, Z and everything else stay).
void LettersToDigits(MString& number);

// The dial string for `number`; the dial codes come from `ini`.
MString ComposeDialString(const MIniFile& ini, const ADialSettings& settings, const char* number);
