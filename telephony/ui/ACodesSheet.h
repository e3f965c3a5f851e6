#pragma once
// The codes sheet: the area codes and country codes the person keeps for reference (in the
// codes file) and the dialing codes, the person's own replacements in numbers (in the program's
// settings). Every change is written at once; the sheet's OK and Cancel undo nothing.
#include <functional>
#include <memory>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MPropertySheet.h"

class ACodeTable;
class ADialCodeTable;

// A list of "code<TAB>text" lines shown in two columns, the second at `tabStop` dialog units.
class ATabbedListBox : public MListBox {
    Q_OBJECT
public:
    ATabbedListBox(const MDialogItemTemplate& item, QWidget* parent);
    void SetTabStop(int pixels) { m_tabStop = pixels; }
    void DrawItem(const MDrawItem& item) override;

private:
    int m_tabStop = 60;
};

// What the three code pages share: a two-column list with Add, Edit and Delete, every change
// stored at once.
class ACodeListPage : public MPropertyPage {
    Q_OBJECT
public:
    struct Ids {
        int list, add, edit, remove;
    };
    ACodeListPage(int templateId, int titleId, Ids ids);
    ~ACodeListPage() override;

protected:
    // Connects the list and the buttons and fills the list; called once the table is loaded.
    void Wire();
    void Fill();
    void UpdateButtons();
    ATabbedListBox* List() const;
    int CurrentRow() const;
    // Shows the entry just added at `index` (nothing when the table refused it).
    void ShowAdded(int index);
    // Replaces the entry at `row` by what `addNew` stores; when the table refuses it, `restoreOld`
    // puts the old entry back, so a refused edit never loses the entry.
    void ReplaceRow(int row, const std::function<int()>& addNew, const std::function<int()>& restoreOld);

    virtual int Count() const = 0;
    virtual QString Line(int index) const = 0;
    virtual void OnAdd() = 0;
    virtual void OnEdit() = 0;
    virtual bool ConfirmDelete() = 0;
    virtual void RemoveEntry(int index) = 0;
    virtual void SaveTable() = 0;

private:
    void OnDelete();
    Ids m_ids;
};

// Area Codes or Country Codes.
class ACodesPage : public ACodeListPage {
    Q_OBJECT
public:
    enum class Kind { Area, Country };
    explicit ACodesPage(Kind kind);
    ~ACodesPage() override;
    bool OnInitDialog() override;
    ACodeTable* Table() const { return m_table.get(); }

private:
    int Count() const override;
    QString Line(int index) const override;
    void OnAdd() override;
    void OnEdit() override;
    bool ConfirmDelete() override;
    void RemoveEntry(int index) override;
    void SaveTable() override;
    void OnSort();

    Kind m_kind;
    std::unique_ptr<ACodeTable> m_table;
};

// Dialing Codes.
class ADialingCodesPage : public ACodeListPage {
    Q_OBJECT
public:
    explicit ADialingCodesPage(const MIniFile& ini);
    ~ADialingCodesPage() override;
    bool OnInitDialog() override;

private:
    int Count() const override;
    QString Line(int index) const override;
    void OnAdd() override;
    void OnEdit() override;
    bool ConfirmDelete() override;
    void RemoveEntry(int index) override;
    void SaveTable() override;

    MIniFile m_ini;
    std::unique_ptr<ADialCodeTable> m_table;
};

class MCodesPropertySheet : public MPropertySheet {
    Q_OBJECT
public:
    // Pages in order Area Codes, Country Codes, Dialing Codes, each only when its flag is set.
    MCodesPropertySheet(const MIniFile& ini, QWidget* parent, int startPage, int areaHelp, int countryHelp,
                        int dialingHelp, bool area, bool country, bool dialing);
};
