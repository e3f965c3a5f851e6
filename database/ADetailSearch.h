#pragma once
// A look through the telephone numbers (and extensions), user-field values and categories of
// every contact of a database for a text, a run of rows at a time, each table read in its own
// order for those values only. It tells which contacts may hold the text there: those with a
// row that holds it, in letters of either case, in its stored value (for a category, in the
// category's name). Whatever a record search's options, a contact whose numbers, user fields
// or categories it finds the text in is among them; the record search decides.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/IdapiTypes.h"

class ADBTable;

class ADetailSearch {
public:
    ~ADetailSearch();
    ADetailSearch(const ADetailSearch&) = delete;
    ADetailSearch& operator=(const ADetailSearch&) = delete;

    // Reads up to `rows` more rows; true while rows are left to read. False once every table
    // was read through, or when a read failed (Failed()).
    bool Step(uint32_t rows);
    bool Done() const { return m_next >= m_tables.size(); }
    bool Failed() const { return m_failed; }
    // Once done: whether contact `id` has a number, extension, user-field value or category
    // that holds the text.
    bool MayHold(double id) const;

private:
    friend class ADatabase;
    struct Table {
        std::unique_ptr<ADBTable> cursor;
        uint16_t fields[3] = {};
        uint16_t fieldCount = 0;
        bool numbers = false;  // the values are category numbers, not texts
        bool started = false;
    };
    ADetailSearch(std::string text, std::vector<int16_t> categories);
    static void Visit(void* context, uint32_t row, const DbiScanValue* values);

    std::string m_text;
    std::vector<int16_t> m_categories;  // the numbers of the categories whose name holds it
    std::vector<Table> m_tables;
    size_t m_next = 0;  // the table being read
    bool m_failed = false;
    std::vector<double> m_ids;  // sorted once done
    // The detail tables' change stamps as they were before the first row was read.
    std::vector<uint64_t> m_stamps;
    bool m_stampsKnown = false;
};
