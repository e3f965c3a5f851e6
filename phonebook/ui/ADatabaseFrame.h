#pragma once
// The List window's frame: holds the List pane, carries the list's caption as its title and
// turns its Close into the document's Close command. The main window places the frame as its
// list pane; this is the hook it uses.
#include <QWidget>

class ADatabaseDoc;
class AListPane;

class ADatabaseFrame : public QWidget {
    Q_OBJECT
public:
    ADatabaseFrame(ADatabaseDoc& document, QWidget* parent = nullptr);
    ~ADatabaseFrame() override;

    AListPane& Pane() { return *m_pane; }
    ADatabaseDoc& Document() { return m_document; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ADatabaseDoc& m_document;
    AListPane* m_pane;
};
