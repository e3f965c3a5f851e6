#pragma once
// The envelope run: one page per envelope, the return address of the From layout chosen last
// and the addressee of the To layout chosen last merged with one List entry after another by a
// callback. Both blocks stand from the printable area's corner; the test envelope frames that
// area and both blocks. One envelope is one step of the print job (APrintJob.h).
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/MString.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/APrintJob.h"

// Given the To layout text in `text` for entry `index` (from 1), leaves the merged address in it
// within `size` characters: above 0 prints it, 0 skips the entry, below 0 ends the run.
using AEnvelopeCallback = std::function<int(bool selections, int index, MString& text, int size)>;

// Whether a run may start: 0, or the message that says why not (IDS_ENVELOPE_NO_TO_LAYOUT when no To
// layout with a text is chosen: every envelope would come out blank).
int CheckEnvelopeRun();

struct AEnvelopeRunSettings {
    std::string documentName = "Envelopes";
    bool test = false;         // one envelope with frames
    bool selections = false;   // handed to the callback
    int copies = 1;
    int expectedCount = 0;     // envelopes to print (the percentage, and where the run ends); 0: open
};

// Draws one envelope page: frames when testing, then each block's text in its font and colour.
class AEnvelopePage {
public:
    void SetBlocks(const AEnvelopeBlock& from, const AEnvelopeBlock& to) {
        m_from = from;
        m_to = to;
    }
    void SetTest(bool test) { m_test = test; }
    const AEnvelopeBlock& From() const { return m_from; }
    const AEnvelopeBlock& To() const { return m_to; }
    // False when the page could not be started or ended.
    bool PrintEnvelope(APrintSurface& surface, const std::string& toText);

private:
    void DrawBlock(APrintSurface& surface, const APrintSurface::Area& area, const AEnvelopeBlock& block,
                   const std::string& text);
    AEnvelopeBlock m_from, m_to;
    bool m_test = false;
};

class AEnvelopeJob : public APrintJob {
public:
    AEnvelopeJob(AEnvelopeRunSettings settings, AEnvelopeCallback callback);

    bool Start(APrintSurface& surface) override;
    bool Step() override;
    APrintResult Finish(bool cancelled) override;
    bool Failed() const override { return m_failed; }
    int Percent() const override;

    const AEnvelopeRunSettings& Settings() const { return m_settings; }
    long EnvelopeNumber() const { return m_envelope; }
    long EnvelopesPrinted() const { return m_envelope - 1; }
    const AEnvelopePage& Page() const { return m_page; }

private:
    bool NextCopy();
    AEnvelopeRunSettings m_settings;
    AEnvelopeCallback m_callback;
    AEnvelopePage m_page;
    APrintSurface* m_surface = nullptr;
    int m_index = 1;
    long m_envelope = 1;
    long m_copyEnvelopes = 0;  // envelopes of the copies printed before this one
    int m_copy = 1;
    int m_selfCopies = 1;
    bool m_failed = false;
    bool m_done = false;
};
