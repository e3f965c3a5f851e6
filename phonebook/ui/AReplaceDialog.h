#pragma once
// Replace: the dialog that collects the texts, the field, the scope and the options, and the
// confirm worker that walks the records, shows each match inside its field and replaces it, skips
// it, replaces everything or stops.
#include <QTimer>
#include <memory>

#include "database/AFindSpec.h"
#include "foundation/ui/MDialog.h"

class ADatabaseView;
class AReplaceJob;

class AReplaceDialog : public MDialog {
    Q_OBJECT
public:
    AReplaceDialog(QWidget* parent, ADatabaseView& view);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // True once a run replaced something.
    bool IsChanged() const { return m_changed; }

private:
    void StoreSettings();
    int Scope() const;

    ADatabaseView& m_view;
    bool m_changed = false;
};

class AReplaceConfirmDialog : public MDialog {
    Q_OBJECT
public:
    AReplaceConfirmDialog(QWidget* parent, ADatabaseView& view, const AFindSpec& spec, const QString& replacement);
    ~AReplaceConfirmDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    AReplaceJob& Job() { return *m_job; }

private:
    void Run();
    void Follow();
    void ShowMatch();
    void SetButtons(bool on);
    void Finish(bool summary);

    ADatabaseView& m_view;
    std::unique_ptr<AReplaceJob> m_job;
    QTimer m_timer;
    bool m_finished = false;
};
