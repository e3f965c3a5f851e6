#pragma once
// The vocabulary of dialog layouts: window, dialog and control style bits, the standard command
// ids of dialog buttons and the stock icon ids. The numbers are those the stored layouts were
// written with. The resource compiler reads the same lists, so a name in a DIALOG block of a
// resource script and the constant in code always agree.
#include <cstdint>

// X(name, value)
#define ORLOTVN_WINDOW_STYLES(X)                                                                     \
    X(WS_OVERLAPPED, 0x00000000u) X(WS_POPUP, 0x80000000u) X(WS_CHILD, 0x40000000u)                  \
    X(WS_MINIMIZE, 0x20000000u) X(WS_VISIBLE, 0x10000000u) X(WS_DISABLED, 0x08000000u)               \
    X(WS_CLIPSIBLINGS, 0x04000000u) X(WS_CLIPCHILDREN, 0x02000000u) X(WS_CAPTION, 0x00C00000u)       \
    X(WS_BORDER, 0x00800000u) X(WS_DLGFRAME, 0x00400000u) X(WS_VSCROLL, 0x00200000u)                 \
    X(WS_HSCROLL, 0x00100000u) X(WS_SYSMENU, 0x00080000u) X(WS_THICKFRAME, 0x00040000u)              \
    X(WS_GROUP, 0x00020000u) X(WS_TABSTOP, 0x00010000u)                                              \
    X(DS_3DLOOK, 0x0004u) X(DS_SETFONT, 0x0040u) X(DS_MODALFRAME, 0x0080u) X(DS_CONTROL, 0x0400u)    \
    X(DS_CENTER, 0x0800u)                                                                            \
    X(BS_PUSHBUTTON, 0x0u) X(BS_DEFPUSHBUTTON, 0x1u) X(BS_CHECKBOX, 0x2u) X(BS_AUTOCHECKBOX, 0x3u)  \
    X(BS_RADIOBUTTON, 0x4u) X(BS_3STATE, 0x5u) X(BS_AUTO3STATE, 0x6u) X(BS_GROUPBOX, 0x7u)          \
    X(BS_AUTORADIOBUTTON, 0x9u) X(BS_OWNERDRAW, 0xBu) X(BS_TYPEMASK, 0xFu) X(BS_LEFTTEXT, 0x20u)    \
    X(ES_LEFT, 0x0u) X(ES_CENTER, 0x1u) X(ES_RIGHT, 0x2u) X(ES_MULTILINE, 0x4u) X(ES_UPPERCASE, 0x8u) \
    X(ES_LOWERCASE, 0x10u) X(ES_PASSWORD, 0x20u) X(ES_AUTOVSCROLL, 0x40u) X(ES_AUTOHSCROLL, 0x80u)  \
    X(ES_NOHIDESEL, 0x100u) X(ES_READONLY, 0x800u) X(ES_WANTRETURN, 0x1000u) X(ES_NUMBER, 0x2000u)  \
    X(SS_LEFT, 0x0u) X(SS_CENTER, 0x1u) X(SS_RIGHT, 0x2u) X(SS_ICON, 0x3u) X(SS_BLACKRECT, 0x4u)    \
    X(SS_GRAYRECT, 0x5u) X(SS_WHITERECT, 0x6u) X(SS_BLACKFRAME, 0x7u) X(SS_GRAYFRAME, 0x8u)         \
    X(SS_WHITEFRAME, 0x9u) X(SS_SIMPLE, 0xBu) X(SS_LEFTNOWORDWRAP, 0xCu) X(SS_OWNERDRAW, 0xDu)      \
    X(SS_BITMAP, 0xEu) X(SS_ETCHEDHORZ, 0x10u) X(SS_ETCHEDVERT, 0x11u) X(SS_ETCHEDFRAME, 0x12u)     \
    X(SS_TYPEMASK, 0x1Fu) X(SS_NOPREFIX, 0x80u) X(SS_NOTIFY, 0x100u) X(SS_SUNKEN, 0x1000u)          \
    X(LBS_NOTIFY, 0x1u) X(LBS_SORT, 0x2u) X(LBS_NOREDRAW, 0x4u) X(LBS_MULTIPLESEL, 0x8u)            \
    X(LBS_OWNERDRAWFIXED, 0x10u) X(LBS_OWNERDRAWVARIABLE, 0x20u) X(LBS_HASSTRINGS, 0x40u)           \
    X(LBS_USETABSTOPS, 0x80u) X(LBS_NOINTEGRALHEIGHT, 0x100u) X(LBS_MULTICOLUMN, 0x200u)            \
    X(LBS_WANTKEYBOARDINPUT, 0x400u) X(LBS_EXTENDEDSEL, 0x800u) X(LBS_DISABLENOSCROLL, 0x1000u)     \
    X(CBS_SIMPLE, 0x1u) X(CBS_DROPDOWN, 0x2u) X(CBS_DROPDOWNLIST, 0x3u) X(CBS_OWNERDRAWFIXED, 0x10u) \
    X(CBS_AUTOHSCROLL, 0x40u) X(CBS_SORT, 0x100u) X(CBS_HASSTRINGS, 0x200u)                         \
    X(CBS_NOINTEGRALHEIGHT, 0x400u) X(SBS_HORZ, 0x0u) X(SBS_VERT, 0x1u)

// Command ids of the standard dialog buttons, which are also the answers of a prompt: the
// constants live with the prompt service (platform/Services.h); layouts name them here.
#define ORLOTVN_ANSWER_IDS(X)                                                                        \
    X(IDOK, 1) X(IDCANCEL, 2) X(IDABORT, 3) X(IDRETRY, 4) X(IDIGNORE, 5) X(IDYES, 6) X(IDNO, 7)

// Other standard ids: no control, Help and Apply Now buttons, stock icons.
#define ORLOTVN_STANDARD_IDS(X)                                                                      \
    X(IDC_STATIC, -1) X(ID_HELP, 57670) X(ID_APPLY_NOW, 12321) X(IDI_APPLICATION, 32512)             \
    X(IDI_HAND, 32513) X(IDI_QUESTION, 32514) X(IDI_EXCLAMATION, 32515) X(IDI_ASTERISK, 32516)

#define ORLOTVN_DEFINE_STYLE(name, value) inline constexpr std::uint32_t name = value;
ORLOTVN_WINDOW_STYLES(ORLOTVN_DEFINE_STYLE)
#undef ORLOTVN_DEFINE_STYLE

#define ORLOTVN_DEFINE_ID(name, value) inline constexpr int name = value;
ORLOTVN_STANDARD_IDS(ORLOTVN_DEFINE_ID)
#undef ORLOTVN_DEFINE_ID
