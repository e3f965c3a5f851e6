#pragma once
// The progress dialog of a print run, shared by the label, report and envelope runs: it runs
// the job (printing/APrintJob.h) one step per event-loop turn (a 0 ms timer), so the Cancel
// button and closing the window are heard between steps; they only set the cancel flag. The
// run ends with IDOK when the document was printed, IDCANCEL when it was cancelled or failed.
// A subclass shows what is printed: ShowProgress runs after every step.
#include <QTimer>

#include "foundation/ui/MDialog.h"
#include "printing/APrintJob.h"

class APrintSurface;

class APrintJobDialog : public MDialog {
    Q_OBJECT
public:
    APrintJobDialog(int templateId, QWidget* parent, APrintJob& job, APrintSurface& surface);

    bool OnInitDialog() override;
    void OnCancel() override;
    bool IsCancelled() const { return m_cancel; }
    APrintResult Result() const { return m_result; }

protected:
    virtual void ShowProgress() {}
    APrintJob& Job() { return m_job; }
    APrintSurface& Surface() { return m_surface; }

private:
    void RunStep();
    APrintJob& m_job;
    APrintSurface& m_surface;
    QTimer m_timer;
    bool m_started = false;
    bool m_cancel = false;
    bool m_finished = false;
    APrintResult m_result = APrintResult::kFailed;
};
