#pragma once
// The code pages a dBase table names by its language driver byte (offset 29 of its header):
// the Windows and DOS code pages that dBase, FoxPro and the programs after them write. Shared
// by the library's dBase reader and the import, which tells the user when a table names a
// byte it does not know (its texts are then read as Windows-1252).
#include <cstdint>

namespace cellfile {

// The iconv name of a language driver's code page; null for 0 (none given) and for a byte
// not known here.
inline const char* DbfDriverCodePage(uint8_t driver) {
    switch (driver) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18: case 0x19:
    case 0x1B: return "CP437";
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A: case 0x1D:
    case 0x25: case 0x37: return "CP850";
    case 0x03: case 0x57: case 0x58: case 0x59: return "CP1252";
    case 0x04: return "MACINTOSH";
    case 0x08: case 0x17: case 0x66: return "CP865";
    case 0x13: case 0x7B: return "CP932";
    case 0x1C: case 0x6C: return "CP863";
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return "CP852";
    case 0x24: return "CP860";
    case 0x26: case 0x65: return "CP866";
    case 0x4D: case 0x7A: return "CP936";
    case 0x4E: case 0x79: return "CP949";
    case 0x4F: case 0x78: return "CP950";
    case 0x50: case 0x7C: return "CP874";
    case 0x67: return "CP861";
    case 0x6A: case 0x86: return "CP737";
    case 0x6B: case 0x88: return "CP857";
    case 0x7D: return "CP1255";
    case 0x7E: return "CP1256";
    case 0x96: return "MAC-CYRILLIC";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    case 0xCC: return "CP1257";
    default: return nullptr;
    }
}

}  // namespace cellfile
