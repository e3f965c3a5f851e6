/*
 * Adds a description line and a hint to the save-style file dialog and holds back its OK until a
 * file name has been entered. The constructor rearranges the base dialog's grid and finds the name
 * field and the Save button by their object names. The flag m_fileNameEntered ties the rest
 * together: a change of the name sets it, the first show clears it, and both the event filter and
 * accept() go by it.
 */
#include "shell/ui/ANewDatabaseDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <vector>

#include "foundation/ui/MEdit.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {


constexpr int kDescriptionLimit = 49;

}  // namespace

ANewDatabaseDialog::ANewDatabaseDialog(QWidget* parent)
    : MFileDialog(false, FindResourceString(IDS_DB_EXTENSION), nullptr, FindResourceString(IDS_DB_FILTER), parent) {
    setWindowTitle(ResourceText(IDS_NEW_DATABASE_CAPTION));
    m_fileNameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* grid = qobject_cast<QGridLayout*>(layout());
    m_descriptionEdit = new QLineEdit(this);
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    SetCharacterLimit(m_descriptionEdit, kDescriptionLimit);
    auto* label = new QLabel(ResourceText(IDS_NEW_DATABASE_DESCRIPTION), this);
    label->setBuddy(m_descriptionEdit);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* hint = new QLabel(ResourceText(IDS_NEW_DATABASE_HINT), this);
    hint->setAlignment(Qt::AlignHCenter);
    if (grid) {
        // The file dialog's own rows move down one to make room for the description.
        struct Placed {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        std::vector<Placed> placed;
        // Taking an item shifts the indexes behind it, so the walk runs from last to first. The
        // position has to be read before the item leaves the grid.
        for (int i = grid->count() - 1; i >= 0; --i) {
            Placed p{nullptr, 0, 0, 0, 0};
            grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
            p.item = grid->takeAt(i);
            placed.push_back(p);
        }
        // The items were collected backwards, so this reverse walk puts them back in their
        // original order; what stood in row 0 is now in row 1.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            grid->addItem(it->item, it->row + 1, it->column, it->rowSpan, it->columnSpan);
        // At least two columns, so that the edit always has one beside its label. With 4 columns
        // it spans the last 3.
        const int columns = std::max(grid->columnCount(), 2);
        grid->addWidget(label, 0, 0);
        grid->addWidget(m_descriptionEdit, 0, 1, 1, columns - 1);
        // Counted after the move: a dialog of 5 rows now fills rows 1 to 5, so the line goes to
        // row 6 and the hint to row 7.
        const int bottom = grid->rowCount();
        grid->addWidget(line, bottom, 0, 1, columns);
        grid->addWidget(hint, bottom + 1, 0, 1, columns);
    }
    if (m_fileNameEdit)
        connect(m_fileNameEdit, &QLineEdit::textChanged, this, [this] { m_fileNameEntered = true; });
    // The file dialog disables its Save button while the name is empty; until a name has been
    // typed or chosen it stays pressable here, so that OK (and Enter) say what is missing.
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        m_saveButton = buttons->button(QDialogButtonBox::Save);
        if (m_saveButton) m_saveButton->installEventFilter(this);
    }
}

bool ANewDatabaseDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enabling the button sends another EnabledChange through this filter; the isEnabled() test
    // ends it there. Once a name has been entered, the base dialog's own disabling stands.
    if (watched == m_saveButton && event->type() == QEvent::EnabledChange && !m_fileNameEntered &&
        !m_saveButton->isEnabled())
        m_saveButton->setEnabled(true);
    return MFileDialog::eventFilter(watched, event);
}

void ANewDatabaseDialog::showEvent(QShowEvent* event) {
    MFileDialog::showEvent(event);
    if (m_initialised) return;
    m_initialised = true;
    m_descriptionEdit->setText(m_description);
    // Cleared after the base class has been shown, so a name filled in by the program up to then
    // does not count as entered. Later shows return above and keep the flag and the texts.
    m_fileNameEntered = false;
    if (m_saveButton) m_saveButton->setEnabled(true);
    m_descriptionEdit->setFocus();
}

void ANewDatabaseDialog::accept() {
    m_description = m_descriptionEdit->text();
    if (!m_fileNameEntered) {
        ShowPrompt(FindResourceString(IDS_ENTER_FILE_NAME), MB_OK | MB_ICONEXCLAMATION,
                   FindResourceString(IDS_PRODUCT_NAME));
        if (m_fileNameEdit) m_fileNameEdit->setFocus();
        // Returning without the base accept() keeps the dialog open.
        return;
    }
    MFileDialog::accept();
}
