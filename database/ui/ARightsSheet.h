#pragma once
// The rights sheet: what one user or group may do with one secured database. The Access page
// holds the level, the Features page one switch per menu feature, the Fields page one right
// per contact field. The sheet touches no table; its caller stores what it reads back.
#include <QString>
#include <cstdint>

#include "foundation/ui/MPropertySheet.h"

class MCheckListBox;
class MListBox;

// One line of the Features or Fields list: the text's string and the feature or field-right
// number it stands for.
struct ARightsRow {
    int textId;
    int number;
};

// The Features list, in its order: line i switches feature kFeatureRows[i].number.
inline constexpr ARightsRow kFeatureRows[] = {
    {20709, 0},
    {20708, 1},
    {20713, 2},
    {20710, 3},
    {20711, 4},
    {20712, 5},
    {20768, 6},
    {20714, 7},
    {20715, 8},
    {20716, 9},
    {20717, 10},
    {20718, 11},
    {20719, 12},
    {20783, 13},
    {20784, 14},
    {20720, 15},
    {20721, 16},
    {20785, 17},
    {20722, 18},
    {20723, 19},
    {20724, 20},
    {20725, 21},
    {20726, 22},
    {20727, 23},
    {20728, 24},
    {20729, 25},
    {20730, 26},
    {20731, 27},
    {20732, 28},
    {20733, 29},
    {20734, 30},
    {20775, 31},
    {20776, 32},
    {20777, 33},
    {20778, 34},
    {20779, 35},
    {20780, 36},
    {20781, 37},
    {20735, 38},
    {20736, 39},
    {20737, 40},
    {20738, 41},
    {20739, 42},
    {20740, 43},
    {20741, 44},
    {20742, 45},
    {20743, 46},
    {20744, 47},
    {20858, 78},
    {20859, 79},
    {20745, 48},
    {20746, 49},
    {20747, 50},
    {20748, 51},
    {20786, 52},
    {20749, 53},
    {20750, 54},
    {20751, 55},
    {20752, 56},
    {20753, 57},
    {20754, 58},
    {20755, 59},
    {20756, 60},
    {20757, 61},
    {20758, 62},
    {20759, 63},
    {20760, 64},
    {20761, 65},
    {20762, 66},
    {20763, 67},
    {20764, 68},
    {20765, 69},
    {20766, 70},
    {20767, 71},
    {20769, 72},
    {20770, 73},
    {20771, 74},
    {20773, 75},
    {20772, 76},
    {20774, 77},
};
// The Fields list, in its order: line i sets field right kFieldRows[i].number.
inline constexpr ARightsRow kFieldRows[] = {
    {20790, 3},
    {20804, 15},
    {20787, 0},
    {20788, 1},
    {20789, 2},
    {20791, 4},
    {20792, 5},
    {20793, 6},
    {20794, 7},
    {20795, 8},
    {20796, 9},
    {20797, 10},
    {20803, 14},
    {20812, 19},
    {20807, 16},
    {20816, 20},
    {20817, 21},
    {20800, 11},
    {20801, 12},
    {20802, 13},
    {20828, 32},
    {20818, 22},
    {20819, 23},
    {20820, 24},
    {20821, 25},
    {20822, 26},
    {20829, 33},
    {20823, 27},
    {20824, 28},
    {20825, 29},
    {20826, 30},
    {20827, 31},
    {20856, 34},
};

class ARightsAccessPage : public MPropertyPage {
    Q_OBJECT
public:
    ARightsAccessPage();
    bool ExchangeData(bool save) override;
    int32_t m_level = 2;
};

class ARightsFeaturesPage : public MPropertyPage {
    Q_OBJECT
public:
    ARightsFeaturesPage();
    bool OnInitDialog() override;
    bool ExchangeData(bool save) override;
    MCheckListBox* List() const;
    uint8_t m_features[128];
};

class ARightsFieldsPage : public MPropertyPage {
    Q_OBJECT
public:
    ARightsFieldsPage();
    bool OnInitDialog() override;
    MListBox* List() const;
    void UpdateButtons();
    // Gives every selected line's field the right (0, 1 or 2); they stay selected.
    void SetSelectedRights(uint8_t right);
    uint8_t m_fields[128];

private:
    QString LineText(int row) const;
};

class ARightsSheet : public MPropertySheet {
    Q_OBJECT
public:
    // Null arrays leave the pages' defaults (every feature on, every field modifiable).
    ARightsSheet(QWidget* parent, const QString& name, int32_t level, const uint8_t* features,
                 const uint8_t* fieldRights);
    int32_t GetLevel() const;
    void GetFeatures(uint8_t* features) const;
    void GetFieldRights(uint8_t* fieldRights) const;
    ARightsAccessPage* AccessPage() const { return m_access; }
    ARightsFeaturesPage* FeaturesPage() const { return m_features; }
    ARightsFieldsPage* FieldsPage() const { return m_fields; }

private:
    ARightsAccessPage* m_access;
    ARightsFeaturesPage* m_features;
    ARightsFieldsPage* m_fields;
};
