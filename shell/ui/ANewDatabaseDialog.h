#pragma once
// File > New: the save-style file dialog with a "Description:" line above the file controls
// and a hint below them. OK (pressable from the start) is refused with "Please enter a File
// Name." until a file name has been typed or chosen; the description is taken on every OK. The
// chosen path keeps its case.
#include <QString>

#include "foundation/ui/MFileDialog.h"

class QLineEdit;
class QPushButton;

class ANewDatabaseDialog : public MFileDialog {
    Q_OBJECT
public:
    explicit ANewDatabaseDialog(QWidget* parent);

    // Shown in the description line when the dialog opens; the typed text after OK.
    QString m_description;
    // A file name has been typed or chosen since the dialog opened.
    bool FileNameEntered() const { return m_fileNameEntered; }
    QLineEdit* DescriptionEdit() const { return m_descriptionEdit; }
    QLineEdit* FileNameEdit() const { return m_fileNameEdit; }

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_descriptionEdit = nullptr;
    QLineEdit* m_fileNameEdit = nullptr;
    QPushButton* m_saveButton = nullptr;
    bool m_fileNameEntered = false;
    bool m_initialised = false;
};
