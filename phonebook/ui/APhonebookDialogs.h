#pragma once
// The dialogs of the document's File commands on the screen: New Database with its
// description, the file dialogs, Integrity Test, Database Status, the file security dialog of
// Administer and the Options sheet.
#include <QPointer>
#include <QWidget>

#include "phonebook/ADocumentDialogs.h"

class APhonebookDialogs : public ADocumentDialogs {
public:
    explicit APhonebookDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    QWidget* Parent() const { return m_parent; }

    bool ChooseNewDatabase(const MString& folder, MString& path, MString& description) override;
    bool ChooseDatabase(int titleId, const MString& folder, uint32_t helpContext, MString& path) override;
    bool ChooseSaveAsPath(const MString& fileName, MString& path) override;
    bool HasBackup() const override { return true; }
    bool ChooseBackupFile(MString& path, bool& selectionsOnly) override;
    bool ChooseRestoreFile(MString& path) override;
    bool HasIntegrityTest() const override { return true; }
    void RunIntegrityTest(ADBFileSet& files) override;
    bool HasDatabaseStatus() const override { return true; }
    void RunDatabaseStatus(ADatabase& database) override;
    bool HasFileSecurity() const override { return true; }
    void RunFileSecurity(int32_t fileId, int32_t userId) override;
    bool HasOptions() const override { return true; }
    void RunOptions(ADatabase& database) override;
    bool HasChooseListView() const override { return true; }
    int RunChooseListView(ADatabaseDoc& document, const MStringArray& all, MStringArray& chosen) override;

private:
    QPointer<QWidget> m_parent;
};
