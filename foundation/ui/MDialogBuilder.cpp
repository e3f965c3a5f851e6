/*
 * Builds the child widgets of a dialog from a layout held as data and keeps the numeric id by
 * which each one is found again. BuildDialogControls sets the dialog's font, then makes each item
 * through an override or the class registry, hands it to PlaceControl for id, geometry and state,
 * and links radio groups, label buddies and the tab chain as it goes. The registry is one shared
 * map, filled with the built-in classes on first use. Ids live on the widgets themselves as a
 * dynamic property, so there is no table to keep in step when a control is deleted or replaced.
 */
#include "foundation/ui/MDialogBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>

#include "foundation/MWindowGeometry.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MCalendar.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MDilIndicators.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MEditDesc.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MStatic.h"

namespace {

const char* const kIdProperty = "orlotvnControlId";

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QWidget* MakeButton(const MDialogItemTemplate& item, QWidget* parent) {
    QString text = Text(item.text);
    // The button type is one number within the masked bits, not a set of flags, so it is compared
    // whole and single bits are not tested.
    switch (item.style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: return new QCheckBox(text, parent);
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* b = new QCheckBox(text, parent);
            b->setTristate(true);
            return b;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return new QRadioButton(text, parent);
        case BS_GROUPBOX: return new QGroupBox(text, parent);
        // Types without a case of their own also end here as plain push buttons.
        default: {
            auto* b = new QPushButton(text, parent);
            b->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            return b;
        }
    }
}

QWidget* MakeStatic(const MDialogItemTemplate& item, QWidget* parent) {
    unsigned type = item.style & SS_TYPEMASK;
    switch (type) {
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: {
            auto* f = new QFrame(parent);
            // Without this the frame would not paint its Window colour and the rectangle would
            // stay invisible.
            f->setAutoFillBackground(true);
            QPalette p = f->palette();
            p.setColor(QPalette::Window, type == SS_BLACKRECT   ? QColor(Qt::black)
                                         : type == SS_GRAYRECT ? p.color(QPalette::Dark)
                                                               : QColor(Qt::white));
            f->setPalette(p);
            return f;
        }
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::Box);
            return f;
        }
        case SS_ETCHEDHORZ: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::HLine);
            f->setFrameShadow(QFrame::Sunken);
            return f;
        }
        case SS_ETCHEDVERT: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::VLine);
            f->setFrameShadow(QFrame::Sunken);
            return f;
        }
        case SS_ETCHEDFRAME: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::Box);
            f->setFrameShadow(QFrame::Sunken);
            return f;
        }
        default: return new MStatic(item, parent);
    }
}

QWidget* MakeEdit(const MDialogItemTemplate& item, QWidget* parent) {
    if (item.style & ES_MULTILINE) return new MEditMLE(item, parent);
    return new MEdit(item, parent);
}

