#include "foundation/ui/MFileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QLineEdit>

#include "foundation/MFileDialogPaths.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/ui/HelpService.h"

namespace {

// "desc|pat|desc|pat|" to the dialog's "desc (pat)" filters.
QStringList Filters(const char* filter) {
    QStringList out;
    if (!filter) return out;
    QStringList parts = QString::fromUtf8(filter).split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QString description = parts[i];
        // The dialog reads the patterns from the parentheses.
        if (!description.contains('(')) description += QStringLiteral(" (%1)").arg(patterns);
        else description = description.left(description.indexOf('(')).trimmed() + QStringLiteral(" (%1)").arg(patterns);
        out << description;
    }
    return out;
}

// A folder gets the folder icon and is named a folder; a file of any kind is judged by its name:
// reading even its first bytes opens it. The icons are the style's where the desktop's theme
// has none.
class IconsByName : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir()) return icon(info.isRoot() ? Drive : Folder);
        const QMimeType mime = TypeByName(info);
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File)));
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::type(info);
        const QMimeType mime = TypeByName(info);
        // A name the desktop knows no type for is told by its extension, as a file manager
        // would: "DB File", not "unknown".
        if (mime.isDefault() && !info.suffix().isEmpty()) return info.suffix().toUpper() + QStringLiteral(" File");
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QMimeType TypeByName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

}  // namespace

void UseIconsByNameOnly(QFileDialog& dialog) {
    // Shared by every dialog, and never gone before them.
    static IconsByName provider;
    dialog.setIconProvider(&provider);
}

MFileDialog::MFileDialog(bool open, const char* defaultExtension, const char* fileName, const char* filter,
                         QWidget* parent)
    : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    UseIconsByNameOnly(*this);
    // F1 in any of the dialog's fields: caught before the field gets the key, since the file
    // name's field takes every key it is given but Escape.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { OnCommandHelp(); });
    // The question before an existing file is the caller's (SetOverwriteQuestion).
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (defaultExtension && *defaultExtension) setDefaultSuffix(QString::fromUtf8(defaultExtension));
    const QStringList filters = Filters(filter);
    if (!filters.isEmpty()) setNameFilters(filters);
    if (fileName && *fileName && !FileNameNamesFolder(fileName)) {
        QString name = QString::fromUtf8(fileName);
        name.replace('\\', '/');
        QFileInfo info(name);
        if (info.isAbsolute() || name.contains('/')) {
            const std::string folder = ResolveInitialFolder(name.toStdString());
            if (!folder.empty()) setDirectory(QString::fromStdString(folder));
        }
        selectFile(info.fileName());
    }
}

void MFileDialog::SetInitialDir(const QString& path) {
    m_initialDir = QString::fromStdString(ResolveInitialFolder(path.toStdString()));
    if (!m_initialDir.isEmpty()) setDirectory(m_initialDir);
}

void MFileDialog::SetHelpContext(std::uint32_t helpContext, std::uint32_t helpData, std::uint32_t helpCommand) {
    m_helpContext = helpContext;
    m_helpData = helpData;
    m_helpCommand = helpCommand;
    if (helpContext & 0xFFFF) m_helpId = helpContext & 0xFFFF;
    if ((m_helpContext || m_helpCommand) && !m_helpButton) {
        if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
            m_helpButton = buttons->addButton(QDialogButtonBox::Help);
            m_helpButton->setText(tr("&Help"));
            SetControlId(m_helpButton, ID_HELP);
            // The desktop's Help role would only signal; the button asks for help itself.
            m_helpButton->setAutoDefault(false);
            connect(m_helpButton, &QAbstractButton::clicked, this, [this] { OnHelp(); });
        }
    }
}

void MFileDialog::OnHelp() {
    if (m_helpContext || m_helpCommand)
        WinHelp(m_helpContext, m_helpCommand);
    else
        WinHelp(m_helpId + kDialogHelpBase, HELP_CONTEXT);
}

bool MFileDialog::OnCommandHelp() {
    if (!m_helpContext && !m_helpCommand) return false;
    WinHelp(m_helpContext, m_helpCommand);
    return true;
}

