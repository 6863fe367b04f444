// Mivor's resources: the main dialog 16, the name prompt 352, the attribute-mask dialog 357, the
// selection confirmation 384, the tree view 400, the about box 416, the empty popup menu 512 and
// the window icon 16, in the order of their tables.
#include "mivor.h"

// Style shorthands the tables below combine; TAB adds WS_TABSTOP so the Tab key reaches the
// control, and every PUSH button is a TAB control.
#define VIS WS_VISIBLE
#define TAB (WS_VISIBLE | WS_TABSTOP)
#define PUSH (TAB | BS_PUSHBUTTON)
// FLAT buttons have no border, and BS_NOPOINTERFOCUS keeps a mouse click on them from taking the
// focus away from the control that had it.
#define FLAT (VIS | BS_PUSHBUTTON | BS_NOBORDER | BS_NOPOINTERFOCUS)
#define LABEL (VIS | SS_TEXT | DT_LEFT)
#define COUNTER (VIS | SS_TEXT | DT_RIGHT)
// Path fields can be read but not typed into; the text sits at the right edge and scrolls with the
// text.
#define PATH (VIS | ES_READONLY | ES_RIGHT | ES_AUTOSCROLL)
// File lists allow many entries selected at once; both panes and the confirmation list use this,
// which is what lets the confirmation narrow a selection entry by entry.
#define FILES (TAB | LS_MULTIPLESEL | LS_HORZSCROLL)

