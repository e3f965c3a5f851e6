#include "phonebook/ui/ADatabaseFrame.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ui/AListPane.h"

ADatabaseFrame::ADatabaseFrame(ADatabaseDoc& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_pane(new AListPane(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);
    m_pane->captionSink = [this](const QString& caption) { setWindowTitle(caption); };
    m_pane->Attach(&m_document);
    setWindowTitle(m_pane->windowTitle());
}

ADatabaseFrame::~ADatabaseFrame() = default;

void ADatabaseFrame::closeEvent(QCloseEvent* event) {
    // Closing the List window closes the database (after the Record window's save question);
    // the frame itself goes with the document's windows, and stays when the question kept
    // the database open.
    m_document.OnFileClose();
    event->ignore();
}
