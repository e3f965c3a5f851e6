/*
 * Keeps the rows of a list in one block, values first and kinds behind them, with a separate
 * bitmap of 64 rows a word for the selection. Assign and Append obtain room through Reserve, which
 * moves the rows to a larger block; Release gives a block back in the way it was obtained. The
 * changing methods keep three things in step: the bitmap has just enough words for the rows, its
 * bits past the last row are clear, and the running count equals the set bits. The searches rely
 * on all three and skip whole words at a time.
 */
#include "phonebook/AListRowTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Blocks from this size on are mapped from the system directly: such pages are zero until
// written and are not committed before, whatever the allocator did with earlier blocks.
constexpr size_t kRowTableMapBytes = 256 * 1024;
// Nine bytes a row, so tables from 29128 rows on (262152 bytes) reach the mapping size and 29127
// rows (262143 bytes) stay below it.
constexpr size_t kRowTableRowBytes = sizeof(double) + sizeof(uint8_t);

}  // namespace

AListRowTable::~AListRowTable() { Release(); }

// Frees only the block of values and kinds. The row count and the selection stay as they are,
// which lets Reserve swap blocks under a filled table; Clear resets those too.
void AListRowTable::Release() {
    if (m_block) {
        if (m_mapped) {
            munmap(m_block, m_blockBytes);
        } else {
            std::free(m_block);
        }
    }
    m_block = nullptr;
    m_values = nullptr;
    m_kinds = nullptr;
    m_blockBytes = 0;
    m_mapped = false;
    m_capacity = 0;
}

void AListRowTable::Clear() {
    Release();
    m_size = 0;
    m_selected.clear();
    m_selected.shrink_to_fit();
    m_selectedCount = 0;
}

bool AListRowTable::Reserve(size_t capacity) {
    if (capacity <= m_capacity) return true;
    // Keeps the multiplication below from wrapping round to a small block.
    if (capacity > SIZE_MAX / kRowTableRowBytes) return false;
    const size_t bytes = capacity * kRowTableRowBytes;
    void* block = nullptr;
    bool mapped = false;
    if (bytes >= kRowTableMapBytes) {
        block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return false;
        mapped = true;
    } else {
        block = std::calloc(bytes, 1);
        if (!block) return false;
    }
    auto* values = static_cast<double*>(block);
    // The kinds start after `capacity` values, not after the rows in use, so a new capacity moves
    // them. Doubles come first because they need the stricter alignment.
    auto* kinds = reinterpret_cast<uint8_t*>(values + capacity);
    // The old block is still held here: every failure has returned before this point, leaving the
    // table untouched.
    if (m_size > 0) {
        std::memcpy(values, m_values, m_size * sizeof(double));
        std::memcpy(kinds, m_kinds, m_size);
    }
    const size_t size = m_size;
    Release();
    m_block = block;
    m_blockBytes = bytes;
    m_mapped = mapped;
    m_values = values;
    m_kinds = kinds;
    m_capacity = capacity;
    m_size = size;
    return true;
}

