#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MButtons.h"
#include "foundation/ui/MDilIndicators.h"
#include "foundation/ui/MHotKeyControls.h"
#include "foundation/ui/MPrinterDC.h"
#include "foundation/ui/MSystemGlue.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

TEST(SystemGlue, ForegroundCopyLeavesTheSelectionOnTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    EXPECT_FALSE(CopyFromForegroundWindow(&theIniFile, 2, 1379));
    clipboard->setText("555-0100");
    EXPECT_TRUE(CopyFromForegroundWindow(&theIniFile, 2, 1379));
    EXPECT_EQ(clipboard->text(), "555-0100");
}

TEST(SystemGlue, DateApplicationStartsOnlyARealProgram) {
    testsupport::TempDir dir;
    const std::string marker = (dir / "started").string();
    // The value is an argument list: "touch <file>" runs touch itself, no shell.
    ASSERT_TRUE(MIniFile("orlo.ini").WriteString("ORLO", "DateApp", ("touch " + marker).c_str()));
    ASSERT_TRUE(LaunchDateApp());
    EXPECT_TRUE(testsupport::WaitForFile(marker));
    ASSERT_TRUE(MIniFile("orlo.ini").WriteString("ORLO", "DateApp", ""));
    EXPECT_FALSE(LaunchDateApp());
    ASSERT_TRUE(MIniFile("orlo.ini").WriteString("ORLO", "DateApp", "no-such-program-here"));
    EXPECT_FALSE(LaunchDateApp());
}

TEST(SystemGlue, HotKeyControlsShowAndReadTheValue) {
    QComboBox combo;
    combo.setEditable(true);
    QCheckBox ctrl, alt, shift;
    ASSERT_TRUE(FillKeyNameCombo(&combo, IDS_KEYNAME_NONE));
    EXPECT_EQ(combo.count(), 40);
    EXPECT_EQ(combo.itemText(20), "F5");
    EXPECT_FALSE(FillKeyNameCombo(nullptr, IDS_KEYNAME_NONE));

    MHotKeyEdit edit{0x00050070, &ctrl, &alt, &shift, nullptr};
    ASSERT_TRUE(ShowHotkey(&combo, &edit));
    EXPECT_TRUE(ctrl.isChecked());
    EXPECT_TRUE(alt.isChecked());
    EXPECT_FALSE(shift.isChecked());
    EXPECT_EQ(combo.currentText(), "F1");

    ctrl.setChecked(false);
    alt.setChecked(false);
    combo.setCurrentIndex(20);
    ASSERT_TRUE(ReadHotkey(&combo, &edit));
    EXPECT_EQ(edit.value, 0x74u);
    combo.setEditText("f");
    ctrl.setChecked(true);
    ReadHotkey(&combo, &edit);
    EXPECT_EQ(edit.value, 0x00010046u);
    combo.setEditText(",");
    ReadHotkey(&combo, &edit);
    EXPECT_EQ(edit.value, 0u);
}

// Typed as a person types: a letter stays that letter (the names of the list do not complete
// it), a second one is refused, a name the list put there may be shortened; the value read is
// the key the text shows.
TEST(SystemGlue, HotKeyBoxTakesOneTypedCharacter) {
    QComboBox combo;
    combo.setEditable(true);
    ASSERT_TRUE(FillKeyNameCombo(&combo, IDS_KEYNAME_NONE));
    combo.show();
    QLineEdit* edit = combo.lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    uitest::Type(edit, QStringLiteral("f"));
    EXPECT_EQ(combo.currentText(), "f");
    uitest::Type(edit, QStringLiteral("g"));
    EXPECT_EQ(combo.currentText(), "f");
    QCheckBox ctrl, shift;
    ctrl.setChecked(true);
    shift.setChecked(true);
    MHotKeyEdit read{0, &ctrl, nullptr, &shift, nullptr};
    ASSERT_TRUE(ReadHotkey(&combo, &read));
    EXPECT_EQ(read.value, 0x00030046u);

    combo.setCurrentIndex(1);  // "Backspace"
    edit->end(false);
    uitest::Key(edit, Qt::Key_Backspace);
    EXPECT_EQ(combo.currentText(), "Backspac");
    uitest::Type(edit, QStringLiteral("x"));
    EXPECT_EQ(combo.currentText(), "Backspac");
    ReadHotkey(&combo, &read);
    EXPECT_EQ(read.value, 0u);
    // An emptied box is no key, whichever item was chosen before.
    combo.setCurrentIndex(20);  // "F5"
    edit->clear();
    ReadHotkey(&combo, &read);
    EXPECT_EQ(read.value, 0u);
}

