#pragma once
// The base of the program's dialogs: built from a layout (a resource layout by id, or one made
// in code with CreateTemplate / AddTemplateItem), one data transfer when it opens and when OK
// is pressed, centring over its parent, help through a help context, and for dialogs living
// as child windows (pages) the control that last had the focus gets it back.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <map>
#include <optional>

#include "foundation/MDialogTemplate.h"
#include "foundation/ui/MDialogBuilder.h"

class MDialog : public QDialog {
    Q_OBJECT
public:
    // A dialog on the resource layout `templateId`; help as by SetHelp.
    MDialog(int templateId, QWidget* parent, std::uint32_t helpContext = 0, std::uint32_t helpCommand = 1);
    // A dialog on a layout built in code; help context 0, help command 1.
    explicit MDialog(QWidget* parent = nullptr);
    ~MDialog() override;

    // Moves data between the controls and the dialog's object: false when the dialog opens,
    // true when OK is pressed (after DoDataExchange). Returning false on save keeps the dialog
    // open. The base returns true.
    virtual bool TransferData(bool save);
    // The controls' own checks and transfers (run before TransferData on OK); false keeps the
    // dialog open and TransferData is not called. The base returns true.
    virtual bool DoDataExchange(bool save);
    // Runs once, when the dialog is first shown, after its controls are made: the base loads
    // the data (TransferData(false)) and centres a top-level dialog over its parent.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // The Help button and F1.
    virtual void OnHelp();
    // Ends a modal or modeless dialog with that result (IDOK, IDCANCEL, ...).
    void EndDialog(int result);

    // Runs the dialog modally; the result given to EndDialog (IDCANCEL when closed).
    int DoModal();
    // Makes the controls and initialises the dialog without showing it (a later show does not
    // initialise again). False when there is no layout to build.
    bool Create();
    // Makes the controls only (the data is loaded when the dialog is first shown); false when
    // there is no layout to build.
    bool CreateControls();

    QWidget* GetItem(int id) const { return FindControl(this, id); }
    template <typename T>
    T* Item(int id) const {
        return qobject_cast<T*>(GetItem(id));
    }
    // Enables or disables the control when it exists.
    void EnableItem(int id, bool enable);
    // Gives the edit `id` (or an editable combo box's edit) the focus with its whole text
    // selected, as a dialog opens on its first edit: what is typed then takes the place of the
    // text kept from the last time. Before the dialog is shown, the focus waits there for it.
    void FocusWithTextSelected(int id);
    // The control `id` is made by `factory` instead of by its window class (call before the
    // controls are made).
    void SetItemFactory(int id, MControlFactory factory);
    template <typename T>
    void UseItemClass(int id) {
        SetItemFactory(id, [](const MDialogItemTemplate& item, QWidget* parent) { return new T(item, parent); });
    }

    // Help: a context whose low 16 bits are not 0 also becomes the dialog's help id. Once the
    // controls exist, the Help button (ID_HELP) is enabled exactly when context or command is
    // not 0.
    void SetHelp(std::uint32_t helpContext, std::uint32_t reserved, std::uint32_t helpCommand);
    std::uint32_t HelpContext() const { return m_helpContext; }
    std::uint32_t HelpCommand() const { return m_helpCommand; }
    std::uint32_t HelpId() const { return m_helpId; }

    // Layouts built in code: the frame (returns 1), then the controls one by one (1, or 0
    // when no layout is held).
    int CreateTemplate(std::uint32_t style, int x, int y, int cx, int cy, const char* className,
                       const char* caption, int pointSize, const char* faceName, const char* menuName);
    int AddTemplateItem(const char* text, int id, const char* className, std::uint32_t style, int x, int y,
                        int cx, int cy);
    // Modal: the result of DoModal (0 without a layout); modeless: shows the dialog, 1 when
    // it was made.
    int RunTemplate(bool modal, QWidget* parent);
    const MDialogTemplate* Template() const { return m_template ? &*m_template : nullptr; }

    // The id of the child control that last held the focus (dialogs that are child windows).
    int FocusControlId() const { return m_focusControlId; }
    // A coloured background; an invalid colour gives the desktop's own.
    void SetBackgroundColor(const QColor& color);
    bool IsInitialised() const { return m_initialised; }

signals:
    // A control notified its dialog (see NotifyParent).
    void command(int id, int code);

protected:
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnsureInitialised();
    void BuildControls();
    void UpdateHelpButton();
    std::optional<MDialogTemplate> m_template;
    std::map<int, MControlFactory> m_factories;
    std::uint32_t m_helpContext = 0;
    std::uint32_t m_helpCommand = 1;
    std::uint32_t m_helpId = 0;
    int m_focusControlId = 0;
    bool m_built = false;
    bool m_initialised = false;
};

// Tells the control's parent dialog that something happened to the control (its command
// signal with the control's id and the code); returns that parent, or nullptr when the
// control has none (then nothing is sent).
QWidget* NotifyParent(QWidget* control, int code);
// The same, told to `target` when given, else to the control's parent.
QWidget* NotifyParentOrTarget(QWidget* control, QWidget* target, int code);
