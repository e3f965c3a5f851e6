// Labels and captions that show a file's path: the lead, the file's name and the words after
// the path stay whole where the folder gives way, the label's dialog grows for a name that
// needs it, the whole text is the tool tip, and a plain text set later ends the rule there.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "foundation/ui/MPathLabel.h"
#include "tests/support/UiTestSupport.h"

namespace {

const QString kLead = QStringLiteral("Print to File (PDF): ");
const QString kWords = QStringLiteral(" has been deleted.");
const QString kFolder = QStringLiteral("/home/ann/reports of the club/the year of the big move/for the members");

// What every shortened path line must show: its lead and words whole, the file's name whole
// before the words, something of the folder given up, all of it within the label.
void ExpectRule(const QLabel* label, const QString& lead, const QString& path, const QString& words) {
    const QString shown = label->text();
    SCOPED_TRACE(shown.toStdString());
    const QString name = path.mid(path.lastIndexOf('/'));
    EXPECT_TRUE(shown.startsWith(lead + "/"));
    EXPECT_TRUE(shown.endsWith(name + words));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), lead + path + words);
    EXPECT_EQ(PathLabelText(label), lead + path + words);
    EXPECT_FALSE(label->wordWrap());
}

TEST(MPathLabel, ALabelInADialogKeepsItsLeadNameAndWordsAndTheDialogGrowsForTheName) {
    QDialog dialog;
    dialog.setFixedSize(300, 90);
    auto* label = new QLabel(&dialog);
    label->setGeometry(8, 8, 200, 20);
    label->setWordWrap(true);
    // A button right of the line, and one spanning the dialog below it.
    auto* right = new QPushButton(QStringLiteral("Printer..."), &dialog);
    right->setGeometry(220, 6, 72, 24);
    auto* below = new QPushButton(QStringLiteral("Print"), &dialog);
    below->setGeometry(8, 50, 284, 24);
    dialog.show();

    // A long folder: the line keeps the room it has.
    const QString path = kFolder + "/club.pdf";
    ShowPathText(label, kLead, path);
    ExpectRule(label, kLead, path, QString());
    EXPECT_EQ(dialog.width(), 300);

    // A name that does not fit beside the lead: the dialog grows, what stands right of the line
    // moves along and what spans the dialog widens.
    const QString longName = kFolder + "/customer-contacts-all-information-december-of-the-year.pdf";
    ShowPathText(label, kLead, longName);
    ExpectRule(label, kLead, longName, QString());
    EXPECT_GT(dialog.width(), 300);
    EXPECT_GE(right->x(), label->geometry().right());
    EXPECT_EQ(below->geometry().right(), dialog.width() - 9);
    uitest::SaveScreenshot(&dialog, "path_label_grown");

    // A name with markup characters is shown as it is written.
    ShowPathText(label, QString(), "/srv/<b>bold</b>.db");
    EXPECT_EQ(label->text(), "/srv/<b>bold</b>.db");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(MPathLabel, TheWordsAfterThePathStayAndAPlainTextEndsTheRule) {
    // A pane of a bar, whose width its owner gives it.
    QWidget window;
    auto* bar = new QWidget(&window);
    bar->setGeometry(0, 0, 600, 24);
    auto* label = new QLabel(bar);
    label->setGeometry(100, 0, 500, 24);
    window.show();
    const QString path = kFolder + "/Members of the club 2026.db";
    ShowPathText(label, QString(), path, kWords);
    ExpectRule(label, QString(), path, kWords);
    // Narrower, shortened anew.
    const QString wide = label->text();
    label->resize(340, 24);
    ExpectRule(label, QString(), path, kWords);
    EXPECT_LT(label->text().size(), wide.size());

    // The next message is a plain text: kept as it is, however the label changes later.
    label->setText(QStringLiteral("3 of 25 records selected."));
    label->resize(500, 24);
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(label->text(), "3 of 25 records selected.");
    EXPECT_EQ(PathLabelText(label), "3 of 25 records selected.");
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// A dialog's caption that shows a path: shortened by the rule to the dialog's width, anew when
// that changes; a plain caption set later stays as it is.
TEST(MPathLabel, ATitleKeepsItsLeadAndTheFileName) {
    QDialog dialog;
    dialog.resize(300, 120);
    dialog.show();
    const QString lead = QStringLiteral("Edit File - ");
    const QString path = kFolder + "/Club.db";
    ShowPathTitle(&dialog, lead, path);
    const QString narrow = dialog.windowTitle();
    SCOPED_TRACE(narrow.toStdString());
    EXPECT_TRUE(narrow.startsWith(lead + "/"));
    EXPECT_TRUE(narrow.endsWith("/Club.db"));
    EXPECT_TRUE(narrow.contains(QChar(0x2026)));
    dialog.resize(2000, 120);
    uitest::WaitUntil([&] { return dialog.width() == 2000 && dialog.windowTitle() == lead + path; });
    EXPECT_EQ(dialog.windowTitle(), lead + path);
    dialog.setWindowTitle(QStringLiteral("Export Status"));
    dialog.resize(300, 120);
    uitest::WaitUntil([&] { return dialog.width() == 300; });
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(dialog.windowTitle(), "Export Status");
}

}  // namespace
