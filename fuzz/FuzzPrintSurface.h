#pragma once
// A print surface for fuzz targets: it counts what would be drawn, measures seven units per
// byte, and refuses pages beyond `maxPages` so a run over hostile settings stays bounded. A font
// above 200 points gets lines 600 units high, so layouts that leave no room are reached too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "printing/APrintSurface.h"

namespace fuzzsupport {

class CountingSurface : public APrintSurface {
public:
    explicit CountingSurface(int maxPages) : m_maxPages(maxPages) {}
    bool StartDoc(std::string_view) override { return true; }
    bool StartPage() override { return ++pages < m_maxPages; }
    bool EndPage() override { return true; }
    bool EndDoc() override { return true; }
    void AbortDoc() override {}
    bool SetCopyCount(int) override { return false; }
    std::string DeviceName() const override { return "fuzz"; }
    int PageWidth() const override { return 850; }
    int PageHeight() const override { return 1100; }
    void SelectFont(const APrintFont* font) override { big = font && font->pointSize > 200; }
    void SetTextColor(uint32_t) override {}
    void DrawRectangle(int, int, int, int) override {}
    void DrawTextLine(int, int, std::string_view text) override { drawn += text.size(); }
    int TextWidth(std::string_view text) override { return static_cast<int>(text.size()) * 7; }
    int LineHeight() override { return big ? 600 : 17; }
    int pages = 0;
    size_t drawn = 0;
    bool big = false;

private:
    int m_maxPages;
};

}  // namespace fuzzsupport
