// Envelope layout files (ORLOTVN.ENV may be edited by hand or come from another machine) and the
// report settings of the program INI file: the layouts the envelope run prints, every listed
// layout as its dialog loads and checks it, an envelope drawn from them, and a report laid out
// on pages from the stored settings with lines taken from the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzPrintSurface.h"
#include "fuzz/FuzzTempFile.h"
#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "platform/PrivateProfile.h"
#include "printing/AEnvelopeJob.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/APrintReport.h"
#include "printing/AReportFormat.h"
#include "printing/AReportJob.h"

namespace {
using fuzzsupport::CountingSurface;
// A run that still asks for pages after this many is cut off.
constexpr int kMaxPages = 2000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::PrivateFile("env", "fuzz.env");
    if (!fuzzsupport::WriteInput(path, data, size)) return 0;
    theEnvelopeIni.SetPath(path);
    theIniFile.SetPath(path);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The layouts chosen last, as the run reads them, on one envelope.
    AEnvelopePage page;
    page.SetBlocks(ReadEnvelopeBlock(AEnvelopeSide::kFrom), ReadEnvelopeBlock(AEnvelopeSide::kTo));
    page.SetTest(size % 2 == 0);
    CountingSurface envelope(kMaxPages);
    (void)page.PrintEnvelope(envelope, text.substr(0, 500));

    // Every listed layout, as its dialog loads and checks it.
    for (AEnvelopeSide side : {AEnvelopeSide::kFrom, AEnvelopeSide::kTo}) {
        int n = 0;
        for (const std::string& key : ReadProfileKeys(path, EnvelopeListSection(side))) {
            if (++n > 4) break;
            AEnvelopeLayoutInput in = LoadEnvelopeLayout(side, ReadProfileString(path, EnvelopeListSection(side), key, ""));
            (void)CheckEnvelopeLayout(side, in);
        }
    }

    // A report with the stored settings of the first section, its lines from the bytes.
    std::vector<std::string> sections = ReadProfileSections(path);
    AReportRunSettings run;
    if (!sections.empty()) {
        const MString section(sections.front());
        ApplyPageSettings(AReportPageSettings::Load(section), run);
        ReadReportFont(section, run.font, run.textColor);
    }
    run.reportType = size % 3 == 0 ? kReportAllInformationLabels : kReportAllInformation;
    run.continuous = size % 5 != 0;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < 200) {
        size_t end = text.find('|', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    AReportJob job(run, ReadyLinesCallback(lines));
    CountingSurface surface(kMaxPages);
    if (job.Start(surface)) {
        int steps = 0;
        while (job.Step())
            if (++steps > 10) __builtin_trap();  // one entry: the run must end
        (void)job.Finish(false);
        if (job.PagePrinter() && job.PagePrinter()->LinesPerPage() < 1) __builtin_trap();
    }
    return 0;
}
