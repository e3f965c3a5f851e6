/*
 * Keeps envelope layouts in theEnvelopeIni, one section per side and name, and reads them back in
 * two forms. ReadEnvelopeBlock follows the side's last-used key to a section and turns its strings
 * into the measured block an envelope run prints, while LoadEnvelopeLayout returns the stored
 * strings untouched. SaveEnvelopeLayout writes such strings and moves the last-used key, so a
 * saved layout is the one the next run picks up. It checks nothing but an empty name itself:
 * CheckEnvelopeLayout has to be called before it.
 */
#include "printing/AEnvelopeLayout.h"

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "platform/TextCase.h"
#include "printing/LayoutText.h"
#include "resources/resource_ids.h"

namespace {

std::string Read(const MString& section, const char* key, const char* fallback = "") {
    MStringHandle value(theEnvelopeIni.GetString(section.GetText(), key, fallback));
    return value ? value->ToStdString() : std::string(fallback);
}

// The result is in hundredths of an inch: "2.54" parses to 254, which stays 254 for inches and
// becomes 100 for centimeters.
int Measure(const std::string& text, bool centimeters) {
    const int32_t value = ParseDecimal(text.c_str(), 100);
    return centimeters ? CentimetersToInches(value) : value;
}

// The stored lines joined with CR-LF (no line end after the last).
std::string ReadText(const MString& section) {
    MString text;
    if (!ReadLayoutText(theEnvelopeIni, section.GetText(), text, nullptr)) return {};
    std::string s = text.ToStdString();
    // Takes off one CR-LF only, so blank lines stored at the end survive apart from the last line
    // end. The size test comes first because size() - 2 would wrap around on a shorter text.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
    return s;
}

}  // namespace

const char* EnvelopeListSection(AEnvelopeSide side) {
    return side == AEnvelopeSide::kFrom ? kFromAddressList : kToAddressList;
}

const char* EnvelopeLastKey(AEnvelopeSide side) {
    return side == AEnvelopeSide::kFrom ? "LastFromAddress" : "LastToAddress";
}

MString EnvelopeLayoutSection(AEnvelopeSide side, const std::string& name) {
    return MString(EnvelopeListSection(side)) + MString("-") + MString(name);
}

AEnvelopeBlock ReadEnvelopeBlock(AEnvelopeSide side) {
    AEnvelopeBlock block;
    const std::string name = Read(MString(IDS_PRODUCT_NAME), EnvelopeLastKey(side));
    // Without a last-used name the default block goes back, and its text is what CheckEnvelopeRun
    // and the job's Start test for an addressee.
    if (name.empty()) return block;
    const MString section = EnvelopeLayoutSection(side, name);
    block.text = ReadText(section);
    // Anything but exactly "Centimeters", a missing key included, is measured as inches.
    const bool cm = Read(section, "Units", "Inches") == "Centimeters";
    block.left = Measure(Read(section, "Left"), cm);
    block.top = Measure(Read(section, "Top"), cm);
    block.width = Measure(Read(section, "Width"), cm);
    block.height = Measure(Read(section, "Height"), cm);
    const std::string j = Read(section, "Justification");
    block.justification = j == "CENTER" ? 1 : j == "RIGHT" ? 2 : 0;
    MProfileFont font(&theEnvelopeIni, section.GetText(), "Font");
    // Colour is taken only together with a named font; otherwise hasFont keeps its default and
    // DrawBlock selects by it.
    if (font.IsSet() && *font.GetFaceName()) {
        block.hasFont = true;
        block.font = APrintFont::FromSetting(font);
        block.color = font.GetColor();
    }
    return block;
}

AEnvelopeLayoutInput LoadEnvelopeLayout(AEnvelopeSide side, const std::string& name) {
    AEnvelopeLayoutInput in;
    in.name = name;
    if (name.empty()) return in;
    const MString section = EnvelopeLayoutSection(side, name);
    in.text = ReadText(section);
    in.units = Read(section, "Units");
    in.left = Read(section, "Left");
    in.top = Read(section, "Top");
    in.width = Read(section, "Width");
    in.height = Read(section, "Height");
    in.justification = Read(section, "Justification");
    return in;
}

AEnvelopeRefusal CheckEnvelopeLayout(AEnvelopeSide side, const AEnvelopeLayoutInput& in) {
    // A name becomes a section and a list value: a line break in it would split the file's lines.
    if (in.name.find_first_of("\r\n") != std::string::npos) return {IDS_LAYOUT_NAME_UNSTORABLE, AEnvelopeRefusal::kName};
    // A layout without a name is not stored by SaveEnvelopeLayout, and one without text has
    // nothing to lay out, so neither has its sizes checked.
    if (in.name.empty() || in.text.empty()) return {};
    if (ParseDecimal(in.width.c_str(), 100) == 0) return {IDS_WIDTH_NOT_ZERO, AEnvelopeRefusal::kWidth};
    if (ParseDecimal(in.height.c_str(), 100) == 0) return {IDS_HEIGHT_NOT_ZERO, AEnvelopeRefusal::kHeight};
    // The run hands the To text to the merge through a buffer of this many characters: a longer
    // layout would lose its end on every envelope.
    if (side == AEnvelopeSide::kTo) {
        // Counts the text as ReadText will return it, with CR-LF line ends: "a\nb" counts as 4
        // characters, and an existing CR-LF is not doubled.
        std::string crlf;
        for (char c : in.text) {
            if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
            crlf += c;
        }
        if (Utf8Length(crlf) > static_cast<size_t>(kEnvelopeTextSize)) return {IDS_ENVELOPE_TEXT_TOO_LONG, AEnvelopeRefusal::kText};
    }
    return {};
}

bool SaveEnvelopeLayout(AEnvelopeSide side, const AEnvelopeLayoutInput& in, const std::string& fontValue) {
    if (in.name.empty()) return true;
    const MString section = EnvelopeLayoutSection(side, in.name);
    // Points into `section`, which must stay alive and unchanged until the last write.
    const char* s = section.GetText();
    std::string lines;
    for (char c : in.text)
        if (c != '\r') lines += c;
    // The section is rewritten from its text lines, so a shorter text leaves no old lines.
    bool ok = lines.empty() ? (theEnvelopeIni.DeleteSection(s), true) : WriteLayoutText(theEnvelopeIni, s, lines.c_str());
    // The keys follow the text because rewriting or deleting the section would drop them. Each
    // write stands before `&& ok`, so one failure does not skip the rest but still makes the
    // result false.
    ok = theEnvelopeIni.WriteString(MString(IDS_PRODUCT_NAME).GetText(), EnvelopeLastKey(side), in.name.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Units", in.units.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Left", in.left.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Top", in.top.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Width", in.width.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Height", in.height.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Justification", in.justification.c_str()) && ok;
    ok = theEnvelopeIni.WriteString(s, "Font", fontValue.c_str()) && ok;
    return ok;
}