// Resource tables keep the layout of the dialogs they describe.
// clang-format off
static const DLGITEMT main_items[] = {
    {WC_LISTBOX, "", ID_SRC_DRIVES, 50, 46, 30, 125, TAB, nullptr},
    {WC_LISTBOX, "", ID_DEST_DRIVES, 223, 46, 30, 125, TAB, nullptr},
    {WC_LISTBOX, "", ID_DEST_FILES, 253, 46, 91, 125, FILES, nullptr},
    {WC_LISTBOX, "", ID_SRC_FILES, 80, 46, 91, 125, FILES, nullptr},
    {WC_BUTTON, "~?", ID_ABOUT, 14, 172, 21, 14, FLAT | WS_TABSTOP, nullptr},
    {WC_BUTTON, "~None", ID_DEST_NONE, 348, 143, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~None", ID_SRC_NONE, 5, 144, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~All", ID_SRC_ALL, 5, 158, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Delete", ID_SRC_DELETE, 5, 130, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~All", ID_DEST_ALL, 348, 157, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Rename", ID_SRC_RENAME, 5, 116, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "M~kDir", ID_SRC_MKDIR, 5, 88, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Delete", ID_DEST_DELETE, 348, 129, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Rename", ID_DEST_RENAME, 348, 115, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Info", ID_SRC_INFO, 5, 102, 40, 14, PUSH | WS_DISABLED, nullptr},
    {WC_BUTTON, "~Info", ID_DEST_INFO, 348, 101, 40, 14, PUSH | WS_DISABLED, nullptr},
    {WC_BUTTON, "M~kDir", ID_DEST_MKDIR, 348, 87, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Tree", ID_SRC_TREE, 5, 74, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Parent", ID_SRC_PARENT, 5, 60, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Tree", ID_DEST_TREE, 348, 73, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Parent", ID_DEST_PARENT, 348, 59, 40, 14, PUSH, nullptr},
    {WC_STATIC, "0", ID_SRC_FREE, 61, 34, 54, 8, COUNTER, nullptr},
    {WC_STATIC, "0", ID_DEST_FREE, 236, 34, 48, 8, COUNTER, nullptr},
    {WC_STATIC, "Bytes free", ID_SRC_FREE_LABEL, 119, 34, 48, 8, LABEL, nullptr},
    {WC_STATIC, "Bytes free", ID_DEST_FREE_LABEL, 289, 34, 49, 8, LABEL, nullptr},
    {WC_STATIC, "0", ID_SRC_SELECTED, 67, 25, 48, 8, COUNTER, nullptr},
    {WC_STATIC, "0", ID_DEST_SELECTED, 236, 25, 48, 8, COUNTER, nullptr},
    {WC_STATIC, "selected", ID_SELECTED_LABEL, 119, 25, 38, 8, LABEL, nullptr},
    {WC_STATIC, "selected", ID_DEST_SELECTED_LABEL, 288, 25, 38, 8, LABEL, nullptr},
    {WC_STATIC, "Status", ID_STATUS_BOX, 6, 6, 382, 19, VIS | SS_GROUPBOX, nullptr},
    {WC_STATIC, "", ID_STATUS, 10, 9, 374, 8, VIS | SS_TEXT | DT_CENTER, nullptr},
    {WC_BUTTON, "~Copy", ID_COPY, 177, 157, 40, 14, PUSH | WS_GROUP, nullptr},
    {WC_BUTTON, "Mo~ve", ID_MOVE, 177, 143, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "Ai~o", ID_AIO, 177, 129, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "D~up", ID_DUP, 177, 115, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Mask", ID_MASK, 177, 87, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~<", ID_TO_SRC, 177, 73, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~>", ID_TO_DEST, 177, 59, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "><", ID_SWAP, 177, 45, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "Re~fresh", ID_DEST_REFRESH, 348, 45, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "Re~fresh", ID_SRC_REFRESH, 5, 46, 40, 14, PUSH, nullptr},
    {WC_COMBOBOX, "", ID_SRC_HISTORY, 50, 110, 121, 73, VIS | CBS_DROPDOWNLIST | WS_GROUP, nullptr},
    {WC_ENTRYFIELD, "", ID_SRC_PATH, 52, 174, 108, 7, PATH, nullptr},
    {WC_COMBOBOX, "", ID_DEST_HISTORY, 223, 110, 121, 73, VIS | CBS_DROPDOWNLIST | WS_GROUP, nullptr},
    {WC_ENTRYFIELD, "", ID_DEST_PATH, 225, 174, 108, 7, PATH, nullptr},
    {WC_BUTTON, "S", ID_SRC_STORE, 171, 173, 10, 9, FLAT | WS_TABSTOP | WS_GROUP, nullptr},
    {WC_BUTTON, "S", ID_DEST_STORE, 212, 173, 10, 9, FLAT | WS_TABSTOP, nullptr},
    {WC_BUTTON, "~Stop", ID_STOP, 177, 101, 40, 14, PUSH | WS_DISABLED, nullptr},
};

// Positions and sizes are in dialog units, measured from the lower left corner, so the 393 by 187
// main window opens at 60,50; the item count comes from sizeof, so an item added to main_items
// needs no change here. The two "selected" counters start as the plain number "0", because
// Progress_File reads that text back with sscanf as its byte total, and Progress_End restores the
// group box title to the same "Status" it is given here.
static const DLGT main_dialog = {
    ID_MAIN_DLG, "Mivor V0.9e", 60, 50, 393, 187, WS_VISIBLE,
    FCF_BORDER | FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_TASKLIST,
    sizeof main_items / sizeof main_items[0], main_items};

// Enter is BS_DEFAULT, so the Return key gives MyAskProc's result 1; MyAskProc disables All when
// only one answer is wanted, and WS_GROUP on Enter starts the group of the three buttons.
static const DLGITEMT ask_items[] = {
    {WC_STATIC, "Enter dest-name:", ID_ASK_LABEL, 7, 34, 136, 8, VIS | SS_TEXT | DT_CENTER, nullptr},
    {WC_ENTRYFIELD, "", ID_ASK_NAME, 6, 20, 139, 8, TAB | ES_MARGIN | ES_AUTOSCROLL, nullptr},
    {WC_BUTTON, "Enter", ID_ASK_ENTER, 4, 2, 40, 14, PUSH | BS_DEFAULT | WS_GROUP, nullptr},
    {WC_BUTTON, "~All", ID_ASK_ALL, 47, 2, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "Cancel", ID_ASK_CANCEL, 90, 2, 40, 14, PUSH, nullptr},
};

// A dialog border and no minimise button: the prompt is a fixed-size box.
static const DLGT ask_dialog = {
    ID_ASK_DLG, "MIVOR Anfrage", 140, 86, 150, 46, WS_VISIBLE,
    FCF_DLGBORDER | FCF_TITLEBAR | FCF_SYSMENU,
    sizeof ask_items / sizeof ask_items[0], ask_items};

// BS_CHECKBOX is not an auto check box, so a click does not change the check mark by itself; the
// dialog procedure has to set it.
#define CHECK (TAB | BS_CHECKBOX)

// The two columns are group boxes 72 units wide side by side, and WS_GROUP on the first check box
// of each starts a group for the arrow keys. The combo box stands at y 53 with height 66, so with
// its list included it reaches 119 and its field lies inside the Select box, which spans 103 to
// 127; CBS_DROPDOWN lets a mask be typed as well as picked.
static const DLGITEMT attr_items[] = {
    {WC_BUTTON, "OK", ID_ATTR_OK, 3, 3, 73, 14, PUSH | BS_DEFAULT | WS_GROUP, nullptr},
    {WC_BUTTON, "Cancel", ID_ATTR_CANCEL, 78, 3, 73, 14, PUSH, nullptr},
    {WC_STATIC, "must have", ID_ATTR_MUSTHAVE_BOX, 78, 18, 72, 82, VIS | SS_GROUPBOX, nullptr},
    {WC_BUTTON, "Archived", ID_MUST_ARCHIVED, 87, 70, 58, 10, CHECK | WS_GROUP, nullptr},
    {WC_BUTTON, "Directory", ID_MUST_DIRECTORY, 87, 60, 58, 10, CHECK, nullptr},
    {WC_BUTTON, "System", ID_MUST_SYSTEM, 87, 50, 58, 10, CHECK, nullptr},
    {WC_BUTTON, "Hidden", ID_MUST_HIDDEN, 87, 40, 58, 10, CHECK, nullptr},
    {WC_BUTTON, "Read-Only", ID_MUST_READONLY, 87, 30, 58, 10, CHECK, nullptr},
    {WC_STATIC, "include", ID_ATTR_INCLUDE_BOX, 3, 18, 72, 82, VIS | SS_GROUPBOX, nullptr},
    {WC_BUTTON, "~Archived", ID_INC_ARCHIVED, 12, 70, 58, 10, CHECK | WS_GROUP, nullptr},
    {WC_BUTTON, "~Directory", ID_INC_DIRECTORY, 12, 60, 58, 10, CHECK, nullptr},
    {WC_BUTTON, "~System", ID_INC_SYSTEM, 12, 50, 58, 10, CHECK, nullptr},
    {WC_BUTTON, "~Hidden", ID_INC_HIDDEN, 12, 40, 58, 10, CHECK, nullptr},
    {WC_BUTTON, "~Read-Only", ID_INC_READONLY, 12, 30, 58, 10, CHECK, nullptr},
    {WC_STATIC, "Select", ID_ATTR_SELECT_BOX, 4, 103, 145, 24, VIS | SS_GROUPBOX, nullptr},
    {WC_COMBOBOX, "", ID_ATTR_MASK, 8, 53, 137, 66, TAB | CBS_DROPDOWN | WS_GROUP, nullptr},
};

// Fixed border and no minimise button, like the other small dialogs.
static const DLGT attr_dialog = {
    ID_ATTR_DLG, "Attribute-Mask", 135, 54, 157, 127, WS_VISIBLE,
    FCF_DLGBORDER | FCF_TITLEBAR | FCF_SYSMENU,
    sizeof attr_items / sizeof attr_items[0], attr_items};

// The Do button's "Delete" is only the starting label: MySelProc replaces it with the command's
// name on WM_INITDLG, and it is the default button, so Return confirms.
static const DLGITEMT confirm_items[] = {
    {WC_STATIC, "Mask:", ID_SEL_MASK_LABEL, 6, 114, 28, 8, LABEL, nullptr},
    {WC_ENTRYFIELD, "", ID_SEL_MASK, 39, 114, 93, 8, VIS | ES_READONLY | ES_AUTOSCROLL, nullptr},
    {WC_LISTBOX, "", ID_SEL_LIST, 6, 21, 125, 90, FILES, nullptr},
    {WC_BUTTON, "Delete", ID_SEL_DO, 6, 3, 40, 14, PUSH | BS_DEFAULT | WS_GROUP, nullptr},
    {WC_BUTTON, "Tree", ID_SEL_TREE, 49, 3, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "Cancel", ID_SEL_CANCEL, 92, 3, 40, 14, PUSH, nullptr},
};

// The dialog is 142 units wide, just enough for the 125-unit list and the three 40-unit buttons
// with their gaps.
static const DLGT confirm_dialog = {
    ID_CONFIRM_DLG, "Confirm with Selection ?", 135, 39, 142, 127, WS_VISIBLE,
    FCF_DLGBORDER | FCF_TITLEBAR | FCF_SYSMENU,
    sizeof confirm_items / sizeof confirm_items[0], confirm_items};

// A list with single selection and a horizontal scroll bar, since indented lines of a deep tree
// can run wider than the list; the mask field is read-only and filled in by MyTreeProc.
static const DLGITEMT tree_items[] = {
    {WC_STATIC, "Mask:", ID_TREE_MASK_LABEL, 6, 140, 27, 8, LABEL, nullptr},
    {WC_ENTRYFIELD, "", ID_TREE_MASK, 37, 140, 203, 8, VIS | ES_READONLY | ES_MARGIN | ES_AUTOSCROLL, nullptr},
    {WC_LISTBOX, "", ID_TREE_LIST, 6, 4, 234, 131, TAB | LS_HORZSCROLL, nullptr},
};

// Only a title bar and system menu, with no FCF_DLGBORDER as the other dialogs have.
static const DLGT tree_dialog = {
    ID_TREE_DLG, "Tree-View", 91, 25, 246, 152, WS_VISIBLE,
    FCF_TITLEBAR | FCF_SYSMENU,
    sizeof tree_items / sizeof tree_items[0], tree_items};

// Plain numbers stand in for named ids here; the SS_ICON static takes its icon from the resource
// that its "#" text names, and OK is the default button.
static const DLGITEMT info_items[] = {
    {WC_STATIC, "#16", 418, 8, 88, 20, 20, VIS | SS_ICON, nullptr},
    {WC_STATIC, "Mivor", 419, 40, 96, 110, 8, LABEL, nullptr},
    {WC_STATIC, "Date:", 420, 8, 78, 40, 8, LABEL, nullptr},
    {WC_STATIC, "27.11.93", 421, 52, 78, 100, 8, LABEL, nullptr},
    {WC_STATIC, "Author:", 422, 8, 66, 40, 8, LABEL, nullptr},
    {WC_STATIC, "The Mivor team", 423, 52, 66, 104, 8, LABEL, nullptr},
    {WC_STATIC, "c/o Mivor project office", 424, 52, 56, 104, 8, LABEL, nullptr},
    {WC_STATIC, "Post box 2711", 425, 52, 46, 104, 8, LABEL, nullptr},
    {WC_STATIC, "27 11 93 Mivorstadt", 426, 52, 36, 104, 8, LABEL, nullptr},
    {WC_BUTTON, "OK", ID_INFO_OK, 56, 8, 48, 14, PUSH | BS_DEFAULT | WS_GROUP, nullptr},
};

// Fixed border, title bar and system menu, like the other small dialogs.
static const DLGT info_dialog = {
    ID_INFO_DLG, "Mivor-Info", 121, 46, 160, 118, WS_VISIBLE,
    FCF_DLGBORDER | FCF_TITLEBAR | FCF_SYSMENU,
    sizeof info_items / sizeof info_items[0], info_items};

// One pointer for each dialog table above; the count handed on in PlModuleResources is taken from
// this array with sizeof.
static const DLGT *const dialogs[] = {&main_dialog, &ask_dialog, &attr_dialog,
                                      &confirm_dialog, &tree_dialog, &info_dialog};

// A menu with no items: the count is 0 and both pointers are null.
static const MENUT popup_menu = {ID_POPUP_MENU, 0, nullptr, nullptr};
static const MENUT *const menus[] = {&popup_menu};

// The window icon is registered under the same id as the main dialog.
static const PTRT pointers[] = {{ID_MAIN_DLG, "M"}};

// Each count is its array's sizeof divided by the size of one element, so a table added to
// dialogs, menus or pointers is counted without further edits.
PL_EXPORT const PLRESOURCES PlModuleResources = {
    sizeof dialogs / sizeof dialogs[0], dialogs,
    sizeof menus / sizeof menus[0], menus,
    sizeof pointers / sizeof pointers[0], pointers};
// clang-format on