QString MFileDialog::GetPathName() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString MFileDialog::GetFolderPath() const {
    const QString path = GetPathName();
    const int cut = static_cast<int>(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')));
    if (cut < 0) return QString();
    if (cut == 0) return QStringLiteral("/");
    return path.left(cut);
}

int MFileDialog::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

bool MFileDialog::OnFileNameOK(const QString& path) {
    if (m_overwriteQuestion.isEmpty()) return true;
    const QFileInfo info(path);
    if (!info.exists()) return true;
    const QString message = info.absoluteFilePath() + m_overwriteQuestion;
    return ShowPrompt(message.toStdString(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                      GetText().toStdString()) == IDYES;
}

void MFileDialog::FocusFileName() {
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
    }
}

void MFileDialog::accept() {
    // A refused name keeps the dialog: the message says "choose another", and the answer is
    // typed here, not into the window beneath.
    if (m_nameRefusal && fileMode() != QFileDialog::Directory) {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir() && m_nameRefusal(chosen.first())) {
            FocusFileName();
            return;
        }
    }
    // A file in a folder this account may not enter cannot be seen, but it is not missing: it
    // is taken, and the command that opens it says that the account may not. The toolkit's own
    // check would call it "not found".
    if (acceptMode() == QFileDialog::AcceptOpen &&
        (fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles)) {
        const QStringList chosen = selectedFiles();
        bool hidden = false, others = true;
        for (const QString& file : chosen) {
            if (PathHiddenByAccess(file.toStdString())) hidden = true;
            else if (!QFileInfo::exists(file) || QFileInfo(file).isDir()) others = false;
        }
        if (hidden && others) {
            QDialog::accept();
            return;
        }
    }
    // Only a file name that the dialog would take is asked about.
    if (fileMode() != QFileDialog::Directory && acceptMode() == QFileDialog::AcceptSave) {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir() && !OnFileNameOK(chosen.first())) return;
    }
    QFileDialog::accept();
}

void MFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    if (!m_columnsFitted) {
        m_columnsFitted = true;
        FitColumns();
    }
    // A dialog shown again by the window manager (back from an icon) stays where it was.
    if (!event->spontaneous()) CenterWindowOverParent(this, true);
}

void MFileDialog::FitColumns() {
    // The toolkit's dialog opens with columns that cut a file's size, type and date short
    // ("28....KiB") and places whose names it cuts; the dialog grows by what they lack.
    int grow = 0;
    if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        const QFontMetrics metrics(view->font());
        const QString samples[] = {
            QString(), QLocale().formattedDataSize(1023 * 1024 + 900), QStringLiteral("SQLite3 database"),
            QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QLocale::ShortFormat)};
        for (int column = 1; column < 4 && column < header->count(); ++column) {
            const int wanted = metrics.horizontalAdvance(samples[column]) + 3 * metrics.averageCharWidth();
            if (header->sectionSize(column) < wanted) header->resizeSection(column, wanted);
        }
        // The columns side by side, without a scroll bar.
        grow += std::max(0, header->length() - view->viewport()->width());
    }
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* places = findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    if (splitter && places && places->model() && splitter->count() == 2) {
        const QFontMetrics metrics(places->font());
        int widest = 0;
        for (int row = 0; row < places->model()->rowCount(); ++row)
            widest = std::max(widest, metrics.horizontalAdvance(places->model()->index(row, 0).data().toString()));
        // The icon, the item's margins and the frame beside the text.
        const int wanted = widest + places->iconSize().width() + 8 * metrics.averageCharWidth();
        QList<int> sizes = splitter->sizes();
        if (sizes.size() == 2 && sizes[0] < wanted) {
            grow += wanted - sizes[0];
            sizes[0] = wanted;
            splitter->setSizes(sizes);
            // What the dialog grows by goes to the file list.
            splitter->setStretchFactor(0, 0);
            splitter->setStretchFactor(1, 1);
        }
    }
    if (grow <= 0) return;
    int width = this->width() + grow;
    if (QScreen* screen = this->screen()) width = std::min(width, screen->availableGeometry().width());
    resize(width, height());
}

// ---- folder picker ---------------------------------------------------------------------------
MSelectDirectoryDialog::MSelectDirectoryDialog(QWidget* parent, std::uint32_t helpContext)
    : MFileDialog(true, nullptr, nullptr, nullptr, parent) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setWindowTitle(tr("Select Directory"));
    if (helpContext) SetHelpContext(helpContext, 0, HELP_CONTEXT);
}

bool MSelectDirectoryDialog::SelectDirectory(QString& folder) {
    SetInitialDir(folder);
    DoModal();
    if (m_result != 1) return false;
    folder = m_folder;
    return true;
}

void MSelectDirectoryDialog::accept() {
    // Enter in the folder list opens the folder; OK (and Enter elsewhere) takes the folder the
    // dialog is in.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QAbstractItemView*>(focus)) {
        const QModelIndex current = static_cast<QAbstractItemView*>(focus)->currentIndex();
        const QStringList selected = selectedFiles();
        if (current.isValid() && !selected.isEmpty() && QFileInfo(selected.first()).isDir() &&
            QFileInfo(selected.first()).absoluteFilePath() != directory().absolutePath()) {
            setDirectory(selected.first());
            return;
        }
    }
    m_folder = directory().absolutePath();
    m_result = 1;
    done(QDialog::Accepted);
}

void MSelectDirectoryDialog::reject() {
    if (m_result != 1) m_result = 2;
    QFileDialog::reject();
}
