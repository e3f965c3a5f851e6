#pragma once
// Print Labels: address labels (one per List entry, merged through a label layout) or text
// labels (one fixed text on a number of labels or full pages), on a chosen label sheet and
// printer, starting at a chosen row and column. Print and Test Page run the label job in its
// progress dialog; Preview shows the same job first. Label..., Layout... and Text... edit the
// sheets, layouts and texts; Printer... chooses the printer (or a PDF file).
#include <memory>

#include "foundation/ui/MDialog.h"
#include "printing/APrintLabels.h"
#include "printing/ui/APrintJobDialog.h"
#include "printing/ui/APrintTarget.h"

class ADatabaseDoc;
class ALabelJob;

// The label run's progress (what, on which printer, page, label, percentage, Cancel).
class APrintingLabelsDialog : public APrintJobDialog {
    Q_OBJECT
public:
    APrintingLabelsDialog(QWidget* parent, ALabelJob& job, APrintSurface& surface);
    bool OnInitDialog() override;

protected:
    void ShowProgress() override;

private:
    ALabelJob& m_labelJob;
};

class APrintLabelsDialog : public MDialog {
    Q_OBJECT
public:
    // Without a document only text labels can be printed.
    APrintLabelsDialog(QWidget* parent, ADatabaseDoc* document);
    ~APrintLabelsDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    APrintTarget& Target() { return m_target; }
    bool AddressMode() const { return m_addressMode; }
    // Pages the last preview drew.
    int LastPreviewPages() const { return m_previewPages; }

private:
    enum class Run { kPrint, kTest, kPreview };
    void OnCommand(int id, int code);
    void ShowModeControls();
    void FillSheets();
    void FillLayouts();
    void FillTexts();
    void ShowPrinter();
    void RunLabels(Run how);
    APrintLabelsInput ReadInput() const;
    void Refuse(const ACheckResult& check);

    ADatabaseDoc* m_document;
    bool m_addressMode;
    APrintTarget m_target;
    int m_previewPages = 0;
};
