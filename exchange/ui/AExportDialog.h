#pragma once
// The Export dialog: which records, the columns in order, the format and file, the line-break
// and quoting options and the layout the columns are saved under; the question when the file
// exists; and the run with its count, percentage and Cancel (AExportStatusDialog).
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "exchange/AExportJob.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MDialog.h"
#include "phonebook/ADocumentDialogs.h"

// The names a column may take: the export field table's, then for each telephone type of the
// document its number and " Ext" names, then each user field type.
void BuildExchangeFieldNames(ADatabaseDoc* document, MStringArray& names);

class AExportDialog : public MDialog {
    Q_OBJECT
public:
    AExportDialog(QWidget* parent, const MStringArray& names, ADatabaseDoc* document, ADatabase* database);
    ~AExportDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateButtons();
    void Add();
    void Remove();
    void Move(int by);
    void ChooseFile();
    void ChooseLayout();
    void LoadLayout(const std::string& name);
    void EraseLayout();
    std::string LayoutText() const;
    std::string FormatText() const;

    const MStringArray& m_names;
    ADatabaseDoc* m_document;
    ADatabase* m_database;
};

// Asks what to do with an export target that exists: IDOK (replace, or no such file), 3301
// (append; only when appending is allowed) or IDCANCEL. The old file is never deleted here:
// the run replaces it once the new one is complete.
class AFileExistsDialog : public MDialog {
    Q_OBJECT
public:
    AFileExistsDialog(QWidget* parent, const std::string& path, bool appendAllowed);
    int Ask();
    bool OnInitDialog() override;

private:
    std::string m_path;
    bool m_appendAllowed;
};

class AExportStatusDialog : public MDialog {
    Q_OBJECT
public:
    AExportStatusDialog(QWidget* parent, std::unique_ptr<AExportJob> job, const std::string& path);
    bool OnInitDialog() override;
    void OnCancel() override;
    const AExportJob& Job() const { return *m_job; }

private:
    void RunStep();
    std::unique_ptr<AExportJob> m_job;
    std::string m_path;
    QTimer m_timer;
    bool m_finished = false;
};
