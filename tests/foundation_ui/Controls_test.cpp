#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/MEditText.h"
#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MDialog.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MEditDesc.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MStatic.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/ScriptedServices.h"
#include "tests/support/LayoutWatch.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

MDialogItemTemplate Item(const char* cls, const char* text, std::uint32_t style = WS_CHILD | WS_VISIBLE | WS_BORDER) {
    MDialogItemTemplate i;
    i.id = 500;
    i.className = cls;
    i.text = text;
    i.style = style;
    i.cx = 100;
    i.cy = 12;
    return i;
}

// Counts the presses and double clicks that reach a window.
class ClickCounter : public QWidget {
public:
    int presses = 0, doubles = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubles; }
};

// Counts the changes of a widget's palette.
class PaletteChanges : public QObject {
public:
    explicit PaletteChanges(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) ++count;
        return false;
    }
};

}  // namespace

TEST(MEditInt, CreationTextSetsRangeTextAndLimit) {
    QWidget parent;
    struct Case {
        const char* text;
        int min, max;
        const char* shown;
        int limit;
    } cases[] = {
        {"1:12|5", 1, 12, "5", 2},
        {"1:12", 1, 12, "", 2},
        {"12", INT_MIN, INT_MAX, "", 11},
    };
    for (const auto& c : cases) {
        MEditInt edit(Item("edit", c.text), &parent);
        EXPECT_EQ(edit.Minimum(), c.min) << c.text;
        EXPECT_EQ(edit.Maximum(), c.max) << c.text;
        EXPECT_EQ(edit.text(), c.shown) << c.text;
        EXPECT_EQ(edit.maxLength(), c.limit) << c.text;
    }
}

TEST(MEditInt, RefusedKeysAndOutOfRangeTextsBeepAndLeaveTheTextAsItWas) {
    MScriptedBeep beeps;
    QWidget parent;
    MEditInt edit(Item("edit", "1:12|5"), &parent);
    parent.show();
    edit.setFocus();
    edit.end(false);
    uitest::Type(&edit, "3");  // 53 is out of range
    EXPECT_EQ(edit.text(), "5");
    EXPECT_EQ(edit.cursorPosition(), 1);
    EXPECT_EQ(beeps.Beeps().size(), 1u);
    uitest::Type(&edit, "a-");
    EXPECT_EQ(edit.text(), "5");
    EXPECT_EQ(beeps.Beeps().size(), 3u);
    uitest::Key(&edit, Qt::Key_Backspace);
    uitest::Type(&edit, "12");
    EXPECT_EQ(edit.text(), "12");
    EXPECT_EQ(beeps.Beeps().size(), 3u);

    // A sign only when allowed; a lone '-' may stand while typing.
    MEditInt signedEdit(Item("edit", "-50:50|"), &parent);
    uitest::Type(&signedEdit, "-");
    EXPECT_EQ(signedEdit.text(), "");
    signedEdit.SetSignAllowed(true);
    uitest::Type(&signedEdit, "-");
    EXPECT_EQ(signedEdit.text(), "-");
    uitest::Type(&signedEdit, "7");
    EXPECT_EQ(signedEdit.text(), "-7");

    // A read-only edit takes no key at all.
    MEditInt readOnly(Item("edit", "", WS_CHILD | WS_VISIBLE | ES_READONLY), &parent);
    size_t before = beeps.Beeps().size();
    uitest::Type(&readOnly, "1");
    EXPECT_EQ(readOnly.text(), "");
    EXPECT_EQ(beeps.Beeps().size(), before + 1);
}

