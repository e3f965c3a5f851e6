// Excel 2.x, 3.x and 4.x worksheets: a bare stream of BIFF records (no compound file around
// it), each a 16-bit type, a 16-bit length and that many bytes. The first record is the
// beginning-of-file record of the version (0x0009, 0x0209, 0x0409); the cells of the first
// worksheet follow until its end-of-file record. Text cells, numbers (whole, floating and the
// compressed RK form), booleans and errors, and the last values of formulas (a text result
// comes in the STRING record after the formula) become text cells.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "exchange/cellfile/CellFormat.h"
#include "platform/WholeFile.h"

namespace cellfile {
namespace {

enum : uint16_t {
    kBof2 = 0x0009,
    kBof3 = 0x0209,
    kBof4 = 0x0409,
    kEof = 0x000A,
    kInteger2 = 0x0002,
    kNumber2 = 0x0003,
    kLabel2 = 0x0004,
    kBoolErr2 = 0x0005,
    kFormula2 = 0x0006,
    kString2 = 0x0007,
    kNumber3 = 0x0203,
    kLabel3 = 0x0204,
    kBoolErr3 = 0x0205,
    kFormula3 = 0x0206,
    kString3 = 0x0207,
    kRk = 0x027E,
    kFormula4 = 0x0406,
};

uint16_t U16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

uint32_t U32(std::string_view d, size_t at) {
    return static_cast<uint32_t>(U16(d, at)) | static_cast<uint32_t>(U16(d, at + 2)) << 16;
}

double F64(std::string_view d, size_t at) {
    uint64_t bits = static_cast<uint64_t>(U32(d, at)) | static_cast<uint64_t>(U32(d, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string NumberText(double v) {
    if (!std::isfinite(v)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The compressed number form: bit 0 divides by 100, bit 1 marks a 30-bit whole number,
// otherwise the upper 30 bits are the high bits of a double.
double RkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

const char* ErrorText(unsigned code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR";
    }
}

class ABiffReader : public AGridReader {
public:
    bool Open(const std::string& path) override {
        std::string bytes;
        if (ReadWholeFile(path, bytes) != MReadResult::kRead) return false;
        const std::string_view file(bytes);
        size_t pos = 0;
        bool first = true;
        bool biff2 = false;
        // The cell whose formula's text result the next STRING record carries.
        bool stringPending = false;
        int32_t pendingRow = 0, pendingColumn = 0;
        while (pos + 4 <= file.size()) {
            const uint16_t type = U16(file, pos);
            const uint16_t length = U16(file, pos + 2);
            if (length > file.size() - pos - 4) return !first && m_grid.RowCount() > 0;  // cut short
            const std::string_view d = file.substr(pos + 4, length);
            pos += 4 + length;
            if (first) {
                if ((type != kBof2 && type != kBof3 && type != kBof4) || length < 4) return false;
                // Only a worksheet (type 0x0010) is read; a chart or macro sheet is not.
                if (U16(d, 2) != 0x0010) return false;
                biff2 = type == kBof2;
                first = false;
                continue;
            }
            if (type == kEof) break;
            const size_t cellHeader = biff2 ? 7 : 6;  // row, column and the cell's attributes
            if (d.size() < 4) continue;
            const int32_t row = U16(d, 0);
            const int32_t column = U16(d, 2);
            if (type == kString2 || type == kString3) {
                if (!stringPending) continue;
                stringPending = false;
                size_t count = type == kString2 ? (d.size() >= 1 ? static_cast<unsigned char>(d[0]) : 0)
                                                : (d.size() >= 2 ? U16(d, 0) : 0);
                size_t start = type == kString2 ? 1 : 2;
                if (start > d.size()) continue;
                if (!Put(pendingRow, pendingColumn, TextCell(d.substr(start, std::min(count, d.size() - start)))))
                    return false;
                continue;
            }
            switch (type) {
            case kLabel2:
            case kLabel3: {
                const size_t lengthBytes = type == kLabel2 ? 1 : 2;
                if (d.size() < cellHeader + lengthBytes) break;
                size_t count = lengthBytes == 1 ? static_cast<unsigned char>(d[cellHeader]) : U16(d, cellHeader);
                size_t start = cellHeader + lengthBytes;
                if (!Put(row, column, TextCell(d.substr(start, std::min(count, d.size() - start))))) return false;
                break;
            }
            case kInteger2:
                if (d.size() >= 9 && !Put(row, column, std::to_string(U16(d, 7)))) return false;
                break;
            case kNumber2:
            case kNumber3:
                if (d.size() >= cellHeader + 8 && !Put(row, column, NumberText(F64(d, cellHeader)))) return false;
                break;
            case kRk:
                if (d.size() >= 10 && !Put(row, column, NumberText(RkValue(U32(d, 6))))) return false;
                break;
            case kBoolErr2:
            case kBoolErr3: {
                if (d.size() < cellHeader + 2) break;
                unsigned value = static_cast<unsigned char>(d[cellHeader]);
                bool error = d[cellHeader + 1] != 0;
                std::string text = error ? ErrorText(value) : (value ? "TRUE" : "FALSE");
                if (!Put(row, column, text)) return false;
                break;
            }
            case kFormula2:
            case kFormula3:
            case kFormula4: {
                if (d.size() < cellHeader + 8) break;
                const std::string_view result = d.substr(cellHeader, 8);
                // A result whose last two bytes are all ones is not a number: its first byte
                // says what it is (0 text, 1 boolean, 2 error, 3 empty).
                if (U16(result, 6) == 0xFFFF) {
                    unsigned kind = static_cast<unsigned char>(result[0]);
                    unsigned value = static_cast<unsigned char>(result[2]);
                    if (kind == 0) {
                        stringPending = true;
                        pendingRow = row;
                        pendingColumn = column;
                    } else if (kind == 1) {
                        if (!Put(row, column, value ? "TRUE" : "FALSE")) return false;
                    } else if (kind == 2) {
                        if (!Put(row, column, ErrorText(value))) return false;
                    }
                    break;
                }
                if (!Put(row, column, NumberText(F64(result, 0)))) return false;
                break;
            }
            default: break;
            }
        }
        return !first;
    }

private:
    bool Put(int32_t row, int32_t column, std::string text) {
        if (text.empty()) return true;
        return m_grid.Set(row, column, std::move(text));
    }
};

}  // namespace

AProbe ProbeBiff(std::string_view head, std::string_view) {
    if (head.size() < 8) return AProbe::kNo;
    const uint16_t type = U16(head, 0);
    const uint16_t length = U16(head, 2);
    if ((type == kBof2 || type == kBof3 || type == kBof4) && length >= 4 && length <= 16) return AProbe::kYes;
    return AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeBiffReader() { return std::make_unique<ABiffReader>(); }

}  // namespace cellfile
