#pragma once
// The row table behind a list: per row a value (record id or caption index) and a kind in two
// parallel arrays, and a bitmap of the selected rows with a running count of them.
// A zero value of kind zero is an unresolved position, and the arrays of a large table are
// taken as fresh zeroed pages from the system: giving a list a million positions writes
// nothing, and only the pages of rows that are resolved ever take memory. The selected count
// is kept as rows are selected, cleared and removed, so asking for it costs nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

class AListRowTable {
public:
    AListRowTable() = default;
    ~AListRowTable();
    AListRowTable(const AListRowTable&) = delete;
    AListRowTable& operator=(const AListRowTable&) = delete;

    size_t Size() const { return m_size; }
    // Empties the table and returns its memory.
    void Clear();
    // `count` rows of kind 0 and value 0, none selected. False (and an empty table) when the
    // memory cannot be had.
    bool Assign(size_t count);
    // One more row, not selected. False (the table as it was) when the memory cannot be had.
    bool Append(double value, uint8_t kind);
    // Removes one row; the rows after it move up, with their selection.
    void Erase(size_t row);
    // Removes the rows `rows` (ascending, each once, all inside the table) in one pass over
    // the rows after the first of them; the others move up, with their selection.
    void EraseRows(const std::vector<size_t>& rows);

    double Value(size_t row) const { return m_values[row]; }
    uint8_t Kind(size_t row) const { return m_kinds[row]; }
    void Set(size_t row, double value, uint8_t kind) {
        m_values[row] = value;
        m_kinds[row] = kind;
    }

    bool Selected(size_t row) const { return (m_selected[row / 64] >> (row % 64)) & 1u; }
    void Select(size_t row, bool on);
    void SelectAll(bool on);
    size_t SelectedCount() const { return m_selectedCount; }
    // The index of the n-th (0-based) selected row, or Size() when fewer are selected.
    size_t NthSelected(size_t n) const;
    // The first selected row at or after `from`, or Size() when none is.
    size_t NextSelected(size_t from) const;

    // Bytes reserved for the rows and the selection.
    size_t MemoryBytes() const;

private:
    bool Reserve(size_t capacity);
    void Release();

    double* m_values = nullptr;
    uint8_t* m_kinds = nullptr;  // inside the same block as the values, after them
    void* m_block = nullptr;
    size_t m_blockBytes = 0;
    bool m_mapped = false;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::vector<uint64_t> m_selected;  // one bit a row, bits past the last row clear
    size_t m_selectedCount = 0;
};