QWidget* MakeScrollBar(const MDialogItemTemplate& item, QWidget* parent) {
    return new QScrollBar((item.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
}

// Keys must be upper case, because every lookup upper-cases the name it is given: a built-in class
// added here in mixed case would never be found.
struct Registry {
    std::map<QString, MControlFactory> classes;  // upper-cased name -> factory
    Registry() {
        classes["BUTTON"] = MakeButton;
        classes["STATIC"] = MakeStatic;
        classes["EDIT"] = MakeEdit;
        classes["LISTBOX"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MListBox(i, p); };
        classes["COMBOBOX"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MComboBox(i, p); };
        classes["SCROLLBAR"] = MakeScrollBar;
        classes["DUVERAZ32"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MDil(i, p); };
        classes["ORLOCHECKLIST32"] = [](const MDialogItemTemplate& i, QWidget* p) {
            return new MCheckListBox(i, p);
        };
        // The return type is spelled out because the two branches return different pointer types,
        // which a lambda cannot deduce.
        classes["ORLOEDITDESC32"] = [](const MDialogItemTemplate& i, QWidget* p) -> QWidget* {
            if (i.style & ES_MULTILINE) return new MEditDescMLE(i, p);
            return new MEditDesc(i, p);
        };
        classes["ORLODILTIME32"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MDilTime(i, p); };
        classes["ORLODILDATE32"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MDilDate(i, p); };
        classes["ORLODILTIMER32"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MDilTimer(i, p); };
        classes["ORLOCALENDAR32"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MCalendar(i, p); };
        classes["ORLOCLOCK32"] = [](const MDialogItemTemplate& i, QWidget* p) { return new MClock(i, p); };
        classes["ORLOEDITMLEGLBL32"] = [](const MDialogItemTemplate& i, QWidget* p) {
            return new MEditMLEGlobal(i, p);
        };
    }
};

// Constructed on the first call, so a class registered during another file's static initialisation
// already finds the map ready and the built-in names taken.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

// True for the faces that DialogFont does not apply; an empty name counts as one of them, so the
// application's own family stays.
bool IsDialogFace(const QString& face) {
    return face.isEmpty() || face.compare("MS Sans Serif", Qt::CaseInsensitive) == 0 ||
           face.compare("MS Shell Dlg", Qt::CaseInsensitive) == 0 ||
           face.compare("MS Shell Dlg 2", Qt::CaseInsensitive) == 0 ||
           face.compare("System", Qt::CaseInsensitive) == 0;
}

}  // namespace

void SetControlId(QWidget* control, int id) {
    if (!control) return;
    control->setProperty(kIdProperty, id);
    control->setObjectName(QStringLiteral("id%1").arg(id));
}

// An id of 0 reads the same as no id, which is why FindControl refuses to search for 0.
int GetControlId(const QWidget* control) {
    if (!control) return 0;
    QVariant v = control->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// Looks at direct children only, so a control inside a nested page must be searched for from that
// page. Windows owned by the parent are children too and are passed over. With duplicate ids the
// first in child order wins.
QWidget* FindControl(const QWidget* parent, int id) {
    if (!parent || id == 0) return nullptr;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && GetControlId(w) == id) return w;
    }
    return nullptr;
}

// The first registration stays: emplace does not overwrite, so registering "edit" becomes "EDIT",
// meets the built-in class and returns false. To replace a class, unregister it first.
bool MWindowClassRegistry::Register(const QString& className, MControlFactory factory) {
    if (className.isEmpty() || !factory) return false;
    return TheRegistry().classes.emplace(className.toUpper(), std::move(factory)).second;
}

bool MWindowClassRegistry::Unregister(const QString& className) {
    return TheRegistry().classes.erase(className.toUpper()) > 0;
}

bool MWindowClassRegistry::IsRegistered(const QString& className) {
    return TheRegistry().classes.count(className.toUpper()) > 0;
}

QWidget* MWindowClassRegistry::Create(const MDialogItemTemplate& item, QWidget* parent) {
    auto it = TheRegistry().classes.find(Text(item.className).toUpper());
    if (it == TheRegistry().classes.end()) return nullptr;
    return it->second(item, parent);
}

// The 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds to
// the nearest pixel. A width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5. The lower
// bound of 1 keeps a font without usable metrics from collapsing every control to nothing.
MDialogUnits MDialogUnits::ForFont(const QFont& font) {
    QFontMetrics fm(font);
    MDialogUnits u;
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    u.baseX = std::max(1, (width / 26 + 1) / 2);
    u.baseY = std::max(1, fm.height());
    return u;
}

int MDialogUnits::X(int units) const { return DialogUnitsToPixelsX(units, baseX); }
int MDialogUnits::Y(int units) const { return DialogUnitsToPixelsY(units, baseY); }
QRect MDialogUnits::Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

// Starts from the application font, so whatever the layout does not name is kept; a point size of
// 0 or less leaves the size alone.
QFont DialogFont(const QString& face, int pointSize) {
    QFont f = QApplication::font();
    if (!IsDialogFace(face)) f.setFamily(face);
    if (pointSize > 0) f.setPointSize(pointSize);
    return f;
}

QFont DialogFontFor(const MDialogTemplate& layout) {
    if (!layout.HasFont()) return QApplication::font();
    return DialogFont(Text(layout.faceName), layout.pointSize);
}

void PlaceControl(QWidget* control, const MDialogItemTemplate& item) {
    SetControlId(control, item.id);
    // Measured from the parent's font, so that font must be final before any control is placed.
    MDialogUnits u = MDialogUnits::ForWidget(control->parentWidget() ? control->parentWidget() : control);
    QRect r = u.Rect(item.x, item.y, item.cx, item.cy);
    // A combo box's layout height includes its drop-down list; the closed box keeps its own.
    if (qobject_cast<QComboBox*>(control)) r.setHeight(std::min(r.height(), control->sizeHint().height()));
    control->setGeometry(r);
    control->setEnabled(!(item.style & WS_DISABLED));
    // Both states are set explicitly: a child added to a dialog already on screen stays hidden
    // until shown, and one hidden here is not brought up when the dialog itself is shown.
    if (item.style & WS_VISIBLE)
        control->show();
    else
        control->hide();
}

