#pragma once
// Edits that show a description of what belongs in them (such as the field's name) in a small
// blue font while they are empty; the description goes as soon as the field holds text.
// MEditDesc is the one-line form, MEditDescMLE the multi-line one. The creation text of a
// layout item becomes the description and the field starts empty.
#include <QString>

#include "foundation/ui/MEdit.h"

class MEditDesc : public MEdit {
    Q_OBJECT
public:
    explicit MEditDesc(QWidget* parent = nullptr) : MEdit(parent) {}
    MEditDesc(const MDialogItemTemplate& item, QWidget* parent);

    void SetDescription(const QString& description);
    const QString& Description() const { return m_description; }
    // Takes the control's current text as its description and empties the field.
    void TakeTextAsDescription();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_description;
};

class MEditDescMLE : public MEditMLE {
    Q_OBJECT
public:
    explicit MEditDescMLE(QWidget* parent = nullptr) : MEditMLE(parent) {}
    MEditDescMLE(const MDialogItemTemplate& item, QWidget* parent);

    void SetDescription(const QString& description);
    const QString& Description() const { return m_description; }
    void TakeTextAsDescription();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_description;
};

// The font descriptions are drawn in.
QFont DescriptionFont();
