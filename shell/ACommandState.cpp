/*
 * Decides how a command is to be shown, enabled or checked, from its numeric id and a snapshot of
 * the frame's state. FrameCommandUpdate first tries a switch for ids with a condition of their
 * own, then three id lists that share one answer each, and ends with a default update for an id it
 * does not know. The small helpers build the answers and mark them as handled. Nothing is stored
 * between calls, so the result depends on the arguments alone.
 */
#include "shell/ACommandState.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool In(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

ACommandUpdate Enabled(bool enabled) {
    ACommandUpdate u;
    u.handled = true;
    u.enabled = enabled;
    return u;
}

// Sets only the check mark; the enabled field keeps the default that ACommandUpdate gives it.
ACommandUpdate Checked(bool checked) {
    ACommandUpdate u;
    u.handled = true;
    u.check = checked ? ACheck::Checked : ACheck::Unchecked;
    return u;
}

// The answer counts as handled even when the view is absent: the command is then disabled, though
// the delegate is still named.
ACommandUpdate View(ACommandUpdate::Delegate delegate, bool present) {
    ACommandUpdate u;
    u.handled = true;
    u.enabled = present;
    u.delegate = delegate;
    return u;
}

}  // namespace

ACommandUpdate FrameCommandUpdate(int id, const AFrameState& s) {
    auto f = [&](int n) { return s.features.test(static_cast<size_t>(n)); };
    const bool writable = !s.readOnly;
    const bool bothPanes = s.hasListPane && s.hasRecordPane;
    const bool edit = s.hasFocusedEdit;

    switch (id) {
        // The main window's own commands.
        case 1221: return Enabled(f(1));
        case 1209: return Enabled(f(0));
        case 1239: return Enabled(writable && f(4));
        case 1290: return Enabled(f(5));
        case 1319: return Enabled(s.canAdminister);
        case 1308: return Enabled(f(6));
        // One of the six features is enough, but a read-only state disables the command whatever
        // they say.
        case 1256: return Enabled(writable && (f(25) || f(26) || f(27) || f(28) || f(29) || f(30)));
        case 1203: return Enabled(f(33));
        // Without feature 33 the mark is cleared even while showAlphabet is still set.
        case 1238: return Checked(s.showAlphabet && f(33));
        case 1204: return Checked(s.showDil);
        case 1254: {
            ACommandUpdate u = Enabled(bothPanes);
            // The mark means that both panes can be seen at once, so maximizing one clears it
            // while the command stays enabled.
            u.check = bothPanes && !s.paneMaximized ? ACheck::Checked : ACheck::Unchecked;
            return u;
        }
        case 1201:
        case 1202: {
            ACommandUpdate u = Enabled(bothPanes && !s.paneMaximized);
            // The two ids act as a pair with exactly one checked: with displayHorizontal true,
            // 1202 compares true == true and is checked, while 1201 compares true == false and is
            // not. The mark is kept even when the pair is disabled.
            u.check = (s.displayHorizontal == (id == 1202)) ? ACheck::Checked : ACheck::Unchecked;
            return u;
        }
        // The frame base's commands.
        case 1224: case 1237: case 1227: case 1226: case 1296: return Enabled(false);
        case 1228: return Enabled(f(16));
        // From here to 1276 a focused edit is required first, so the other edit fields have no
        // effect without one.
        case 1210: return Enabled(edit && s.editCanUndo);
        case 1211: return Enabled(edit && s.editHasSelection && f(18));
        case 1212: return Enabled(edit && s.editHasSelection && f(19));
        case 1214: return Enabled(edit && s.clipboardHasText && f(21));
        case 1215: return Enabled(edit && s.editHasSelection && f(22));
        case 1276: return Enabled(edit && s.editHasText && f(23));
        case 1206: return Enabled(s.hasListView && f(47));
        case 1320: return Enabled(s.hasListView && f(78));
        case 1322: return Enabled(s.hasListView && f(79));
        // Unlike 1206, 1320 and 1322 above, this command and 1310 also need a writable state.
        case 1207: return Enabled(writable && s.hasListView && f(48));
        case 1310: return Enabled(writable && s.hasListView && f(49));
        case 1313: case 1316: return Enabled(true);
        case 1314: return Enabled(f(35));
        case 1315: return Enabled(f(36));
        case 1233: return Enabled(f(72));
        case 1205: return Enabled(f(73));
        case 1309: return Enabled(f(75) || f(76) || f(77));
        // The application's.
        case 1321: return Enabled(true);
        case 1225: return Enabled(f(9));
        default: break;
    }
    // The lists are reached only by ids without a case above, so an id moved into one of them must
    // lose its case or the list has no effect.
    if (In(id, {1287, 1312, 1311, 1275, 1279, 1288, 1318, 1283, 1274, 1295, 1306, 1289, 1307}))
        return Enabled(true);
    if (In(id, {1280, 1281, 1245, 1218, 1219, 1251, 1250, 1234, 1271}))
        return View(ACommandUpdate::Delegate::ListView, s.hasListView);
    if (In(id, {1229, 1236, 1232, 1230, 1231, 1253, 1272, 1242, 1243, 1246, 1244, 1247, 1257, 1258, 1259,
                1260, 1261, 1262, 1293, 1298, 1300, 1301, 1302, 1303, 1263, 1264, 1255}))
        return View(ACommandUpdate::Delegate::RecordView, s.hasRecordView);
    // No helper ran, so handled keeps its default value.
    return {};
}