// Existing children are not cleared, so a second call on the same dialog adds a second set of
// controls.
int BuildDialogControls(QWidget* dialog, const MDialogTemplate& layout,
                        const std::map<int, MControlFactory>* overrides) {
    if (!dialog) return 0;
    // Must come before any measuring: the dialog's size here and each control's rectangle in
    // PlaceControl both derive from this font.
    dialog->setFont(DialogFontFor(layout));
    if (!layout.caption.empty()) dialog->setWindowTitle(Text(layout.caption));
    MDialogUnits u = MDialogUnits::ForWidget(dialog);
    if (layout.cx > 0 && layout.cy > 0) {
        QSize size(u.X(layout.cx), u.Y(layout.cy));
        if (dialog->isWindow()) {
            dialog->setFixedSize(size);
        } else {
            // A page inside a frame: the frame makes room for the whole layout.
            dialog->setMinimumSize(size);
            dialog->resize(size);
        }
    }
    int made = 0;
    QWidget* previous = nullptr;
    QButtonGroup* radios = nullptr;
    QLabel* pendingBuddy = nullptr;
    for (const auto& item : layout.items) {
        QWidget* w = nullptr;
        if (overrides) {
            auto it = overrides->find(item.id);
            // An empty factory, or one that returns null, falls through to the item's window
            // class.
            if (it != overrides->end() && it->second) w = it->second(item, dialog);
        }
        if (!w) w = MWindowClassRegistry::Create(item, dialog);
        // Leaving before the bookkeeping below means that an unknown class between two radio
        // buttons does not split their group.
        if (!w) continue;
        PlaceControl(w, item);
        ++made;
        // Radio buttons form one exclusive group from a WS_GROUP button (or the first radio
        // after another kind of control) to the next.
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            // For radios A (WS_GROUP), B, C (WS_GROUP), D this gives two groups, A with B and C
            // with D.
            if (!radios || (item.style & WS_GROUP)) {
                radios = new QButtonGroup(dialog);
                radios->setExclusive(true);
            }
            // Qt's default makes radio buttons under one parent exclude each other; here the
            // button group alone decides.
            radio->setAutoExclusive(false);
            radios->addButton(radio);
        } else {
            // Any other control ends the run, so a label between two radios separates them even
            // without WS_GROUP.
            radios = nullptr;
        }
        // A label with a mnemonic hands the focus to the control that follows it.
        if (pendingBuddy && w->focusPolicy() != Qt::NoFocus) {
            pendingBuddy->setBuddy(w);
            pendingBuddy = nullptr;
        }
        // Comes after the buddy step so that a label cannot become its own buddy. A further
        // mnemonic label replaces one still waiting.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!(item.style & SS_NOPREFIX) && label->text().contains('&')) pendingBuddy = label;
        }
        // Controls that take no focus are stepped over: edit, label, edit links the two edits
        // directly.
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    return made;
}

// Everything needed from the old control is read before it is deleted, and the caller's pointer to
// it is invalid afterwards. The two must be different widgets.
bool ReplaceControl(QWidget* old, QWidget* replacement) {
    if (!old || !replacement || !old->parentWidget()) return false;
    QWidget* parent = old->parentWidget();
    // Reparenting hides a widget and moves it, so geometry and visibility are set after this.
    if (replacement->parentWidget() != parent) replacement->setParent(parent);
    SetControlId(replacement, GetControlId(old));
    replacement->setGeometry(old->geometry());
    replacement->setEnabled(old->isEnabled());
    replacement->setFont(old->font());
    // The tab chain: the new control takes the old one's place between its neighbours.
    QWidget* before = old->previousInFocusChain();
    replacement->stackUnder(old);
    // Asks for the control's own hidden flag, since in a dialog not yet shown isVisible would be
    // false for every control and the replacement would stay hidden.
    replacement->setVisible(!old->isHidden());
    bool hadFocus = old->hasFocus();
    delete old;
    // The neighbour was noted before the deletion took the old control out of the chain. It can be
    // the replacement itself, which must not be linked to itself.
    if (before && before != replacement) QWidget::setTabOrder(before, replacement);
    if (hadFocus) replacement->setFocus();
    return true;
}