TEST(SystemGlue, PrinterSpecificationWithoutAPrinterWritesAPdfWithTheStoredSettings) {
    testsupport::TempDir dir;
    const std::string pdf = (dir / "out.pdf").string();
    MDevMode dm{};
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX;
    dm.dmOrientation = 2;
    dm.dmPaperSize = 9;  // A4
    dm.dmCopies = 3;
    dm.dmColor = 1;
    dm.dmDuplex = 2;
    MPrinterDC dc;
    ASSERT_TRUE(dc.CreateFromSpec(("No Such Printer 4711, HPPCL5MS, " + pdf).c_str(), &dm));
    ASSERT_TRUE(dc.IsPdf());
    QPrinter* printer = dc.Printer();
    EXPECT_EQ(printer->outputFileName().toStdString(), pdf);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer->pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer->copyCount(), 3);
    EXPECT_EQ(printer->colorMode(), QPrinter::GrayScale);
    MStringHandle device(dc.GetDevice());
    EXPECT_STREQ(device.Get()->GetText(), "No Such Printer 4711");
    {
        QPainter p(printer);
        p.drawText(100, 100, "Hello");
    }
    EXPECT_TRUE(std::filesystem::exists(pdf));

    MDevMode back = MPrinterDC::DevModeFromPrinter(*printer);
    EXPECT_EQ(back.dmOrientation, 2);
    EXPECT_EQ(back.dmPaperSize, 9);
    EXPECT_EQ(back.dmCopies, 3);
    // The settings survive their INI text form.
    MIniFile ini("ORLOTVN.INI");
    MProfileDevMode stored(&ini, "Printer", "Settings");
    ASSERT_TRUE(stored.Assign(&back));
    MProfileDevMode reread(&ini, "Printer", "Settings");
    std::vector<unsigned char> block = reread.GetDevModeHandle();
    ASSERT_GE(block.size(), sizeof(MDevMode));
    MDevMode image;
    std::memcpy(&image, block.data(), sizeof image);
    QPrinter again;
    MPrinterDC::ApplyDevMode(image, again);
    EXPECT_EQ(again.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(again.copyCount(), 3);

    EXPECT_FALSE(dc.CreateFromSpec("", nullptr));
    EXPECT_FALSE(dc.CreateFromSpec(nullptr, nullptr));

    // A printer that is not installed has no settings of its own to merge stored ones into.
    MDevMode merged{};
    EXPECT_FALSE(MPrinterDC::BuildDevMode(("No Such Printer 4711, HPPCL5MS, " + pdf).c_str(), &dm, merged));
    EXPECT_FALSE(MPrinterDC::BuildDevMode("", &dm, merged));
}

TEST(SystemGlue, DevNamesBlockOffsets) {
    std::vector<unsigned char> b = MPrinterDC::BuildDevNames("HP LaserJet 4 , HPPCL5MS , LPT1:");
    ASSERT_EQ(b.size(), 38u);
    EXPECT_EQ(b[0], 8);
    EXPECT_EQ(b[2], 17);
    EXPECT_EQ(b[4], 31);
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), "HPPCL5MS");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 17)), "HP LaserJet 4");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 31)), "LPT1:");
    EXPECT_TRUE(MPrinterDC::BuildDevNames("").empty());
}

