/*
 * Runs a print job as a chain of timer ticks: the first tick starts the job, later ones step it in
 * slices, and the tick that finds no work left, or the cancel flag set, finishes it and ends the
 * dialog. OnCancel only sets the flag, so job and dialog are wound up in RunStep alone.
 */
#include "printing/ui/APrintJobDialog.h"

#include <QApplication>

#include "foundation/MStepSlice.h"
#include "foundation/ui/MEscapeStops.h"
#include "platform/Services.h"
#include "printing/APrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

APrintJobDialog::APrintJobDialog(int templateId, QWidget* parent, APrintJob& job, APrintSurface& surface)
    : MDialog(templateId, parent), m_job(job), m_surface(surface) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { RunStep(); });
}

bool APrintJobDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    StopOnEscapeAnywhere(this);
    m_timer.start();
    return true;
}

void APrintJobDialog::RunStep() {
    // A tick arriving after the end must not call Finish or EndDialog again.
    if (m_finished) return;
    bool more = false;
    if (!m_cancel) {
        if (!m_started) {
            m_started = true;
            more = m_job.Start(m_surface);
            if (!more) {
                m_finished = true;
                m_timer.stop();
                m_result = APrintResult::kFailed;
                EndDialog(IDCANCEL);
                return;
            }
        } else {
            // Many records per tick: showing the progress after every record would cost more
            // than printing it. Cancel is heard between slices.
            more = StepForASlice([this] { return m_job.Step(); });
        }
        // Drawn before the end is tested, so the figures of the last slice are shown too.
        ShowProgress();
    }
    if (more && !m_cancel) return;
    m_finished = true;
    m_timer.stop();
    EnableItem(IDCANCEL, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A cancel before the first tick leaves a job that was never started, so Finish is skipped.
    m_result = m_started ? m_job.Finish(m_cancel) : APrintResult::kCancelled;
    QApplication::restoreOverrideCursor();
    EndDialog(m_result == APrintResult::kDone ? IDOK : IDCANCEL);
}

void APrintJobDialog::OnCancel() {
    // Heard before the next step; the job then drops its document.
    m_cancel = true;
}
