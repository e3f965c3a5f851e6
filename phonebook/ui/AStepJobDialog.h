#pragma once
// The worker dialog of a long job: a text, Cancel and a progress bar; a 0 ms timer runs one
// step of the job per tick so that Cancel (and Escape, wherever the keyboard is in the
// program) is heard between steps.
#include <QTimer>

#include "foundation/ui/MDialog.h"

class AStepJob;

class AStepJobDialog : public MDialog {
    Q_OBJECT
public:
    AStepJobDialog(QWidget* parent, AStepJob& job, const QString& caption, const QString& text);

    bool OnInitDialog() override;
    void OnCancel() override;
    bool IsRunning() const { return m_running; }

private:
    void RunStep();
    AStepJob& m_job;
    QString m_caption;
    QString m_text;
    QTimer m_timer;
    bool m_running = false;
};
