// Label sheet files (ORLOTVN.LBL may be edited by hand or come from another machine): the sheet
// list, every sheet as the label run reads it, the placing of labels over two pages of it and
// the wrapping of a label text taken from the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzPrintSurface.h"
#include "fuzz/FuzzTempFile.h"
#include "foundation/MIniFile.h"
#include "printing/ALabelSheet.h"
#include "printing/APrintSurface.h"
#include "printing/DrawWrappedText.h"

namespace {
using fuzzsupport::CountingSurface;
// A run that still asks for pages after this many is cut off.
constexpr int kMaxPages = 1000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::PrivateFile("lbl", "fuzz.lbl");
    if (!fuzzsupport::WriteInput(path, data, size)) return 0;
    MIniFile file(path);
    const std::string text(reinterpret_cast<const char*>(data), size);
    int sheets = 0;
    for (const std::string& name : ReadLabelSheetNames(file)) {
        if (++sheets > 4) break;
        (void)CheckLabelSheetName(name);
        int bad = 0;
        (void)CheckLabelSheetValues(ReadLabelSheetValues(file, name.c_str()), &bad);
        ALabelGeometry g = ALabelGeometry::Read(file, name.c_str());
        if (g.rows < 1 || g.columns < 1) __builtin_trap();
        // Sheets far larger than a page are placed without trouble; a few labels are enough.
        ALabelSheet sheet;
        g.rows = g.rows > 4 ? 4 : g.rows;
        g.columns = g.columns > 4 ? 4 : g.columns;
        sheet.SetGeometry(g);
        CountingSurface surface(kMaxPages);
        for (long n = 1; n <= 2L * g.rows * g.columns; ++n)
            if (!sheet.PrintLabel(surface, nullptr, 0, text.substr(0, 300), n)) break;
        if (sheet.Left() > sheet.Right() && g.width >= 0) __builtin_trap();
    }
    CountingSurface surface(kMaxPages);
    DrawWrappedText(surface, text, 0, 0, static_cast<int>(size % 200), -100, kLabelTextFormat | (size % 3));
    if (surface.drawn > size * 8 + 8) __builtin_trap();
    return 0;
}
