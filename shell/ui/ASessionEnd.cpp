#include "shell/ui/ASessionEnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

#include "platform/Services.h"
#include "shell/ui/ACommandTarget.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AProgramEnd.h"
#include "shell/ui/AStopSignals.h"

ASessionEnd::ASessionEnd(AStopSignals& stopSignals, QObject* parent) : QObject(parent), m_signals(stopSignals) {
    if (!qApp) return;
    // Direct: the session manager's request is only valid while the toolkit's call runs.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) { OnCommitData(manager); },
            Qt::DirectConnection);
    qApp->installEventFilter(this);
}

ASessionEnd::~ASessionEnd() {
    if (qApp) qApp->removeEventFilter(this);
}

bool ASessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != qApp || event->type() != QEvent::Quit) return false;
    // The session manager's die (or any other quit the toolkit sends): the program's own end,
    // with nobody to ask.
    m_signals.EndUnattended();
    return true;
}

void ASessionEnd::OnCommitData(QSessionManager& manager) {
    if (!m_frame || ProgramEventLoopsEnded() || ProgramEndRequested()) return;
    // Asked from inside a question, a message or a command of the program: the edit is not
    // touched under it (the save check may be the one waiting). The end that follows closes
    // them first and saves the edit then.
    if (MLongCommand::Running() > 0) return;
    auto recordWindow = [this] {
        return m_frame ? m_frame->CommandTarget(AMainFrame::TargetSlot::RecordView) : nullptr;
    };
    // Nothing to save: nothing to ask either, and no leave to talk is asked for.
    if (ACommandTarget* record = recordWindow(); !record || !record->HasUnsavedWork()) return;
    // The session manager's leave to talk is waited for with events running: whoever asks for
    // the end meanwhile waits until this has returned, and a question asked then is cancelled.
    MLongCommand committing;
    if (manager.allowsInteraction()) {
        // The Record window (or the program) may have gone while the leave was waited for, or
        // an end come that saves the edit itself.
        ACommandTarget* record = recordWindow();
        if (!record || ProgramEventLoopsEnded() || ProgramEndRequested()) return;
        if (!record->QueryClose()) {
            // Cancel, or an edit that cannot be saved: the logout is not to go on. The toolkit
            // tells the session manager so as it ends the interaction.
            manager.cancel();
            return;
        }
        manager.release();
        return;
    }
    if (ACommandTarget* record = recordWindow()) record->SaveForProgramEnd();
}
