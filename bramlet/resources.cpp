/* Bramlet's resources: dialog 100, "Support Dskcpy2", in dialog units from the lower left, and
 * the module's description, which a module query (or strings) finds in the file. */
#include "bramlet.h"

const char PlModuleDescription[] = "Dynamic Linking library for MivorPM >= v0.9d";

// Resource tables keep the layout of the dialogs they describe.
// clang-format off
static const SLDCDATA progress_data = {sizeof(SLDCDATA), 100, 0, 0, 0};

static const DLGITEMT dskcpy_items[] = {
    {WC_STATIC, "", ID_STATUS, 4, 86, 140, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, NULL},
    {WC_STATIC, "Select Drive", ID_SELECTDRIVE, 27, 76, 52, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, NULL},
    {WC_COMBOBOX, "", ID_DRIVE, 87, 57, 24, 29, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, NULL},
    {WC_BUTTON, " Read", ID_READ, 23, 57, 46, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, NULL},
    {WC_BUTTON, " Write", ID_WRITE, 79, 57, 46, 10, WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON, NULL},
    {WC_BUTTON, " Verify", ID_VERIFY, 79, 45, 40, 10,
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, NULL},
    {WC_STATIC, "0%", ID_0PERCENT, 17, 33, 20, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, NULL},
    {WC_SLIDER, "", ID_PROGRESS, 35, 30, 78, 15,
     WS_VISIBLE | WS_DISABLED | SLS_HORIZONTAL | SLS_READONLY | SLS_RIBBONSTRIP | SLS_SNAPTOINCREMENT, &progress_data},
    {WC_STATIC, "100%", ID_100PERCENT, 111, 33, 26, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, NULL},
    {WC_STATIC, "Formating !", ID_FORMATING, 49, 22, 50, 8, SS_TEXT | DT_LEFT, NULL},
    {WC_BUTTON, "Ok", ID_OK, 11, 5, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, NULL},
    {WC_BUTTON, "Cancel", ID_CANCEL, 54, 5, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, NULL},
    {WC_BUTTON, "Help", ID_HELP, 97, 5, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, NULL},
};

static const DLGT dskcpy_dialog = {
    DLG_DSKCPY, "Support Dskcpy2", 175, 118, 148, 94, WS_VISIBLE,
    FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER, sizeof dskcpy_items / sizeof dskcpy_items[0],
    dskcpy_items};

static const DLGT *const dialogs[] = {&dskcpy_dialog};

const PLRESOURCES PlModuleResources = {1, dialogs, 0, NULL, 0, NULL};
// clang-format on