TEST(MEditInt, PastedTextIsCheckedWhole) {
    MScriptedBeep beeps;
    QWidget parent;
    MEditInt edit(&parent);
    edit.SetRange(0, 999999);
    edit.setMaxLength(20);  // a longer text than the range: the whole value still counts
    parent.show();
    QApplication::clipboard()->setText("1000000");
    uitest::Key(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(beeps.Beeps().size(), 1u);
    QApplication::clipboard()->setText("12ab");
    uitest::Key(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "");
    QApplication::clipboard()->setText("4711");
    uitest::Key(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "4711");
}

TEST(MEditInt, BothSeparatorsAreTakenAndTheValueEndsAtTheFirst) {
    QWidget parent;
    MEditInt edit(&parent);
    edit.SetRange(0, 1);
    edit.setMaxLength(5);
    edit.SetSeparators(",", ".");
    parent.show();
    uitest::Type(&edit, "1,5");
    EXPECT_EQ(edit.text(), "1,5");
    edit.clear();
    uitest::Type(&edit, "1.5");
    EXPECT_EQ(edit.text(), "1.5");
}

TEST(MEditMLE, EnterStartsALineAndTheLineLimitBeeps) {
    MScriptedBeep beeps;
    QWidget parent;
    MEditMLE edit(Item("edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE), &parent);
    edit.SetMaxLineLength(10);
    parent.show();
    uitest::Type(&edit, "abcdefghijk");
    EXPECT_EQ(edit.toPlainText(), "abcdefghij");
    EXPECT_EQ(beeps.Beeps().size(), 1u);
    uitest::Key(&edit, Qt::Key_Return);
    uitest::Type(&edit, "x");
    EXPECT_EQ(edit.toPlainText(), "abcdefghij\nx");
    std::vector<std::string> lines;
    edit.GetLines(lines, false);
    EXPECT_EQ(lines, (std::vector<std::string>{"abcdefghij", "x"}));
    edit.SetLines(std::vector<std::string>{"a", "b\xFE" "c"});
    EXPECT_EQ(edit.toPlainText(), "a\nb\tc\n");
    edit.setReadOnly(true);
    uitest::Type(&edit, "z");
    EXPECT_EQ(beeps.Beeps().size(), 2u);
}

// A multi-line edit whose text wraps, its vertical scroll bar shown as needed, at every width
// from a pixel to a few words and back, at heights of one line to several: each layout ends.
// Wide enough, the bar comes when the text needs it and goes when it does not; too narrow for
// the bar and a letter beside it, it stays away; a bar switched off stays off at every width.
TEST(MEditMLE, ItsScrollBarEndsTheLayoutAtAnyWidth) {
    QWidget parent;
    parent.resize(400, 300);
    MEditMLE edit(Item("edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | WS_VSCROLL), &parent);
    edit.setPlainText("120 Harbor Road\nSuite 4\nBack entrance");
    parent.show();
    LayoutWatch watch;
    auto place = [&](int width, int height) {
        const std::string what = std::to_string(width) + " x " + std::to_string(height);
        EXPECT_TRUE(watch.Settles(what, [&] { edit.setGeometry(0, 0, width, height); })) << what;
    };
    for (int height : {16, 30, 45, 80, 140}) {
        for (int width = 1; width <= 120; ++width) place(width, height);
        for (int width = 120; width >= 1; --width) place(width, height);
    }
    QScrollBar* bar = edit.verticalScrollBar();
    const int line = edit.fontMetrics().lineSpacing();
    place(300, line * 2);
    EXPECT_TRUE(bar->isVisible());
    place(300, line * 8);
    EXPECT_FALSE(bar->isVisible());
    place(bar->sizeHint().width() + 2 * edit.frameWidth() + 2, line * 2);
    EXPECT_FALSE(bar->isVisible());
    place(300, line * 2);
    EXPECT_TRUE(bar->isVisible());
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int width : {10, 300}) {
        place(width, line * 2);
        EXPECT_FALSE(bar->isVisible()) << width;
    }
}

TEST(MEdit, CapitalsAndCaretToEnd) {
    QWidget parent;
    MEdit edit(Item("edit", "", WS_CHILD | WS_VISIBLE | ES_UPPERCASE), &parent);
    parent.show();
    uitest::Type(&edit, "smith");
    EXPECT_EQ(edit.text(), "SMITH");
    edit.setCursorPosition(0);
    edit.PostCaretToEnd();
    EXPECT_EQ(edit.cursorPosition(), 0);
    uitest::Pump();
    EXPECT_EQ(edit.cursorPosition(), 5);
}

// An edit of a few characters takes them whole, however many bytes or UTF-16 units each is:
// a character past the limit, typed or pasted anywhere, never stands as half of itself (the
// edit's own limit in UTF-16 units would leave half an emoji, stored as "?"), and a text set
// or pasted longer keeps its first characters. A key typed past the limit is refused (a mark
// typed on the letter in the last place too: the letter stays as typed), and a paste keeps or
// drops whole letters as a reader sees them: never half a flag or a family cut after its joiner.
TEST(MEdit, CharacterLimitKeepsWholeCharacters) {
    QWidget parent;
    MEdit edit(&parent);
    parent.show();
    SetCharacterLimit(&edit, 5);
    EXPECT_EQ(GetCharacterLimit(&edit), 5);
    const struct {
        const char* what;
        QString before;  // the text, caret at its end unless `at` says otherwise
        int at;
        QString typed;   // typed key by key, or pasted when `paste`
        bool paste;
        QString after;
    } cases[] = {
        {"an emoji fills the last place", "abcd", -1, QString::fromUtf8("😀"), false, QString::fromUtf8("abcd😀")},
        {"an emoji past the last place", "abcde", -1, QString::fromUtf8("😀"), false, "abcde"},
        {"typed in the middle when full", QString::fromUtf8("ab😀de"), 2, "x", false, QString::fromUtf8("ab😀de")},
        {"Cyrillic and CJK", "", -1, QString::fromUtf8("Се東京x"), false, QString::fromUtf8("Се東京x")},
        {"a mark typed past the limit", "abcd", -1, QString::fromUtf8("e\u0301"), false, "abcde"},
        {"a letter and its mark fill the last places", "abc", -1, QString::fromUtf8("e\u0301"), false,
         QString::fromUtf8("abce\u0301")},
        {"a mark typed on a letter in the middle when full", "abcde", 2, QString::fromUtf8("\u0301"), false, "abcde"},
        {"a flag's second half typed past the limit", "abcd", -1, QString::fromUtf8("🇫🇷"), false, QString::fromUtf8("abcd🇫")},
        {"pasted letters with marks", "", -1, QString::fromUtf8("e\u0301e\u0301e\u0301"), true,
         QString::fromUtf8("e\u0301e\u0301")},
        {"pasted flags", "abc", -1, QString::fromUtf8("🇫🇷🇩🇪"), true, QString::fromUtf8("abc🇫🇷")},
        {"a pasted family that fits", "", -1, QString::fromUtf8("👨\u200d👩\u200d👧"), true,
         QString::fromUtf8("👨\u200d👩\u200d👧")},
        {"a pasted family past the limit", "a", -1, QString::fromUtf8("👨\u200d👩\u200d👧"), true, "a"},
        {"pasted longer", "a", -1, QString::fromUtf8("😀😀😀😀😀"), true, QString::fromUtf8("a😀😀😀😀")},
        {"pasted in the middle", "ab", 1, QString::fromUtf8("東京大阪"), true, QString::fromUtf8("a東京大b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit.setText(c.before);
        edit.setCursorPosition(c.at < 0 ? static_cast<int>(c.before.size()) : c.at);
        if (c.paste) {
            QApplication::clipboard()->setText(c.typed);
            uitest::Key(&edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            for (char32_t ch : c.typed.toStdU32String()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&ch, 1));
                QApplication::sendEvent(&edit, &key);
            }
        }
        EXPECT_EQ(edit.text().toStdString(), c.after.toStdString());
    }
    // A text set longer keeps its first five characters; a lower limit cuts the text shown.
    edit.setText(QString::fromUtf8("Се😀東京大阪"));
    EXPECT_EQ(edit.text().toStdString(), "Се😀東京");
    SetCharacterLimit(&edit, 3);
    EXPECT_EQ(edit.text().toStdString(), "Се😀");
    SetCharacterLimit(&edit, 0);
    edit.setText(QString::fromUtf8("Се😀東京大阪"));
    EXPECT_EQ(edit.text().toStdString(), "Се😀東京大阪");
}

// A line's limit counts characters (an emoji is one), and a mark typed on the last letter of a
// full line is refused like any key: the letter stays as typed.
TEST(MEditMLE, LineLimitKeepsWholeLetters) {
    MScriptedBeep beeps;
    QWidget parent;
    MEditMLE edit(Item("edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE), &parent);
    edit.SetMaxLineLength(3);
    parent.show();
    auto type = [&](const QString& text) {
        for (char32_t ch : text.toStdU32String()) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&ch, 1));
            QApplication::sendEvent(&edit, &key);
        }
    };
    type(QString::fromUtf8("😀😀😀😀"));
    EXPECT_EQ(edit.toPlainText().toStdString(), "😀😀😀");
    EXPECT_EQ(beeps.Beeps().size(), 1u);
    edit.clear();
    type(QString::fromUtf8("abe\u0301"));
    EXPECT_EQ(edit.toPlainText().toStdString(), "abe");
    EXPECT_EQ(beeps.Beeps().size(), 2u);
    edit.clear();
    type(QString::fromUtf8("ao\u0308"));  // the letter and its mark fill the last places
    EXPECT_EQ(edit.toPlainText().toStdString(), "ao\u0308");
    EXPECT_EQ(beeps.Beeps().size(), 2u);
}

TEST(MStatic, ForwardsOnlyQuickSecondClicks) {
    ClickCounter parent;
    parent.resize(200, 100);
    MStatic label(&parent);
    label.setGeometry(0, 0, 100, 20);
    parent.show();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(parent.presses + parent.doubles, 0);  // not forwarding
    label.SetForwardClicks(true);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(parent.presses + parent.doubles, 0);  // a first click
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(parent.doubles, 1);
}

TEST(MComboBox, FindsAddsAndCollectsTexts) {
    QWidget parent;
    MComboBox combo(Item("combobox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN), &parent);
    EXPECT_TRUE(combo.isEditable());
    combo.SetItems({"Jones  ", "  ", "Smith"});
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "Jones");
    combo.addItem("ABC");
    EXPECT_EQ(combo.FindOrAddString("abc", false), 2);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.FindOrAddString("abc", true), 3);
    EXPECT_EQ(combo.count(), 4);
    combo.setEditText("Smith  ");
    std::vector<std::string> items;
    EXPECT_EQ(combo.GetItems(items), 4);
    EXPECT_EQ(items, (std::vector<std::string>{"Smith", "Jones", "ABC", "abc"}));
}

TEST(MComboBox, ForwardsTypedCharactersToItsParentWhenAsked) {
    struct KeyCatcher : QWidget {
        QString typed;
        void keyPressEvent(QKeyEvent* e) override { typed += e->text(); }
    } parent;
    MComboBox combo(Item("combobox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST), &parent);
    combo.addItems({"apple", "banana"});
    parent.show();
    combo.SetKeyForwarding(true);
    uitest::Type(&combo, "b");
    EXPECT_EQ(parent.typed, "b");
    EXPECT_EQ(combo.currentIndex(), 0);
    combo.SetKeyForwarding(false);
    uitest::Type(&combo, "b");
    EXPECT_EQ(parent.typed, "b");
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST(MListBox, TextsInAndOutAndTheItemUnderTheCaret) {
    QWidget parent;
    MListBox list(Item("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_MULTIPLESEL), &parent);
    EXPECT_EQ(list.GetItemUnderCursor(true), -1);
    EXPECT_EQ(list.AddItemTexts({"Smith", "smith", "Jones", "Miller"}), 4);
    EXPECT_EQ(list.SelectItemsByText({"Smith", "Nobody", "Jones"}), 2);
    std::vector<std::string> chosen;
    EXPECT_EQ(list.GetItemTexts(chosen, true), 2);
    EXPECT_EQ(chosen, (std::vector<std::string>{"Smith", "Jones"}));
    EXPECT_EQ(list.DeleteItemByText("Nobody"), -1);
    EXPECT_EQ(list.DeleteItemByText("smith"), 3);
    EXPECT_EQ(list.item(0)->text(), "Smith");
    list.setCurrentRow(2, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(list.GetItemUnderCursor(true), 2);
    EXPECT_EQ(list.AddStringFromId(0), -1);
}

// Draws each item in the colour kept in its item data, with a picture of its strip.
class ColouredList : public MListBox {
public:
    using MListBox::MListBox;
    QPixmap strip;
    bool secondBeginRefused = false;
    void DrawItem(const MDrawItem& item) override {
        if (!BeginDrawItem(item)) return;
        secondBeginRefused = !BeginDrawItem(item);
        SetItemBackColor(QColor::fromRgb(static_cast<QRgb>(GetItemData(item.itemId))));
        DrawItemBackground();
        QSize image = DrawItemBitmap(strip, 4, item.itemId);
        QRect textArea(image.width() + 4, 0, 100, item.rect.height());
        DrawItemText(this->item(item.itemId)->text(), &textArea);
        EndDrawItem();
    }
};

TEST(MListBox, OwnerDrawnItemsTakeTheirDataColourPictureAndHeight) {
    QWidget parent;
    parent.resize(220, 200);
    ColouredList list(&parent);
    list.setGeometry(0, 0, 220, 200);
    list.addItems({"Red", "Green", "Past the strip"});
    EXPECT_EQ(list.SetItemData(0, 0xFFCC0000), 0);
    EXPECT_EQ(list.SetItemData(1, 0xFF00CC00), 0);
    EXPECT_EQ(list.SetItemData(2, 0xFF0000CC), 0);
    EXPECT_EQ(list.SetItemData(7, 1), -1);
    EXPECT_EQ(list.GetItemData(1), 0xFF00CC00);
    EXPECT_EQ(list.GetItemData(-1), -1);
    // A strip of four 16-pixel pictures: white, black, yellow, cyan.
    list.strip = QPixmap(64, 10);
    {
        QPainter p(&list.strip);
        const QColor colours[] = {Qt::white, Qt::black, Qt::yellow, Qt::cyan};
        for (int i = 0; i < 4; ++i) p.fillRect(i * 16, 0, 16, 10, colours[i]);
    }
    EXPECT_GT(list.MeasureItemHeight(), 0);
    list.SetItemHeight(24);
    list.SetOwnerDraw(true);
    parent.show();
    uitest::Pump();
    EXPECT_EQ(list.visualItemRect(list.item(1)).height(), 24);
    QImage shot = list.viewport()->grab().toImage();
    auto at = [&](int row, int x) {
        QRect r = list.visualItemRect(list.item(row));
        return shot.pixelColor(r.left() + x, r.center().y()).rgb() & 0xFFFFFF;
    };
    // Past the indent, the picture of the row's index; far right, the row's own colour.
    EXPECT_EQ(at(0, 2 + 8), 0xFFFFFFu);
    EXPECT_EQ(at(1, 2 + 8), 0x000000u);
    EXPECT_EQ(at(0, 210), 0xCC0000u);
    EXPECT_EQ(at(1, 210), 0x00CC00u);
    EXPECT_EQ(at(2, 210), 0x0000CCu);
    EXPECT_TRUE(list.secondBeginRefused);
    EXPECT_FALSE(list.IsDrawingItem());
    // Outside a paint nothing is drawn.
    EXPECT_EQ(list.DrawItemBitmap(list.strip, 4, 1), QSize());
}

TEST(WindowUtil, MenusDialogUnitsAndShortenedPaths) {
    QMenuBar bar;
    QMenu* file = bar.addMenu("File");
    QMenu* window = bar.addMenu("Window");
    QMenu* again = bar.addMenu("Window again");
    SetActionId(file->addAction("Open"), 1209);
    QMenu* deeper = file->addMenu("More");
    SetActionId(deeper->addAction("Deep"), 1300);
    SetActionId(window->addAction("Split"), 1254);
    SetActionId(again->addAction("Split"), 1254);
    EXPECT_EQ(FindSubMenuByCommand(&bar, 1209), file);
    EXPECT_EQ(FindSubMenuByCommand(&bar, 1254), again);  // searched from the last
    EXPECT_EQ(FindSubMenuByCommand(&bar, 1300), nullptr);  // submenus are not searched
    EXPECT_EQ(FindSubMenuByCommand(nullptr, 1209), nullptr);

    QWidget dialog;
    QFont big = dialog.font();
    big.setPixelSize(30);
    int smallWidth = GetDialogCharWidth(&dialog), smallHeight = GetDialogCharHeight(&dialog);
    EXPECT_GT(smallWidth, 0);
    EXPECT_GT(smallHeight, 0);
    dialog.setFont(big);
    EXPECT_GT(GetDialogCharWidth(&dialog), smallWidth);
    EXPECT_GT(GetDialogCharHeight(&dialog), smallHeight);
    EXPECT_EQ(GetDialogCharWidth(nullptr), 0);

    QLabel label;
    label.resize(2000, 20);
    SetCompactPathText(&label, "/home/Me/Work/Phones/Main.db");
    EXPECT_EQ(label.text(), "/home/Me/Work/Phones/Main.db");
    // Narrower: whole folder names go from the folder's middle; the case stays.
    const QString shortened = QStringLiteral("/home/\u2026/Phones/Main.db");
    label.resize(label.fontMetrics().horizontalAdvance(shortened) + 4, 20);
    SetCompactPathText(&label, "/home/Me/Work/Phones/Main.db");
    EXPECT_EQ(label.text(), shortened);
    EXPECT_EQ(label.toolTip(), "/home/Me/Work/Phones/Main.db");
}

TEST(MCheckListBox, AClickTogglesTheTickOfThatItemOnly) {
    QWidget parent;
    parent.resize(200, 200);
    MCheckListBox list(&parent);
    list.setGeometry(0, 0, 200, 200);
    list.addItems({"Standard", "Record", "Dial"});
    parent.show();
    uitest::Pump();
    QRect r = list.visualItemRect(list.item(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_TRUE(list.IsChecked(1));
    EXPECT_FALSE(list.IsChecked(0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_FALSE(list.IsChecked(1));
    list.SetChecked(2, true);
    EXPECT_TRUE(list.IsChecked(2));
}

TEST(MEditDesc, ShowsItsDescriptionInBlueOnlyWhileEmpty) {
    auto hasBlue = [](QWidget* w) {
        QImage image = w->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QColor c = image.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 80 && c.green() < 80) return true;
            }
        return false;
    };
    QWidget parent;
    parent.resize(300, 100);
    MEditDesc edit(Item("ORLOEDITDESC32", "Company"), &parent);
    edit.setGeometry(10, 10, 200, 24);
    parent.show();
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(edit.Description(), "Company");
    EXPECT_TRUE(hasBlue(&edit));
    uitest::Type(&edit, "x");
    EXPECT_FALSE(hasBlue(&edit));
    uitest::Key(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(hasBlue(&edit));
    edit.setEnabled(false);
    EXPECT_FALSE(hasBlue(&edit));  // grey while disabled
}

TEST(MEditMLEGlobal, ReplacesAControlKeepingIdPlaceAndTabOrder) {
    MDialog dialog;
    dialog.CreateTemplate(WS_POPUP | DS_SETFONT, 0, 0, 200, 100, "", "", 8, "MS Sans Serif", "");
    dialog.AddTemplateItem("", 10, "edit", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 12);
    dialog.AddTemplateItem("", 11, "edit", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | WS_TABSTOP, 5, 20, 100, 40);
    dialog.AddTemplateItem("", 12, "edit", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 70, 100, 12);
    ASSERT_TRUE(dialog.Create());
    QRect place = dialog.GetItem(11)->geometry();
    QFont big = dialog.font();
    big.setPointSize(14);
    ASSERT_TRUE(MEditMLEGlobal::ReplaceDialogControl(11, &dialog, &big));
    auto* notes = dialog.Item<MEditMLEGlobal>(11);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->geometry(), place);
    EXPECT_EQ(notes->font().pointSize(), 14);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.GetItem(10)->setFocus();
    uitest::Key(dialog.GetItem(10), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), notes);
    uitest::Key(notes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetItem(12));
    // Far more than an edit's customary limit.
    QString longText = QString(QString(79, QLatin1Char('n')) + '\n').repeated(1250);
    notes->setPlainText(longText);
    EXPECT_EQ(notes->toPlainText().size(), longText.size());

    EXPECT_FALSE(MEditMLEGlobal::ReplaceDialogControl(99, &dialog));
    EXPECT_FALSE(MEditMLEGlobal::ReplaceDialogControl(0, &dialog));
    EXPECT_FALSE(MEditMLEGlobal::ReplaceDialogControl(10, nullptr));
    // When the new edit cannot be made, the old control stays.
    QWidget* old = dialog.GetItem(10);
    ASSERT_TRUE(MWindowClassRegistry::Unregister("ORLOEDITMLEGLBL32"));
    EXPECT_FALSE(MEditMLEGlobal::ReplaceDialogControl(10, &dialog));
    EXPECT_EQ(dialog.GetItem(10), old);
    MWindowClassRegistry::Register("ORLOEDITMLEGLBL32", [](const MDialogItemTemplate& i, QWidget* p) {
        return new MEditMLEGlobal(i, p);
    });
}

TEST(MComboBox, HistoryListGoesToItsIniSectionWithTheEditTextFirst) {
    testsupport::TempDir dir;
    MIniFile ini((dir / "history.ini").string());
    QWidget parent;
    MComboBox combo(Item("combobox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN), &parent);
    combo.LoadItems(&ini, "Find");
    EXPECT_EQ(combo.count(), 0);  // a missing section gives an empty list
    combo.addItems({"Jones", "Smith"});
    combo.setEditText("Smith  ");
    combo.SaveItems(&ini, "Find");
    MStringArrayHandle keys(ini.GetKeys("Find", false));
    ASSERT_EQ(keys->GetSize(), 2);
    MStringHandle first(ini.GetString("Find", "0", ""));
    MStringHandle second(ini.GetString("Find", "1", ""));
    EXPECT_STREQ(first->GetText(), "Smith");
    EXPECT_STREQ(second->GetText(), "Jones");

    MComboBox other(Item("combobox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN), &parent);
    other.LoadItems(&ini, "Find");
    ASSERT_EQ(other.count(), 2);
    EXPECT_EQ(other.itemText(0), "Smith");
    EXPECT_EQ(other.itemText(1), "Jones");
}

// Enter in a combo box's edit goes on to the window around it (a dialog's default button, the
// Record window's save) while the box shows the text the window then reads: the text is not put
// into the list, no entry counts as chosen, and a completion the box offers is taken as shown.
// Leaving the box with Tab keeps that text too.
TEST(MComboBox, EnterGoesToTheParentWithTheTextTheBoxShowsAndTabKeepsIt) {
    struct EnterCatcher : QWidget {
        QComboBox* box = nullptr;
        QStringList seen;
        void keyPressEvent(QKeyEvent* e) override {
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) seen << box->currentText();
            else QWidget::keyPressEvent(e);
        }
    };
    struct Case {
        const char* what;
        std::uint32_t style;
        QString typed;
        QString shown;
        Qt::Key key = Qt::Key_Return;
    };
    const Case cases[] = {
        {"a new text in a sorted box", CBS_DROPDOWN | CBS_SORT, "Omega", "Omega"},
        {"a new text in an unsorted box", CBS_DROPDOWN, "Omega", "Omega"},
        {"the keypad's Enter", CBS_DROPDOWN | CBS_SORT, "Kappa", "Kappa", Qt::Key_Enter},
        {"a prefix, completed", CBS_DROPDOWN | CBS_SORT, "Ze", "Zeta"},
        {"a prefix in other letters, completed as typed", CBS_DROPDOWN | CBS_SORT, "ze", "zeta"},
        {"an entry in other letters stays as typed", CBS_DROPDOWN | CBS_SORT, "zeta", "zeta"},
        {"an entry", CBS_DROPDOWN, "Alpha", "Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterCatcher parent;
        MComboBox combo(Item("combobox", "", WS_CHILD | WS_VISIBLE | c.style), &parent);
        QLineEdit next(&parent);
        next.move(0, 40);
        parent.box = &combo;
        combo.addItems({"Alpha", "Delta", "Zeta"});
        parent.show();
        // The box offers completions once its edit has had the focus of an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
        // An entry chosen before the text is typed over must not come back either.
        uitest::ChooseWithArrows(&combo, "Delta");
        int chosen = 0;
        QObject::connect(&combo, qOverload<int>(&QComboBox::activated), [&] { ++chosen; });
        uitest::Retype(&combo, c.typed);
        EXPECT_EQ(combo.currentText().toStdString(), c.shown.toStdString());
        uitest::Key(&combo, c.key);
        EXPECT_EQ(parent.seen.join('|').toStdString(), c.shown.toStdString());
        EXPECT_EQ(combo.currentText().toStdString(), c.shown.toStdString());
        EXPECT_FALSE(combo.lineEdit()->hasSelectedText());
        EXPECT_EQ(combo.count(), 3);
        uitest::Key(&combo, Qt::Key_Tab);
        EXPECT_TRUE(next.hasFocus());
        EXPECT_EQ(combo.currentText().toStdString(), c.shown.toStdString());
        EXPECT_EQ(chosen, 0);
    }
}

TEST(MEditInt, TakesTheSeparatorsOfTheIntlSettings) {
    theWinIni.WriteString("intl", "sDecimal", ",");
    theWinIni.WriteString("intl", "sThousand", "'");
    QWidget parent;
    MEditInt edit(&parent);
    edit.SetRange(0, 9);
    edit.setMaxLength(5);
    parent.show();
    uitest::Type(&edit, "1'5,2;");
    EXPECT_EQ(edit.text(), "1'5,2");
    theWinIni.DeleteSection("intl");
}

TEST(MEdit, LinesAsStringArrays) {
    QWidget parent;
    MEditMLE edit(&parent);
    edit.setPlainText("x\n\nx\ny");
    MStringArray unique;
    edit.GetLines(unique, true);
    EXPECT_EQ(StringsOf(unique), (std::vector<std::string>{"x", "y"}));
    MStringArray all;
    edit.GetLines(all, false);
    EXPECT_EQ(StringsOf(all), (std::vector<std::string>{"x", "", "x", "y"}));
    edit.SetLines(unique);
    EXPECT_EQ(edit.toPlainText(), "x\ny\n");
}

// A read-only edit shows the face of the window around it, and keeps showing it whatever
// changes around it later: the program's colours (another colour scheme of the desktop), the
// window's, or the window it is in. Taken back, it shows the white of a field that takes
// typing, the white of the colours in force. Made read only again, nothing is set again.
TEST(SetEditReadOnly, TheLookFollowsTheColoursAroundTheEdit) {
    const QPalette former = QApplication::palette();
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{former};
    const QColor schemeFace(212, 208, 200), schemeWhite(255, 255, 240), otherFace(192, 220, 192);
    auto withFace = [](QPalette p, const QColor& face) {
        p.setColor(QPalette::Window, face);
        return p;
    };
    QPalette scheme = withFace(former, schemeFace);
    scheme.setColor(QPalette::Base, schemeWhite);
    struct Case {
        const char* what;
        bool takenBack;
        // What changes once the edit in `window` has its look; `other` has another face.
        std::function<void(QWidget& window, QWidget& other, QWidget& edit)> change;
        QColor shown;
    };
    const std::vector<Case> cases = {
        {"nothing changes", false, [](QWidget&, QWidget&, QWidget&) {}, former.color(QPalette::Window)},
        {"the program's colours change", false, [&](QWidget&, QWidget&, QWidget&) { QApplication::setPalette(scheme); },
         schemeFace},
        {"the window's face changes", false,
         [&](QWidget& window, QWidget&, QWidget&) { window.setPalette(withFace(window.palette(), otherFace)); }, otherFace},
        {"the edit goes into a window of another face", false,
         [](QWidget&, QWidget& other, QWidget& edit) { edit.setParent(&other); }, otherFace},
        {"taken back", true, [](QWidget&, QWidget&, QWidget&) {}, former.color(QPalette::Base)},
        {"taken back, then the program's colours change", true,
         [&](QWidget&, QWidget&, QWidget&) { QApplication::setPalette(scheme); }, schemeWhite},
    };
    for (const Case& c : cases) {
        for (bool multiLine : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (multiLine ? ", multi-line" : ", one line"));
            QApplication::setPalette(former);
            QWidget window, other;
            other.setPalette(withFace(other.palette(), otherFace));
            std::unique_ptr<QWidget> edit;
            if (multiLine) {
                auto* mle = new MEditMLE(&window);
                SetEditReadOnly(mle, true);
                if (c.takenBack) SetEditReadOnly(mle, false);
                edit.reset(mle);
            } else {
                auto* line = new MEdit(&window);
                SetEditReadOnly(line, true);
                if (c.takenBack) SetEditReadOnly(line, false);
                edit.reset(line);
            }
            edit->resize(120, 40);
            window.show();
            other.show();
            c.change(window, other, *edit);
            // The program's colours reach its windows through their events.
            uitest::Pump();
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                EXPECT_EQ(edit->palette().color(group, QPalette::Base), c.shown) << group;
            // As painted: inside, right of any text.
            QWidget* area = multiLine ? static_cast<QPlainTextEdit*>(edit.get())->viewport() : edit.get();
            const QImage painted = area->grab().toImage();
            EXPECT_EQ(painted.pixelColor(area->width() - 6, area->height() / 2), c.shown);
            edit.reset();
        }
    }

    // The windows that keep their edits in step make them read only on every change of a text:
    // a look already shown is not set again (that would repaint the edit each time).
    QApplication::setPalette(former);
    QWidget window;
    MEdit edit(&window);
    SetEditReadOnly(&edit, true);
    PaletteChanges changes(&edit);
    SetEditReadOnly(&edit, true);
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(edit.isReadOnly());
}
