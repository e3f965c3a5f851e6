#pragma once
// Edit > Options: the pick lists of the open database (telephone types, field types,
// categories), changed in the database button by button, and the program's three word lists
// (salutations, titles, companies), saved to the INI file on OK. Each page is there only when
// the user's feature right for it is granted.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ui/MPropertySheet.h"

class ADatabase;
class AUserRights;
class MListBox;

// The Telephone Types and Fields pages: one list of type names, the order a setting of the
// database saved on OK, add, rename and delete straight into the database.
class ATypeListPage : public MPropertyPage {
    Q_OBJECT
public:
    enum class Kind { PhoneTypes, FieldTypes };
    explicit ATypeListPage(Kind kind);
    void SetDatabase(ADatabase* database) { m_database = database; }
    void SetRights(const AUserRights* rights) { m_rights = rights; }
    MListBox* List() const;

    bool OnInitDialog() override;
    bool ExchangeData(bool save) override;
    void UpdateButtons();
    void OnAdd();
    void OnChange();
    void OnDelete();
    void OnMove(int step);
    void OnPrint();

    // The control, string and help numbers that tell the two pages apart.
    struct Ids {
        int templateId, list, add, change, remove, up, down, print;
        std::uint32_t help;
        int orderKey;
        int addCaption, addLabel, existsOnAdd;
        int changeCaption, changeLabel, unchanged, existsOnChange;
        int deleteCaption, deleteLabel, caution;
        int printTitle;
    };

private:
    int16_t Find(const std::string& name);
    Kind m_kind;
    const Ids& m_ids;
    ADatabase* m_database = nullptr;
    const AUserRights* m_rights = nullptr;
};

class APhoneTypesPage : public ATypeListPage {
    Q_OBJECT
public:
    APhoneTypesPage() : ATypeListPage(Kind::PhoneTypes) {}
};

class AFieldsPage : public ATypeListPage {
    Q_OBJECT
public:
    AFieldsPage() : ATypeListPage(Kind::FieldTypes) {}
};

// The category names of the database: add, rename (merging into an existing name) and
// delete, each at once; nothing to save on OK.
class ACategoriesPage : public MPropertyPage {
    Q_OBJECT
public:
    ACategoriesPage();
    void SetDatabase(ADatabase* database) { m_database = database; }
    void SetRights(const AUserRights* rights) { m_rights = rights; }
    MListBox* List() const;

    bool OnInitDialog() override;
    void UpdateButtons();
    void OnAdd();
    void OnChange();
    void OnDelete();
    void OnPrint();

private:
    ADatabase* m_database = nullptr;
    const AUserRights* m_rights = nullptr;
};

// One word list, named by the string `listId` (also its INI section and the page's title).
class AWordListPage : public MPropertyPage {
    Q_OBJECT
public:
    explicit AWordListPage(int listId);
    void SetListId(int listId) { m_listId = listId; }
    int ListId() const { return m_listId; }

    bool OnInitDialog() override;
    bool ExchangeData(bool save) override;
    void OnClear();
    // Prints the edit's lines as the list would keep them, without saving them.
    void OnPrint();

private:
    // The edit's lines as the list keeps them.
    std::vector<std::string> Lines() const;
    int m_listId;
};

class AOptionsPropertySheet : public MPropertySheet {
    Q_OBJECT
public:
    // `rights` decides which pages there are and whether the database pages may change the
    // database (null: everything granted).
    AOptionsPropertySheet(QWidget* parent, ADatabase* database, const AUserRights* rights);
    ~AOptionsPropertySheet() override;

    // Whether the user holds at least one of the sheet's features.
    static bool HasAnyPage(const AUserRights* rights);

    APhoneTypesPage* PhoneTypesPage() const { return m_phoneTypes; }
    AFieldsPage* FieldsPage() const { return m_fields; }
    ACategoriesPage* CategoriesPage() const { return m_categories; }
    AWordListPage* SalutationsPage() const { return m_salutations; }
    AWordListPage* TitlesPage() const { return m_titles; }
    AWordListPage* CompaniesPage() const { return m_companies; }

private:
    AWordListPage* m_salutations = nullptr;
    AWordListPage* m_titles = nullptr;
    AWordListPage* m_companies = nullptr;
    ACategoriesPage* m_categories = nullptr;
    APhoneTypesPage* m_phoneTypes = nullptr;
    AFieldsPage* m_fields = nullptr;
};
