#pragma once
// Print Envelopes: one envelope per List entry (all or the selection) or a test envelope with
// frames, in copies, on the chosen printer (kept in ORLOTVN.ENV when "SavePrinter" says so);
// From... and To... edit the address layouts. Print and Test run the envelope job in its
// progress dialog ("Printing Envelopes"); Preview shows the same job first.
#include "foundation/ui/MDialog.h"
#include "printing/AEnvelopeJob.h"
#include "printing/ui/APrintJobDialog.h"
#include "printing/ui/APrintTarget.h"

class ADatabaseDoc;

// The envelope run's progress: what, on which printer, the envelope number, the percentage.
class APrintingEnvelopesDialog : public APrintJobDialog {
    Q_OBJECT
public:
    APrintingEnvelopesDialog(QWidget* parent, AEnvelopeJob& job, APrintSurface& surface);
    bool OnInitDialog() override;

protected:
    void ShowProgress() override;

private:
    AEnvelopeJob& m_envelopeJob;
};

class APrintEnvelopesDialog : public MDialog {
    Q_OBJECT
public:
    APrintEnvelopesDialog(QWidget* parent, ADatabaseDoc* document);
    ~APrintEnvelopesDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    APrintTarget& Target() { return m_target; }
    AEnvelopeRunSettings BuildRunSettings(bool test) const;
    int LastPreviewPages() const { return m_previewPages; }

private:
    enum class Run { kPrint, kTest, kPreview };
    void RunEnvelopes(Run how);
    void UpdateButtons();
    void ShowPrinter();

    ADatabaseDoc* m_document;
    APrintTarget m_target;
    int m_previewPages = 0;
};