TEST(SystemGlue, IndicatorsShortenTheirTextsAndTheCounterPausesAndRestarts) {
    theWinIni.DeleteSection("Intl");
    MScriptedClock clock(CalTime(0, 5, 14, 13, 12, 1998, 0, 0).GetTime());
    QWidget parent;
    parent.resize(400, 50);
    auto* date = new MDilDate(&parent);
    date->setGeometry(0, 0, 400, 20);
    auto* time = new MDilTime(&parent);
    time->setGeometry(0, 20, 400, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(date->Text(), "Sunday, December 13, 1998");
    EXPECT_EQ(time->Text(), "2:05 PM");
    const int narrow = QFontMetrics(parent.font()).horizontalAdvance("Sun, Dec 13, 1998") + 12;
    date->resize(narrow, 20);
    date->Update();
    EXPECT_EQ(date->Text(), "Sun, Dec 13, 1998");
    time->resize(QFontMetrics(parent.font()).horizontalAdvance("2:05") + 12, 20);
    time->Update();
    EXPECT_EQ(time->Text(), "2:05");

    auto* counter = new MDilTimer(&parent);
    counter->setGeometry(0, 40, 400, 20);
    counter->show();
    clock.AdvanceSeconds(5 * 60 + 23);
    counter->Update();
    EXPECT_EQ(counter->Text(), "00:05:23");
    counter->Stop();
    clock.AdvanceSeconds(60);
    counter->Resume();
    EXPECT_EQ(counter->Text(), "00:05:23");  // the pause does not count
    QTest::mouseClick(counter, Qt::LeftButton);
    QTest::mouseClick(counter, Qt::LeftButton);  // a double click restarts
    EXPECT_EQ(counter->Text(), "00:00:00");
}

// An indicator shown before its window laid it out (a window started minimised) chose the
// shortest form for no width; the room it gets later brings back the long form at once, not at
// the next change of the day or the minute.
TEST(SystemGlue, IndicatorsShownWithoutRoomTakeTheLongFormWhenTheyGetIt) {
    theWinIni.DeleteSection("Intl");
    MScriptedClock clock(CalTime(0, 5, 14, 13, 12, 1998, 0, 0).GetTime());
    QWidget parent;
    parent.resize(400, 50);
    auto* date = new MDilDate(&parent);
    auto* time = new MDilTime(&parent);
    struct Case {
        MDil* indicator;
        const char* shortForm;
        const char* longForm;
    };
    const Case cases[] = {{date, "Sun, Dec 13, 98", "Sunday, December 13, 1998"}, {time, "2:05", "2:05 PM"}};
    for (const Case& c : cases) c.indicator->setGeometry(0, 0, 0, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    for (const Case& c : cases) EXPECT_EQ(c.indicator->Text(), c.shortForm);
    date->setGeometry(0, 0, 400, 20);
    time->setGeometry(0, 20, 400, 20);
    for (const Case& c : cases) EXPECT_EQ(c.indicator->Text(), c.longForm);
    // Narrowed again while hidden: the form is chosen once it shows.
    date->hide();
    date->resize(QFontMetrics(parent.font()).horizontalAdvance("Sun, Dec 13, 1998") + 12, 20);
    EXPECT_EQ(date->Text(), "Sunday, December 13, 1998");
    date->show();
    EXPECT_EQ(date->Text(), "Sun, Dec 13, 1998");
}

TEST(SystemGlue, RepeatButtonClicksAtOnceThenRepeatsWhileHeld) {
    QWidget parent;
    auto* button = new MRepeatButton(&parent);
    button->setGeometry(0, 0, 40, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
    // Held until it has clicked after the delay and then again.
    uitest::WaitUntil([&] { return clicks.size() >= 3; });
    QTest::mouseRelease(button, Qt::LeftButton);
    const qsizetype held = clicks.size();
    EXPECT_GE(held, 3);  // at once, after the delay, then repeating
    QTest::qWait(3 * MRepeatButton::kRepeatMs);
    EXPECT_EQ(clicks.size(), held);  // the release sends nothing and stops the repeat

    QTest::keyPress(button, Qt::Key_Space);
    QTest::keyRelease(button, Qt::Key_Space);  // a short Space press sends no click
    EXPECT_EQ(clicks.size(), held);
}

TEST(SystemGlue, DividerDragStopsAtThePanesFarEdges) {
    QWidget frame;
    frame.resize(300, 100);
    auto* left = new QWidget(&frame);
    auto* right = new QWidget(&frame);
    left->setGeometry(0, 0, 100, 100);
    right->setGeometry(105, 0, 195, 100);
    MDivider divider;
    ASSERT_TRUE(divider.Create(1, QRect(100, 0, 5, 100), &frame, 77));
    divider.SetPanes(left, right);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(divider.DragRect(500).left(), 295);  // past the right pane's edge: stops there
    EXPECT_EQ(divider.DragRect(-500).left(), 0);
    QSignalSpy dragged(&divider, &MDivider::dragged);
    QTest::mousePress(&divider, Qt::LeftButton, Qt::NoModifier, QPoint(2, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(52, 50), divider.mapToGlobal(QPointF(52, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&divider, &move);
    QTest::mouseRelease(&divider, Qt::LeftButton, Qt::NoModifier, QPoint(52, 50));
    EXPECT_EQ(dragged.size(), 1);
    EXPECT_EQ(divider.geometry().left(), 150);
    EXPECT_EQ(left->geometry().right(), 149);
    EXPECT_EQ(right->geometry().left(), 155);
    EXPECT_EQ(right->geometry().right(), 299);

    // Dragged past the far edge: the bar ends at the second pane's far edge, which keeps no room.
    auto dragBy = [&](int dx) {
        QTest::mousePress(&divider, Qt::LeftButton, Qt::NoModifier, QPoint(2, 50));
        QMouseEvent far(QEvent::MouseMove, QPointF(2 + dx, 50), divider.mapToGlobal(QPointF(2 + dx, 50)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&divider, &far);
        QTest::mouseRelease(&divider, Qt::LeftButton, Qt::NoModifier, QPoint(2 + dx, 50));
    };
    dragBy(1000);
    EXPECT_EQ(dragged.size(), 2);
    EXPECT_EQ(divider.geometry(), QRect(295, 0, 5, 100));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 295, 100));
    EXPECT_EQ(right->geometry().width(), 0);
    // And back past the near edge: the first pane keeps none.
    dragBy(-1000);
    EXPECT_EQ(divider.geometry(), QRect(0, 0, 5, 100));
    EXPECT_EQ(left->geometry().width(), 0);
    EXPECT_EQ(right->geometry(), QRect(5, 0, 295, 100));
}

// A widget that counts its paints and, when asked, has another one painted in the middle of
// its own paint.
class CountedPaints : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    QWidget* paintInside = nullptr;
    int paintsSeenInside = -1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        ++paints;
        if (auto* other = static_cast<CountedPaints*>(std::exchange(paintInside, nullptr))) {
            PaintNow(other);
            paintsSeenInside = other->paints;
            painter.drawLine(0, 0, width(), height());
        }
    }
};

std::vector<std::string> theWarnings;
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg) theWarnings.push_back(text.toStdString());
}

// Long work paints what the person should see at once; but a paint never begins inside another
// one (the inner one would end the outer one's picture under its painter), and a script's
// command, which may have come in from anywhere, paints nothing itself: the widget is then
// painted with the next pass of the event loop.
TEST(PaintNow, PaintsAtOnceButNeverInsideAPaintOrForAScriptsCommand) {
    QWidget window;
    window.resize(200, 100);
    auto* outer = new CountedPaints(&window);
    auto* inner = new CountedPaints(&window);
    outer->setGeometry(0, 0, 100, 100);
    inner->setGeometry(100, 0, 100, 100);
    window.show();
    uitest::Pump();
    theWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);

    int before = inner->paints;
    PaintNow(inner);
    EXPECT_EQ(inner->paints, before + 1) << "not painted at once";

    before = inner->paints;
    {
        MScriptCommand scripted;
        PaintNow(inner);
        EXPECT_EQ(inner->paints, before) << "a script's command painted";
    }
    uitest::Pump();
    EXPECT_GT(inner->paints, before) << "never painted";

    before = inner->paints;
    outer->paintInside = inner;
    outer->repaint();
    EXPECT_EQ(outer->paintsSeenInside, before) << "painted inside another paint";
    uitest::Pump();
    EXPECT_GT(inner->paints, before) << "never painted";

    qInstallMessageHandler(previous);
    EXPECT_TRUE(theWarnings.empty()) << theWarnings.front();
}

}  // namespace
