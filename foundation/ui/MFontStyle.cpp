#include "foundation/ui/MFontStyle.h"

#include <QFontDatabase>
#include <QStringList>
#include <climits>
#include <cstdlib>

namespace {

int StretchOfFontStyle(const QFont& font) { return font.stretch() > 0 ? font.stretch() : 100; }

// Whether a style's name says it is narrower or wider than the face's normal width: the font
// database does not always tell the width of a style of a face that comes in several widths.
bool IsWidthStyleName(const QString& style) {
    static const char* const kWords[] = {"Condensed", "Narrow", "Compressed", "Expanded", "Extended", "Wide"};
    for (const char* word : kWords)
        if (style.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

QFont FontWithStyleName(QFont font, const QString& stored) {
    const QString family = font.family();
    const QStringList styles = QFontDatabase::styles(family);
    if (!stored.isEmpty() && styles.contains(stored)) {
        font.setStyleName(stored);
        return font;
    }
    const bool slanted = font.style() != QFont::StyleNormal;
    QString best;
    int bestScore = INT_MAX;
    for (const QString& style : styles) {
        const QFont candidate = QFontDatabase::font(family, style, 12);
        // Slant first (an oblique face is never taken for a regular one), then weight, then width.
        const int score = ((candidate.style() != QFont::StyleNormal) != slanted ? 100000 : 0) +
                          std::abs(static_cast<int>(candidate.weight()) - static_cast<int>(font.weight())) * 10 +
                          std::abs(StretchOfFontStyle(candidate) - StretchOfFontStyle(font)) +
                          (IsWidthStyleName(style) && StretchOfFontStyle(font) == 100 ? 50 : 0);
        if (score < bestScore) {
            bestScore = score;
            best = style;
        }
    }
    if (!best.isEmpty()) font.setStyleName(best);
    return font;
}
