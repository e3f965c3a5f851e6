#pragma once
// The Import dialog: the source format and file, a preview of the source record by record, the
// attachment of each source column to a database field, the layout those attachments are saved
// under, and the start of the run (AImportStatusDialog).
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "exchange/AImportJob.h"
#include "exchange/AImportRecord.h"
#include "exchange/AImportSource.h"
#include "foundation/ui/MDialog.h"
#include "phonebook/ADocumentDialogs.h"

class AImportDialog : public MDialog {
    Q_OBJECT
public:
    AImportDialog(QWidget* parent, const AImportRequest& request);
    ~AImportDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;

    // The source chosen by the Source button (tests and the file dialog both end here).
    void SetSourcePath(const std::string& path);
    const std::vector<unsigned>& Mapping() const { return m_mapping; }

private:
    void OpenSource();
    void ShowFirst();
    void ShowNext();
    void AfterRead(bool ok);
    void RebuildSourceList();
    void ChooseSource();
    void Attach();
    void Detach();
    void ApplyLayout(const std::string& name);
    void ChooseLayout();
    void EraseLayout();
    void UpdateButtons();
    std::string FormatText() const;
    std::string LayoutText() const;
    void Message(int id, const std::string& caption);

    AImportRequest m_request;
    AImportSource m_source;
    std::string m_path;
    int m_format = 0;
    int m_record = 0;
    std::vector<std::string> m_columns;
    std::vector<unsigned> m_mapping;
};

// The run: reads the source record by record and hands each to the conversion, shows the
// count and the percentage, and lets Cancel stop it between records.
class AImportStatusDialog : public MDialog {
    Q_OBJECT
public:
    AImportStatusDialog(QWidget* parent, const std::string& path, std::vector<uint16_t> codes,
                        AImportSource& source, bool undefinedToNotes, const AImportRequest& request);

    bool OnInitDialog() override;
    void OnCancel() override;
    const AImportJob& Job() const { return m_job; }

private:
    void RunStep();
    void Finish();
    std::string m_path;
    std::unique_ptr<AImportBatch> m_batch;
    AImportJob m_job;
    QTimer m_timer;
    bool m_finished = false;
};
