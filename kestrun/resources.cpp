/* Kestrun's resources: dialog 200, "Support UnDelete", in dialog units from the lower left, the
 * icon it shows, and the module description that identifies the library on disk. */
#include "kestrun.h"

/* Kept in the binary although nothing reads it at run time: it says which program the library
 * belongs to, for a person looking at the file. */
__attribute__((used)) static const char module_description[] = "Dynamic Linking library for MivorPM >= v0.9d";

// Resource tables keep the layout of the dialogs they describe.
// clang-format off
static const DLGITEMT undel_items[] = {
    {WC_STATIC, "Select File for undelete :", ID_SELECTTEXT, 79, 115, 103, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, NULL},
    {WC_LISTBOX, "", ID_FILES, 7, 21, 252, 90,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | LS_MULTIPLESEL | LS_HORZSCROLL, NULL},
    {WC_BUTTON, "Undelete", ID_UNDELETE, 6, 4, 46, 14,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, NULL},
    {WC_BUTTON, "Cancel", ID_CANCEL, 55, 4, 46, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, NULL},
    {WC_BUTTON, "Help", ID_HELP, 104, 4, 46, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, NULL},
};

static const DLGT undel_dialog = {
    DLG_UNDEL, "Support UnDelete", 133, 99, 264, 128, WS_VISIBLE,
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, sizeof undel_items / sizeof undel_items[0], undel_items};

static const DLGT *const dialogs[] = {&undel_dialog};

/* The same mark as the main program's icon. */
static const PTRT pointers[] = {{ID_ICON, "M"}};

const PLRESOURCES PlModuleResources = {sizeof dialogs / sizeof dialogs[0], dialogs, 0, NULL,
                                       sizeof pointers / sizeof pointers[0], pointers};
// clang-format on
