#pragma once
// The file dialogs of the document's File commands on the screen. The New Database dialog
// with its description field, the Integrity Test, Database Status and file security dialogs
// are not part of this build: New asks for the file only, the other three commands stay
// disabled.
#include <QPointer>
#include <QWidget>

#include "phonebook/ADocumentDialogs.h"

class APhonebookDialogs : public ADocumentDialogs {
public:
    explicit APhonebookDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    bool ChooseNewDatabase(const MString& folder, MString& path, MString& description) override;
    bool ChooseDatabase(int titleId, const MString& folder, uint32_t helpContext, MString& path) override;
    bool ChooseSaveAsPath(const MString& fileName, MString& path) override;

private:
    QPointer<QWidget> m_parent;
};
