#pragma once
// Print Report: one of the four report types of the List window's entries (all or the
// selection), with each type's own header, margins, units, page numbers, separator and font kept
// per database; copies, one entry per page, the printer (or a PDF file). Print runs the report
// job in its progress dialog ("Printing Report"); Preview shows the same job first.
#include "foundation/ui/MDialog.h"
#include "printing/APrintReport.h"
#include "printing/ui/APrintJobDialog.h"
#include "printing/ui/APrintTarget.h"

class ADatabaseDoc;
class AReportJob;

// The report run's progress: what, on which printer, the page, Cancel.
class APrintingReportDialog : public APrintJobDialog {
    Q_OBJECT
public:
    APrintingReportDialog(QWidget* parent, AReportJob& job, APrintSurface& surface);
    bool OnInitDialog() override;

protected:
    void ShowProgress() override;

private:
    AReportJob& m_reportJob;
    int m_shownPage = -1;
};

// Runs a report on `target` in the progress dialog; IDOK when it was printed.
int RunReportWithProgress(QWidget* parent, const APrintTarget& target, const AReportRunSettings& settings,
                          const AReportCallback& callback);

class APrintReportDialog : public MDialog {
    Q_OBJECT
public:
    APrintReportDialog(QWidget* parent, ADatabaseDoc* document);
    ~APrintReportDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    APrintTarget& Target() { return m_target; }
    // The INI section of the chosen report.
    const MString& Section() const { return m_section; }
    // The run settings Print would use now.
    AReportRunSettings BuildRunSettings() const;
    int LastPreviewPages() const { return m_previewPages; }
    void RunPreview();

private:
    void OnReportChange();
    void UpdatePrintButton();
    void ShowPrinter();
    void ShowFont();
    void OnFont();
    AReportPageSettings ReadPageSettings() const;
    std::string ReportName() const;

    ADatabaseDoc* m_document;
    APrintTarget m_target;
    MString m_section;
    int m_previewPages = 0;
};
