// Excel workbooks (BIFF inside an OLE2 compound file), read with libfreexl in a program of its
// own: the first worksheet, every cell as text. freexl hands texts over as UTF-8 whatever code
// page the workbook names, and dates as "YYYY-MM-DD".
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/ReaderChild.h"

namespace cellfile {
namespace {

constexpr char kOle2Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

uint16_t XlsLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t XlsLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// libfreexl finds the workbook stream by walking the entries of the compound file's first
// directory sector, and hands each entry's name to iconv with the length the entry declares,
// unchecked. An entry holds at most 64 bytes of name, so a larger length makes the library read
// past the entry and past its sector buffer on the stack. The library also reads a file without
// the compound file's signature as a bare BIFF2-4 stream, whose text records it copies by their
// declared lengths without checking them against the record; such files are read by our own
// reader instead (read_biff.cpp), so they never reach it.
//
// True when `path` is a compound file whose first directory sector, found as the library finds
// it, can be read whole and names no entry longer than an entry holds. This looks at the same
// bytes the library will look at: a file it would refuse for a short read is refused here too.
bool XlsDirectoryIsSafe(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    unsigned char header[512];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
    if (std::string_view(reinterpret_cast<const char*>(header), 8) != std::string_view(kOle2Signature, 8)) {
        return false;
    }
    const uint16_t sectorShift = XlsLe16(header + 30);
    if (sectorShift != 9 && sectorShift != 12) return false;  // the library refuses these itself
    const uint32_t sectorSize = 1u << sectorShift;
    // The library seeks to (sector + 1) * size in unsigned 32-bit arithmetic; so does this, so
    // that a wrapped position names the same bytes.
    const uint32_t where = (XlsLe32(header + 48) + 1u) * sectorSize;
    if (std::fseek(file.get(), static_cast<long>(where), SEEK_SET) != 0) return false;
    unsigned char sector[4096];
    if (std::fread(sector, 1, sectorSize, file.get()) != sectorSize) return false;
    constexpr uint32_t kEntrySize = 128;
    constexpr uint16_t kNameBytes = 64;
    for (uint32_t entry = 0; entry < sectorSize / kEntrySize; ++entry) {
        if (XlsLe16(sector + entry * kEntrySize + kNameBytes) > kNameBytes) return false;
    }
    return true;
}

// libfreexl also copies the texts of a workbook's records (labels, number formats, sheet names)
// by the lengths the records declare, without checking them against the record, so a crafted
// workbook can make it read past its own buffers wherever the stream holds such a record. It
// parses the whole stream at open, so the library runs in the reader program
// (cellread/XlsSheet.cpp), started afresh for each workbook (ReaderChild.h). A reader that
// dies, sends anything else, or says nothing for longer than its wait ends the workbook where
// its cells ended: the library itself gives a sheet cell by cell and may fail at any of them.
// ORLOTVN_XLS_WAIT_SECONDS changes the wait.
class AXlsReader : public AChildSheetReader {
public:
    AXlsReader() : AChildSheetReader(sheetframes::kModeXls, "ORLOTVN_XLS_WAIT_SECONDS", true) {}
    bool Open(const std::string& path) override { return XlsDirectoryIsSafe(path) && AChildSheetReader::Open(path); }
};

}  // namespace

AProbe ProbeXls(std::string_view head, std::string_view) {
    // Only compound files: a bare BIFF stream named .xls is read_biff.cpp's (see above).
    return head.starts_with(std::string_view(kOle2Signature, 8)) ? AProbe::kMaybe : AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeXlsReader() { return std::make_unique<AXlsReader>(); }

}  // namespace cellfile
