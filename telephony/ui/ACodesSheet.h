#pragma once
// The codes sheet: the area codes and country codes the person keeps for reference (in the
// codes file) and the dialing codes, the person's own replacements in numbers (in the program's
// settings). Every change is written at once; the sheet's OK and Cancel undo nothing.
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

// Area Codes or Country Codes.
class ACodesPage : public MPropertyPage {
    Q_OBJECT
public:
    enum class Kind { Area, Country };
    explicit ACodesPage(Kind kind);
    ~ACodesPage() override;
    bool OnInitDialog() override;
    ACodeTable* Table() const { return m_table.get(); }

private:
    void Fill();
    void UpdateButtons();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnSort();
    ATabbedListBox* List() const;
    QString Line(int index) const;

    Kind m_kind;
    std::unique_ptr<ACodeTable> m_table;
};

// Dialing Codes.
class ADialingCodesPage : public MPropertyPage {
    Q_OBJECT
public:
    explicit ADialingCodesPage(const MIniFile& ini);
    ~ADialingCodesPage() override;
    bool OnInitDialog() override;

private:
    void Fill();
    void UpdateButtons();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    ATabbedListBox* List() const;
    QString Line(int index) const;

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
