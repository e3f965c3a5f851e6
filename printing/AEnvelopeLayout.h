#pragma once
// Envelope address layouts in ORLOTVN.ENV: any number of From (return address) and To
// (addressee) layouts, each a text, a block position and size on the envelope, a justification
// and a font. A layout lives in the section "<list>-<name>"; the lists "From Addresses" and
// "To Addresses" name the layouts in order; "LastFromAddress" / "LastToAddress" of the product
// section name the ones chosen last, which the envelope run prints.
#include <cstdint>
#include <string>

#include "foundation/MString.h"
#include "printing/APrintSurface.h"

enum class AEnvelopeSide { kFrom, kTo };

inline constexpr char kFromAddressList[] = "From Addresses";
inline constexpr char kToAddressList[] = "To Addresses";
// The longest To text an envelope run merges (its text buffer, the terminating zero not
// counted); a To layout longer than this is refused when it is saved.
inline constexpr int kEnvelopeTextSize = 8196;

const char* EnvelopeListSection(AEnvelopeSide side);
const char* EnvelopeLastKey(AEnvelopeSide side);
MString EnvelopeLayoutSection(AEnvelopeSide side, const std::string& name);

// One address block as the run prints it, in hundredths of an inch from the page's top-left
// corner.
struct AEnvelopeBlock {
    std::string text;       // lines joined with CR-LF
    bool hasFont = false;
    APrintFont font;
    uint32_t color = 0;     // 0: the surface's own colour
    int justification = 0;  // 0 left, 1 centred, 2 right
    int left = 0, top = 0, width = 0, height = 0;
};

// The layout chosen last on that side; an empty block when none is chosen.
AEnvelopeBlock ReadEnvelopeBlock(AEnvelopeSide side);

// A layout as the layout dialog shows and saves it.
struct AEnvelopeLayoutInput {
    std::string name;
    std::string text;  // lines separated by LF or CR-LF
    std::string units; // "Inches" or "Centimeters"
    std::string left, top, width, height;
    std::string justification;  // "LEFT", "CENTER" or "RIGHT"
};

// Loads the named layout of a side (an empty name loads nothing but the name).
AEnvelopeLayoutInput LoadEnvelopeLayout(AEnvelopeSide side, const std::string& name);

// Why a layout cannot be saved: the message's string id and which measure gets the focus.
struct AEnvelopeRefusal {
    int messageId = 0;
    enum Field { kNone, kName, kText, kWidth, kHeight } field = kNone;
};
// The checks before anything is written: a name of one line, a width and a height other than 0
// when there is a text, a To text that its run can merge whole.
AEnvelopeRefusal CheckEnvelopeLayout(AEnvelopeSide side, const AEnvelopeLayoutInput& input);
// Writes the layout's section (text lines replaced whole, then its other keys; the font value
// `fontValue` as given, empty for none) and makes it the last chosen. The name list is written
// by the caller. Nothing is written for an empty name. False when the file cannot be written.
bool SaveEnvelopeLayout(AEnvelopeSide side, const AEnvelopeLayoutInput& input, const std::string& fontValue);