bool AListRowTable::Assign(size_t count) {
    Clear();
    if (count == 0) return true;
    try {
        // Rounded up to whole words: 130 rows take (130 + 63) / 64 = 3.
        m_selected.assign((count + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!Reserve(count)) {
        Clear();
        return false;
    }
    m_size = count;
    return true;
}

bool AListRowTable::Append(double value, uint8_t kind) {
    // Doubling keeps repeated appends cheap: an empty table grows to 64, 128, 256 rows, one
    // assigned 100 rows to 200.
    if (m_size == m_capacity && !Reserve(std::max<size_t>(64, m_capacity * 2))) return false;
    // Rows 0, 64, 128 and so on open a new bitmap word. It is added before the row is counted, so
    // a failure leaves at most spare capacity behind.
    if (m_size % 64 == 0) {
        try {
            m_selected.push_back(0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    m_values[m_size] = value;
    m_kinds[m_size] = kind;
    ++m_size;
    return true;
}

void AListRowTable::Erase(size_t row) {
    if (row >= m_size) return;
    // Counted off while the row's bit is still in place; the shifting below overwrites it.
    if (Selected(row)) --m_selectedCount;
    const size_t after = m_size - row - 1;
    std::memmove(m_values + row, m_values + row + 1, after * sizeof(double));
    std::memmove(m_kinds + row, m_kinds + row + 1, after);
    --m_size;
    // What lies past the last row stays zero, as a fresh block is.
    m_values[m_size] = 0.0;
    m_kinds[m_size] = 0;
    // The selection bits above `row` move down by one, word by word.
    const size_t word = row / 64;
    const unsigned bit = row % 64;
    uint64_t& first = m_selected[word];
    const uint64_t below = bit == 0 ? 0 : first & ((uint64_t{1} << bit) - 1);
    // Bit 63 has nothing above it in its word, and a shift by 64 would be undefined. For bit 5,
    // `below` keeps bits 0 to 4 and bits 6 to 63 land on 5 to 62.
    const uint64_t above = bit == 63 ? 0 : (first >> (bit + 1)) << bit;
    first = below | above;
    for (size_t w = word + 1; w < m_selected.size(); ++w) {
        // The lowest bit crosses into the previous word, whose bit 63 the shift has just emptied:
        // row 64 becomes row 63.
        m_selected[w - 1] |= (m_selected[w] & 1u) << 63;
        m_selected[w] >>= 1;
    }
    if (m_selected.size() > (m_size + 63) / 64) m_selected.pop_back();
}

// `out` trails `in` and marks where the next kept row goes. Removing {2, 4} from six rows moves
// row 3 to 2 and row 5 to 3, leaving out = 4 as the new size.
void AListRowTable::EraseRows(const std::vector<size_t>& rows) {
    if (rows.empty()) return;
    size_t out = rows.front();
    size_t next = 0;  // the next of `rows` to meet
    for (size_t in = rows.front(); in < m_size; ++in) {
        // Read before any write; since `out` never passes `in`, no bit is overwritten before it
        // has been read.
        const bool selected = Selected(in);
        if (next < rows.size() && rows[next] == in) {
            ++next;
            if (selected) --m_selectedCount;
            continue;
        }
        m_values[out] = m_values[in];
        m_kinds[out] = m_kinds[in];
        uint64_t& word = m_selected[out / 64];
        const uint64_t mask = uint64_t{1} << (out % 64);
        word = selected ? word | mask : word & ~mask;
        ++out;
    }
    // What lies past the last row stays zero, as a fresh block is, and so do its selection bits.
    std::memset(m_values + out, 0, (m_size - out) * sizeof(double));
    std::memset(m_kinds + out, 0, m_size - out);
    m_size = out;
    m_selected.resize((m_size + 63) / 64);
    // The last word kept may still hold bits of rows that moved up or went, and the searches would
    // find them.
    if (m_size % 64 != 0) m_selected.back() &= (uint64_t{1} << (m_size % 64)) - 1;
}

void AListRowTable::Select(size_t row, bool on) {
    uint64_t& word = m_selected[row / 64];
    const uint64_t mask = uint64_t{1} << (row % 64);
    const bool was = (word & mask) != 0;
    // An unchanged row must not touch the count, or selecting it twice would count it twice.
    if (was == on) return;
    if (on) {
        word |= mask;
        ++m_selectedCount;
    } else {
        word &= ~mask;
        --m_selectedCount;
    }
}

void AListRowTable::SelectAll(bool on) {
    if (!on) {
        if (m_selectedCount > 0) std::fill(m_selected.begin(), m_selected.end(), 0);
        m_selectedCount = 0;
        return;
    }
    if (m_size == 0) return;
    std::fill(m_selected.begin(), m_selected.end(), ~uint64_t{0});
    // With 70 rows the last word keeps only its low 6 bits, so no bit stands for a row that does
    // not exist.
    if (m_size % 64 != 0) m_selected.back() = (uint64_t{1} << (m_size % 64)) - 1;
    m_selectedCount = m_size;
}

size_t AListRowTable::NthSelected(size_t n) const {
    if (n >= m_selectedCount) return m_size;
    for (size_t w = 0; w < m_selected.size(); ++w) {
        uint64_t bits = m_selected[w];
        const auto here = static_cast<size_t>(std::popcount(bits));
        if (n >= here) {
            n -= here;
            continue;
        }
        // For bits 10110 and n = 1 the lowest set bit goes, leaving 10100, and the answer is bit
        // 2.
        for (; n > 0; --n) bits &= bits - 1;  // drop the lowest set bits before the n-th
        return w * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
    return m_size;
}

size_t AListRowTable::NextSelected(size_t from) const {
    if (from >= m_size) return m_size;
    size_t w = from / 64;
    // Masks out the rows before `from` in its own word: from = 70 clears bits 0 to 5 of word 1.
    uint64_t bits = m_selected[w] & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++w >= m_selected.size()) return m_size;
        bits = m_selected[w];
    }
    return std::min(m_size, w * 64 + static_cast<size_t>(std::countr_zero(bits)));
}

size_t AListRowTable::MemoryBytes() const { return m_blockBytes + m_selected.capacity() * sizeof(uint64_t); }
