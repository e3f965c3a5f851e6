#include "phonebook/ui/AStepJobDialog.h"

#include <QLabel>

#include "foundation/MStepSlice.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEscapeStops.h"
#include "phonebook/ADeleteSelectionsJob.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

AStepJobDialog::AStepJobDialog(QWidget* parent, AStepJob& job, const QString& caption, const QString& text)
    : MDialog(IDD_DELETE_SELECTIONS, parent), m_job(job), m_caption(caption), m_text(text) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { RunStep(); });
}

bool AStepJobDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (!m_caption.isEmpty()) setWindowTitle(m_caption);
    if (auto* label = Item<QLabel>(IDC_DELSEL_TEXT); label && !m_text.isEmpty()) label->setText(m_text);
    StopOnEscapeAnywhere(this);
    m_running = true;
    if (!m_job.Start()) {
        QTimer::singleShot(0, this, [this] { EndDialog(IDOK); });
        return true;
    }
    m_timer.start();
    return true;
}

void AStepJobDialog::RunStep() {
    // The program's end waits for the job, which stops as if cancelled.
    if (ProgramEndRequested()) m_running = false;
    // Many steps per tick: painting the bar after every record would cost the run more than
    // its own work. Cancel is still heard between slices.
    bool more = m_running && StepForASlice([this] { return m_job.Step(); });
    if (auto* bar = Item<MDil>(IDC_DELSEL_PROGRESS)) bar->SetPercent(static_cast<unsigned>(m_job.GetPercent()), true, false);
    if (!more || !m_running) {
        m_timer.stop();
        EndDialog(m_running ? IDOK : IDCANCEL);
    }
}

void AStepJobDialog::OnCancel() {
    // Heard between steps: the records already done stay done.
    m_running = false;
}
