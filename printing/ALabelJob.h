#pragma once
// The label run: asks a text callback for the text of each label request and places the labels
// on the chosen sheet, page after page (ALabelSheet.h), as one print job (APrintJob.h) that the
// progress dialog steps through. Address labels merge a layout with the n-th record of the
// List window; text labels repeat one fixed text.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/MString.h"
#include "printing/ALabelSheet.h"
#include "printing/APrintJob.h"
#include "printing/APrintSurface.h"

// Fills `text` for request n (from 1) within `size` characters: above 0 prints it, 0 skips the
// request, below 0 ends the run.
using ALabelTextCallback = std::function<int(int n, MString& text, int size)>;

inline constexpr int kLabelTextBufferSize = 8196;

struct ALabelRunSettings {
    std::string sheetName;        // section of ORLOTVN.LBL, and the document's name
    int startRow = 1;
    int startColumn = 1;
    int copies = 1;               // whole-document copies
    int labelsPerRecord = 1;      // labels each printed request gives
    int requestLimit = 0;         // the run ends after this many requests; 0 or less: no limit
    int justification = 0;        // 0 left, 1 centred, 2 right
    bool outline = false;         // draw every label's rectangle (the Test Page)
    APrintFont font;              // the default font when its face is empty
    uint32_t textColor = 0;
};

class ALabelJob : public APrintJob {
public:
    ALabelJob(ALabelRunSettings settings, ALabelTextCallback callback);

    bool Start(APrintSurface& surface) override;
    bool Step() override;
    APrintResult Finish(bool cancelled) override;
    bool Failed() const override { return m_failed; }
    int Percent() const override;

    // What the progress dialog shows.
    const ALabelRunSettings& Settings() const { return m_settings; }
    int PageCount() const { return m_sheet.PageCount(); }
    long LabelNumber() const { return m_label; }
    long LabelsPrinted() const { return m_label - 1; }
    ALabelSheet& Sheet() { return m_sheet; }

private:
    bool NextCopy();
    ALabelRunSettings m_settings;
    ALabelTextCallback m_callback;
    ALabelSheet m_sheet;
    APrintSurface* m_surface = nullptr;
    int m_request = 1;
    long m_label = 1;
    int m_copy = 1;
    int m_selfCopies = 1;  // copies the job prints itself when the surface cannot
    bool m_failed = false;
    bool m_done = false;
};
